/*
 * Follows design pages from the store's commands to the project's files and into the document. A
 * writer that only records stands in for the one that writes to disk, so each test can compare
 * what was to be written with what the model kept. The fixture hands that writer to the model and
 * leaves the workspace unconnected until a test calls connect(), because several cases depend on
 * what happens without a project.
 */
#include "document/CanvasNodeAccessors.h"
#include "tests/store/StoreFixture.h"

namespace morvex::test {
namespace {

// Keeps the pages it is asked to write, or refuses them all.
class RecordingPageWriter final : public DesignPageWriter {
  public:
    // Both arguments are kept by reference: the model takes ownership of the writer, and a test
    // can still read the pages or set a refusal afterwards through the fixture.
    explicit RecordingPageWriter(std::vector<LiveDesignPageContent>& written,
                                 std::optional<std::string>& refusal)
        : m_written(written), m_refusal(refusal) {}

    std::optional<std::filesystem::path> directory(const std::filesystem::path& root,
                                                   std::string_view slug) const override {
        return root / slug;
    }
    Result<void> materialize(const LiveDesignPageContent& page, const std::filesystem::path&,
                             const std::optional<std::filesystem::path>&) override {
        // Checked before the page is kept, so a refused page never shows up in the written list.
        if (m_refusal) return fail(*m_refusal);
        m_written.push_back(page);
        return {};
    }
    // Records nothing, so the written list counts only pages written one at a time.
    Result<void> materializeAll(const std::vector<LiveDesignPageContent>&, const std::filesystem::path&,
                                const std::optional<std::filesystem::path>&) override {
        return {};
    }
    Result<void> remove(std::string_view, const std::filesystem::path&) override { return {}; }

  private:
    std::vector<LiveDesignPageContent>& m_written;
    std::optional<std::string>& m_refusal;
};

// The slug doubles as the title. The source is left unset, which is what an undo of the first
// source edit has to bring back.
CanvasNode pageWithSlug(const std::string& slug) {
    LiveDesignPageContent page;
    page.slug = slug;
    page.baseURL = "http://127.0.0.1:6006";
    return CanvasNode::make(slug, 0, 0, 100, 100, page);
}

class AppStoreDesignPageEditsTest : public StoreTest {
  protected:
    AppStoreDesignPageEditsTest() {
        model.setDesignPageWriter(std::make_unique<RecordingPageWriter>(written, refusal));
    }
    // The port differs from the one in pageWithSlug(), so a test can see that a new page takes its
    // address from the connection and not from the pages already there.
    void connect() {
        model.connectWorkspace(
            WorkspaceConnection{"project", "/tmp/project", std::nullopt, ".", "http://127.0.0.1:59613", {}});
    }
    // Sees only the items of the selected canvas page, not those of the whole document.
    std::vector<CanvasNode> designPages() const {
        std::vector<CanvasNode> pages;
        for (const auto& item : model.items())
            if (designPageContent(item)) pages.push_back(item);
        return pages;
    }

    std::vector<LiveDesignPageContent> written;
    std::optional<std::string> refusal;
};

TEST_F(AppStoreDesignPageEditsTest, ANewPageTakesTheFirstSlugFreeInTheWholeDocument) {
    connect();
    // The title "Button Local" would give button-local, which this page holds, then
    // button-local-2, which the second canvas page holds. The first free slug is therefore
    // button-local-3, found only if both pages are searched.
    model.add(pageWithSlug("button-local"), false);
    auto first = model.selectedPageID();
    model.selectPage(model.addPage());
    model.add(pageWithSlug("button-local-2"), false);
    model.selectPage(first);

    store->addDesignPage(
        {.title = "Button Local", .source = "export function Page() {}", .size = {320, 240}});

    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].slug, "button-local-3");
    EXPECT_EQ(written[0].storyTitle, "Design pages/Button Local");
    EXPECT_EQ(written[0].storyID, "morvex-design-pages--preview");
    EXPECT_EQ(written[0].baseURL, "http://127.0.0.1:59613");
    auto pages = designPages();
    // Three design pages exist by now, but button-local-2 lies on the other canvas page. The new
    // one comes last.
    ASSERT_EQ(pages.size(), 2u);
    const auto& added = pages[1];
    EXPECT_EQ(added.title, "Button Local");
    EXPECT_EQ((std::array{added.width, added.height}), (std::array{320.0, 240.0}));
    EXPECT_EQ(store->selectedItemID(), added.id);
    EXPECT_EQ(view.pendingMarks.back(), std::make_pair(true, added.id));
    EXPECT_EQ(store->catalogMessage(), "Creating design page…");
    EXPECT_FALSE(store->history().canUndo()) << "the files are written: no undo step takes the page back";
}

TEST_F(AppStoreDesignPageEditsTest, WhatStopsANewPageIsShownAndNothingIsAdded) {
    // Runs before connect(), so the missing workspace is what stops it.
    store->addDesignPage({.title = "Nowhere", .source = "", .size = {100, 100}});
    EXPECT_EQ(store->catalogMessage(),
              "Ask your agent to connect a Storybook workspace before adding live design pages.");

    connect();
    // From here on the writer fails, and its message has to reach the person unchanged.
    refusal = "Invalid design source path: fork/../x";
    store->addDesignPage({.title = "Refused", .source = "", .size = {100, 100}});
    EXPECT_EQ(store->catalogMessage(), "Invalid design source path: fork/../x");

    // A project is connected, yet it is not taken for this story's own workspace.
    auto story = model.add(storyItem("Button"), false);
    store->exploreAsDesign(*story);
    EXPECT_EQ(store->catalogMessage(), "Connect this story's local workspace to explore its source.");

    EXPECT_TRUE(written.empty());
    EXPECT_TRUE(designPages().empty());
    EXPECT_TRUE(view.pendingMarks.empty());
}

// A page's new source is written as typed, for the project's Storybook to
// render, and kept with its imports into the project made portable, as a
// page added to the document is; without a project nothing changes.
TEST_F(AppStoreDesignPageEditsTest, ASavedSourceIsKeptWithItsProjectImportsPortable) {
    auto id = addSelected(pageWithSlug("hero"));
    const std::string typed = "import { Button } from \"/tmp/project/src/Button\"\nexport function Page() {}";
    // The same call is made again after connect(), so the connection is the only difference
    // between doing nothing and saving.
    store->setDesignPageSource(typed);
    EXPECT_TRUE(written.empty()) << "no project to write into";
    EXPECT_FALSE(store->history().canUndo());

    connect();
    store->setDesignPageSource(typed);
    ASSERT_EQ(written.size(), 1u);
    // The file keeps the absolute import /tmp/project/src/Button, while the document's copy below
    // reads @morvex/project/src/Button.
    EXPECT_EQ(written[0].source, typed);
    // Looks the item up afresh on each call, since the edit and the undo both change what the
    // model holds.
    auto stored = [&] {
        for (const auto& item : model.items())
            if (item.id == id) return designPageContent(item)->source;
        return std::string();
    };
    EXPECT_EQ(stored(), "import { Button } from \"@morvex/project/src/Button\"\nexport function Page() {}");
    EXPECT_EQ(store->history().undoActionName(), AppStore::kEditReactSourceUndoName);
    store->undo();
    EXPECT_EQ(stored(), "");
}

} // namespace
} // namespace morvex::test
