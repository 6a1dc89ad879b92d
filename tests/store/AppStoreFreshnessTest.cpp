#include "storybook/FreshnessBaselineStore.h"
#include "tests/store/StoreFixture.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/storybook/StoryIndexFixtures.h"
#include "tests/support/LoopbackHttpServer.h"

#include <functional>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

const std::string kIndex = indexJson({
    {"button--primary",
     "Forms/Button",
     "Primary",
     {},
     "story",
     "./src/Button.stories.tsx",
     "./src/Button.tsx"},
    {"button--ghost", "Forms/Button", "Ghost", {}, "story", "./src/Button.stories.tsx", "./src/Button.tsx"},
    {"card--basic", "Layout/Card", "Basic", {}, "story", "./src/Card.stories.tsx"},
});

// What the project's Storybook serves by the time a test reads it again.
const std::string kFreshnessIndex = indexJson({
    {"button--primary",
     "Forms/Button",
     "Primary",
     {},
     "story",
     "./src/Button.stories.tsx",
     "./src/Button.tsx"},
    {"button--ghost", "Forms/Button", "Ghost", {}, "story", "./src/Button.stories.tsx", "./src/Button.tsx"},
    {"card--basic", "Layout/Card", "Basic", {}, "story", "./src/Card.stories.tsx"},
    {"badge--new", "Forms/Badge", "New", {}, "story", "./src/Badge.stories.tsx"},
});

CanvasNode storyOf(const std::string& storyID, double x = 0) {
    return CanvasNode::make(storyID, x, 0, 100, 100, StoryArtboardContent{"", storyID, {}, {}, {}});
}

// A tab connected to a project whose Storybook root holds the stories'
// sources, served by a loopback stand-in of its Storybook.
class AppStoreFreshnessTest : public StoreTest {
  protected:
    AppStoreFreshnessTest() {
        project = makeTempFolder("project");
        makeStorybookHost(project);
        writeText(project / "src/Button.stories.tsx", "stories v1");
        writeText(project / "src/Button.tsx", "button v1");
        writeText(project / "src/Card.stories.tsx", "card v1");
        server.route("/index.json", {.body = kFreshnessIndex});
        model.connectWorkspace(
            WorkspaceConnection{"project", project.string(), std::nullopt, ".", server.baseURL(), {}});
    }

    Uuid add(const CanvasNode& item) {
        auto id = model.add(item, false);
        EXPECT_TRUE(id.has_value());
        return id.value_or(Uuid{});
    }
    // Any change of the model, which recomputes the marks.
    void touch(const Uuid& id) {
        model.updateStoryContent(id, [](StoryArtboardContent& content) { content.args["touched"] += "x"; });
    }
    const ComponentGroup& component(const std::string& title) const {
        for (const auto& section : store->catalog().sections)
            for (const auto& group : section.components)
                if (group.title == title) return group;
        throw std::runtime_error("no component " + title);
    }
    std::vector<Uuid> orphanedItemIDs() const {
        std::vector<Uuid> ids;
        for (const auto& item : store->orphanedCanvasItems())
            ids.push_back(item.id);
        return ids;
    }
    // Serves the store's queue and the loopback server until `done` holds.
    bool settle(const std::function<bool()>& done) {
        return runMainContextUntil([&] {
            queue.runPending();
            return done();
        });
    }

    fs::path project;
    LoopbackHttpServer server;
};

TEST_F(AppStoreFreshnessTest, ChangedSourcesMarkTheirComponentUntilItIsRefreshed) {
    store->applyCatalog(kIndex);
    Uuid primary = add(storyOf("button--primary"));
    add(storyOf("button--ghost", 200));
    add(storyOf("card--basic", 400));
    EXPECT_TRUE(store->staleComponentIDs().empty()) << "a component placed for the first time is current";

    writeText(project / "src/Button.tsx", "button v2");
    view.activity = ApplicationActivity::backgroundGrace;
    touch(primary);
    EXPECT_TRUE(store->staleComponentIDs().empty()) << "a tab in the background does not look";
    view.activity = ApplicationActivity::active;
    touch(primary);
    EXPECT_EQ(store->staleComponentIDs(), std::set<std::string>{"Forms/Button"})
        << "two artboards of one component count once";
    EXPECT_EQ(store->outdatedCount(), 1u);

    store->refreshComponent(component("Forms/Button"));
    ASSERT_EQ(view.liveReloads.size(), 1u);
    EXPECT_EQ(view.liveReloads[0].storyIDs, (std::set<std::string>{"button--ghost", "button--primary"}));
    EXPECT_FALSE(view.liveReloads[0].itemIDs.has_value());
    EXPECT_TRUE(store->staleComponentIDs().empty());

    auto stored = FreshnessBaselineStore::load(std::nullopt, project.string());
    EXPECT_EQ(stored, store->freshnessBaselines()) << "baselines survive the tab";
    EXPECT_TRUE(stored.componentFingerprints.contains("Layout/Card"));
}

TEST_F(AppStoreFreshnessTest, OrphansAndTheCatalogMarkNeedAReadIndex) {
    Uuid gone = add(storyOf("gone--story"));
    EXPECT_TRUE(store->orphanedStoryIDs().empty()) << "no index read yet";
    EXPECT_FALSE(store->catalogIsStale());

    store->applyCatalog(kIndex);
    EXPECT_EQ(store->orphanedStoryIDs(), std::set<std::string>{"gone--story"});
    EXPECT_EQ(orphanedItemIDs(), std::vector<Uuid>{gone});
    EXPECT_TRUE(store->catalogIsStale()) << "the baseline was taken from the empty catalog";
    EXPECT_EQ(store->outdatedCount(), 1u) << "the catalog mark is not counted";

    store->setPreviewHealth(PreviewHealth::offline);
    EXPECT_TRUE(orphanedItemIDs().empty()) << "only a connected server says a story is gone";

    store->acceptAllCurrentBaselines();
    EXPECT_FALSE(store->catalogIsStale());
    EXPECT_EQ(store->orphanedStoryIDs(), std::set<std::string>{"gone--story"});

    std::vector<AppStore::Published> told;
    auto subscription = store->observe([&](AppStore::Published property) { told.push_back(property); });
    store->clearFreshnessUI();
    EXPECT_EQ(store->outdatedCount(), 0u);
    EXPECT_EQ(told,
              (std::vector{AppStore::Published::staleComponentIDs, AppStore::Published::orphanedStoryIDs,
                           AppStore::Published::staleDesignPageIDs, AppStore::Published::catalogIsStale}));
}

TEST_F(AppStoreFreshnessTest, RefreshingOutdatedReadsAStaleIndexFirstAndAcceptsWhatWasMarked) {
    store->applyCatalog(
        indexJson({{"card--basic", "Layout/Card", "Basic", {}, "story", "./src/Card.stories.tsx"}}));
    store->acceptAllCurrentBaselines();
    LiveDesignPageContent content;
    content.slug = "welcome";
    content.source = "<h1>Hi</h1>";
    add(CanvasNode::make("page", 0, 200, 100, 100, content));
    Uuid card = add(storyOf("card--basic"));
    writeText(project / "src/Card.stories.tsx", "card v2");
    touch(card);
    store->applyCatalog(kIndex);
    ASSERT_TRUE(store->catalogIsStale());
    ASSERT_EQ(store->staleComponentIDs(), std::set<std::string>{"Layout/Card"});

    bool ended = false;
    view.liveReloads.clear();
    store->refreshOutdatedAndWait([&] { ended = true; });
    ASSERT_TRUE(settle([&] { return ended; }));
    ASSERT_EQ(view.liveReloads.size(), 1u) << "a refresh of outdated components reloads only those";
    EXPECT_EQ(view.liveReloads[0].storyIDs, std::set<std::string>{"card--basic"});
    EXPECT_FALSE(view.liveReloads[0].itemIDs.has_value()) << "no design page changed";
    EXPECT_TRUE(store->catalog().storiesByID.contains("badge--new")) << "the index was read again";
    EXPECT_FALSE(store->catalogIsStale());
    EXPECT_EQ(store->outdatedCount(), 0u);

    // A bootstrap asked to refresh everything reloads every live preview and accepts it all.
    writeText(project / "src/Button.tsx", "button v2");
    ended = false;
    view.liveReloads.clear();
    store->ensureStorybookReadyAndWait(true, true, [&] { ended = true; });
    ASSERT_TRUE(
        settle([&] { return ended && store->catalogLoadPhase() == AppStore::CatalogLoadPhase::idle; }));
    ASSERT_EQ(view.liveReloads.size(), 1u);
    EXPECT_FALSE(view.liveReloads[0].storyIDs.has_value());
    EXPECT_FALSE(view.liveReloads[0].itemIDs.has_value());
    EXPECT_EQ(store->freshnessBaselines().componentFingerprints.count("Forms/Button"), 1u);
}

TEST_F(AppStoreFreshnessTest, ADocumentSavedUnderANewPathStartsFromItsOwnBaselines) {
    store->applyCatalog(kIndex);
    add(storyOf("button--primary"));
    writeText(project / "src/Button.tsx", "button v2");
    store->recomputeFreshness();
    ASSERT_EQ(store->staleComponentIDs(), std::set<std::string>{"Forms/Button"});

    auto saved = model.save(project / "design");
    ASSERT_TRUE(saved.has_value());
    store->recomputeFreshness();
    EXPECT_TRUE(store->staleComponentIDs().empty()) << "the new path has no baselines yet";
    EXPECT_EQ(store->freshnessStorageKey(), saved->string() + "|" + project.string());
}

} // namespace
} // namespace morvex::test
