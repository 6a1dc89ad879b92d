#include "tests/store/StoreFixture.h"

#include <optional>

namespace morvex::test {
namespace {

CanvasNode localComponent(std::string baseURL, std::optional<std::string> origin) {
    LiveDesignPageContent page;
    page.kind = LiveDesignPageContent::Kind::localComponent;
    page.slug = "button-copy";
    page.storyID = "morvex-design--button-copy";
    page.baseURL = std::move(baseURL);
    page.files = BytesMap{{"Button.tsx", "export const Button = () => null;"}};
    page.originStoryID = std::move(origin);
    return CanvasNode::make("Button copy", 0, 0, 320, 200, page);
}

using AppStoreLocalComponentsTest = StoreTest;

TEST_F(AppStoreLocalComponentsTest, TheOriginOpensInStorybookOnlyForAWebAddressAndAKnownOrigin) {
    struct Case {
        std::string name;
        CanvasNode item;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"copied from a story",
         localComponent("http://127.0.0.1:6006", "forms-button--primary"),
         {"http://127.0.0.1:6006/?path=/story/forms-button--primary"}},
        {"no origin recorded", localComponent("http://127.0.0.1:6006", std::nullopt), {}},
        {"an address that is no web address", localComponent("file:///usr/bin", "forms-button--primary"), {}},
        {"a story frame selected",
         CanvasNode::make("Story", 0, 0, 10, 10,
                          StoryArtboardContent{"http://127.0.0.1:6006", "forms-button--primary", {}, {}, {}}),
         {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        model.setItems({});
        openedURIs.clear();
        addSelected(test.item);
        store->openLocalOrigin();
        EXPECT_EQ(openedURIs, test.expected);
    }
    model.setItems({});
    view.select(std::nullopt, false);
    openedURIs.clear();
    store->openLocalOrigin();
    EXPECT_TRUE(openedURIs.empty()) << "nothing selected";
}

TEST_F(AppStoreLocalComponentsTest, TheIsolationRequestIsTheHelpPromptALineFeedAndTheRequest) {
    std::vector<std::string> copied;
    store.reset();
    store = AppStore::create(AppStoreServices{
        .model = model,
        .canvasView = view,
        .queue = queue,
        .workspaceService = workspaceService,
        .agentConversation = nullptr,
        .makeWorkspaceDocuments = {},
        .copyText = [&](const std::string& text) { copied.push_back(text); },
    });
    auto id = addSelected(localComponent("http://127.0.0.1:6006", "forms-button--primary"));
    auto prompt = store->previewHelpPrompt(id);
    ASSERT_FALSE(prompt.empty());
    store->copyLocalComponentIsolationRequest(id);
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied.front(), prompt + "\n" + std::string(AppStore::kLocalComponentIsolationRequest));

    store->copyLocalComponentIsolationRequest(Uuid::random());
    EXPECT_EQ(copied.size(), 1u) << "an item not on the page copies nothing";
    EXPECT_TRUE(store->localComponentIsolationRequest(Uuid::random()).empty());
}

} // namespace
} // namespace morvex::test
