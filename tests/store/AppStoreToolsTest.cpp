/*
 * Covers two exchanges between the store and the canvas view: a tool chosen in the store ends up
 * as the active tool and is published to observers, and the view's readiness hook answers from the
 * preview health last given to the store.
 */
#include "tests/store/StoreFixture.h"

#include <algorithm>
#include <vector>

namespace morvex::test {
namespace {

using AppStoreToolsTest = StoreTest;

TEST_F(AppStoreToolsTest, AChosenToolReachesTheStoreThroughTheCanvasReport) {
    std::vector<AppStore::Published> published;
    auto subscription = store->observe([&](AppStore::Published field) { published.push_back(field); });
    store->chooseTool(CanvasTool::shape);
    EXPECT_EQ(store->activeTool(), CanvasTool::shape);
    EXPECT_NE(std::find(published.begin(), published.end(), AppStore::Published::activeTool),
              published.end());
}

TEST_F(AppStoreToolsTest, LivePreviewsAreReadyOnlyWhileStorybookIsConnected) {
    ASSERT_TRUE(view.hooks.livePreviewIsReady);
    struct Case {
        PreviewHealth health;
        bool ready;
    };
    for (auto [health, ready] : {Case{PreviewHealth::checking, false}, Case{PreviewHealth::connected, true},
                                 Case{PreviewHealth::offline, false}, Case{PreviewHealth::connected, true}}) {
        SCOPED_TRACE(static_cast<int>(health));
        store->setPreviewHealth(health);
        EXPECT_EQ(view.hooks.livePreviewIsReady(), ready);
    }
    // The view and its hook outlive the store here, so the hook has to answer false once the store
    // is gone.
    store.reset();
    EXPECT_FALSE(view.hooks.livePreviewIsReady()) << "a closed tab's previews are never ready";
}

} // namespace
} // namespace morvex::test
