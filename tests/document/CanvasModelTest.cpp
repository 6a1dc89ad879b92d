/*
 * Tests when the canvas model commits and announces a change, and how far an edit reaches across
 * pages. The fixture counts notices, so a test can show that one edit, however many items it
 * touches, is announced once. Selecting a page notifies too, so tests either count that notice or
 * reset the counter after it. items() and setItems() work on the selected page, while allItems()
 * spans the document and shows whether other pages were left alone.
 */
#include "document/CanvasModel.h"

#include "platform/ManualMainQueue.h"
#include "tests/support/DocumentFixtures.h"

#include <gtest/gtest.h>

using namespace morvex;
using namespace morvex::test;

namespace {

// The second content field comes from the title: "A" gives "A--story". Without a page argument the
// node counts as lying on the first page.
CanvasNode story(const std::string& title, const std::string& baseURL, std::optional<Uuid> page = {}) {
    auto node =
        CanvasNode::make(title, 0, 0, 100, 100, StoryArtboardContent{baseURL, title + "--story", {}, {}, {}});
    node.pageID = page;
    return node;
}

// Counts what the model tells its owners.
struct Observed {
    int changes = 0;
    std::vector<Uuid> geometry;
};

class CanvasModelTest : public testing::Test {
  protected:
    CanvasModelTest() {
        model.onChange = [this] { ++seen.changes; };
        model.onGeometryChange = [this](const Uuid& id) { seen.geometry.push_back(id); };
    }

    // Two pages, the second selected: items A and B on the first, C and D on the second.
    void makeTwoPages() {
        // A and B name no page, so they stay on the first page when the second is added. The first
        // page remains selected and the second empty; a test that needs the second selects and
        // fills it itself.
        model.setItems({story("A", "a"), story("B", "b")});
        model.restorePages({CanvasPage::initial(), CanvasPage{kPage2, "Two"}});
    }

    ManualMainQueue queue;
    CanvasModel model{queue};
    Observed seen;
};

} // namespace

TEST_F(CanvasModelTest, NewModelIsAnEmptyUntitledDocumentOnItsFirstPage) {
    EXPECT_EQ(model.pages(), std::vector<CanvasPage>{CanvasPage::initial()});
    EXPECT_EQ(model.selectedPageID(), CanvasPage::firstID);
    EXPECT_EQ(model.title(), "Untitled Canvas");
    EXPECT_EQ(model.documentDisplayName(), "Untitled Canvas");
    EXPECT_FALSE(model.isDirty());
    EXPECT_TRUE(model.allItems().empty());
    EXPECT_EQ(model.fileSync().state(), DocumentFileSync::State::current);
    CanvasModel other{queue};
    EXPECT_NE(other.documentID(), model.documentID());
}

TEST_F(CanvasModelTest, BatchesCommitOnceWhenTheOutermostCloses) {
    // The depth runs 1, 2, 1, 0. Edits made meanwhile only leave a commit pending, which is
    // carried out at 0, so the document stays clean until then.
    model.beginChangeBatch();
    model.setCanvasGlobals({{"theme", "dark"}});
    model.beginChangeBatch();
    model.connectWorkspace(std::nullopt);
    model.endChangeBatch();
    EXPECT_EQ(seen.changes, 0) << "a nested batch closing first commits nothing";
    model.setCanvasGlobals({{"theme", "light"}});
    EXPECT_FALSE(model.isDirty());
    model.endChangeBatch();
    EXPECT_EQ(seen.changes, 1);
    EXPECT_TRUE(model.isDirty());
    EXPECT_EQ(model.changeBatchDepth(), 0);
    EXPECT_FALSE(model.changeBatchPending());

    { ChangeBatch empty(model); }
    EXPECT_EQ(seen.changes, 1) << "a batch without a commit ends without a notice";
    // At a depth of -1 the next beginChangeBatch would only bring it back to 0, as if no batch
    // were open.
    model.endChangeBatch();
    EXPECT_EQ(model.changeBatchDepth(), 0) << "an unmatched end never drives the depth negative";
}

TEST_F(CanvasModelTest, AutosaveIsScheduledOnlyForDocumentsWithAFile) {
    model.setCanvasGlobals({{"a", "1"}});
    EXPECT_FALSE(model.isAutosavePending()) << "an untitled document has nothing to autosave";
}

TEST_F(CanvasModelTest, PageSelectionIsViewStateAndRestoreKeepsAValidSelection) {
    makeTwoPages();
    model.selectPage(kPage2);
    EXPECT_EQ(seen.changes, 1);
    EXPECT_FALSE(model.isDirty());
    model.selectPage(kPage2);
    model.selectPage(Uuid::random());
    EXPECT_EQ(seen.changes, 1) << "reselecting or naming no page tells nobody";

    // The selected page is not in this list, so the selection falls back to the first entry. That
    // entry has a random id, so it cannot be compared with firstID.
    model.restorePages({CanvasPage{Uuid::random(), "Other"}});
    EXPECT_EQ(model.selectedPageID(), model.pages()[0].id);
    model.restorePages({});
    EXPECT_EQ(model.pages(), std::vector<CanvasPage>{CanvasPage::initial()});
    EXPECT_EQ(model.selectedPageID(), CanvasPage::firstID);
}

TEST_F(CanvasModelTest, ItemsAreScopedToTheSelectedPage) {
    makeTwoPages();
    model.selectPage(kPage2);
    model.setItems({story("C", "c", kPage2), story("D", "d", kPage2)});
    EXPECT_EQ(titles(model.allItems()), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(titles(model.items()), (std::vector<std::string>{"C", "D"}));

    model.setItems({story("D2", "d", kPage2), story("C2", "c", kPage2)});
    EXPECT_EQ(titles(model.allItems()), (std::vector<std::string>{"A", "B", "D2", "C2"}));

    // An item naming a page that does not exist lives on the first page.
    model.selectPage(CanvasPage::firstID);
    // setItems replaces the page's whole list, so the current items are read back first; passing
    // Orphan alone would drop A and B.
    auto items = model.items();
    items.push_back(story("Orphan", "o", *Uuid::parse("99999999-9999-9999-9999-999999999999")));
    model.setItems(items);
    EXPECT_EQ(titles(model.items()), (std::vector<std::string>{"A", "B", "Orphan"}));
}

TEST_F(CanvasModelTest, ClearEmptiesOnlyTheSelectedPageWithItsComments) {
    makeTwoPages();
    model.selectPage(kPage2);
    auto c = story("C", "c", kPage2);
    model.setItems({c});
    auto a = model.allItems()[0];
    // Comments follow their item through itemID: the two on C go with it, and the one on A stays.
    model.setComments({commentOn(a.id), commentOn(c.id), commentOn(c.id)});
    seen.changes = 0;

    model.clear();
    EXPECT_EQ(titles(model.allItems()), (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(model.comments().size(), 1u);
    EXPECT_EQ(model.comments()[0].itemID, a.id);
    EXPECT_EQ(model.pages().size(), 2u);
    EXPECT_EQ(seen.changes, 1);
}

TEST_F(CanvasModelTest, ChangeStorybookAddressMovesExactMatchesOnEveryPageInOneCommit) {
    makeTwoPages();
    model.connectWorkspace(WorkspaceConnection{"app", "/r", {}, ".", "http://localhost:6006", {}});
    LiveDesignPageContent page;
    page.baseURL = "http://localhost:6006";
    auto pageNode = CanvasNode::make("Page", 0, 0, 10, 10, page);
    pageNode.pageID = kPage2;
    auto items = model.items();
    items.push_back(story("Same", "http://localhost:6006"));
    // Addresses are compared as exact text, so the trailing slash keeps this item at its old
    // address.
    items.push_back(story("Slash", "http://localhost:6006/"));
    items.push_back(pageNode);
    model.setItems(items);
    seen.changes = 0;

    model.changeStorybookAddress("http://localhost:6006", "http://127.0.0.1:6010");
    EXPECT_EQ(seen.changes, 1);
    EXPECT_EQ(model.workspace()->storybookURL, "http://127.0.0.1:6010");
    // Searching allItems() makes the result independent of the selected page. The last return
    // builds a std::string because the returns of a lambda without a declared return type must all
    // have the same type.
    auto baseURL = [&](const std::string& title) {
        for (const auto& n : model.allItems()) {
            if (n.title != title) continue;
            if (auto* s = std::get_if<StoryArtboardContent>(&n.content)) return s->baseURL;
            return std::get<LiveDesignPageContent>(n.content).baseURL;
        }
        return std::string("(missing)");
    };
    EXPECT_EQ(baseURL("Same"), "http://127.0.0.1:6010");
    EXPECT_EQ(baseURL("Slash"), "http://localhost:6006/");
    EXPECT_EQ(baseURL("Page"), "http://127.0.0.1:6010");
    EXPECT_EQ(baseURL("A"), "a");

    // An unused old address still stores the new one, in one commit.
    model.changeStorybookAddress("http://nowhere", "http://127.0.0.1:7000");
    EXPECT_EQ(seen.changes, 2);
    EXPECT_EQ(model.workspace()->storybookURL, "http://127.0.0.1:7000");
}

TEST_F(CanvasModelTest, UpdateTitleReachesOnlyTheSelectedPage) {
    makeTwoPages();
    auto a = model.allItems()[0];
    model.selectPage(kPage2);
    seen.changes = 0;
    // A lies on the first page while the second is selected, so the call passes it over without a
    // notice.
    model.updateTitle(a.id, "Renamed");
    EXPECT_EQ(model.allItems()[0].title, "A");
    EXPECT_EQ(seen.changes, 0);

    model.selectPage(CanvasPage::firstID);
    seen.changes = 0;
    // Unlike renamePage, updateTitle does not trim: the blanks are stored as given.
    model.updateTitle(a.id, "  Renamed ");
    EXPECT_EQ(model.allItems()[0].title, "  Renamed ");
    EXPECT_EQ(seen.changes, 1);
}

TEST_F(CanvasModelTest, ChainedCallbacksAllRun) {
    std::vector<std::string> order;
    // Assigning onChange replaces the callback it held. The copy taken first lets the new callback
    // run the fixture's counter before it adds its own entry.
    auto previous = model.onChange;
    model.onChange = [previous, &order] {
        if (previous) previous();
        order.push_back("store");
    };
    model.setCanvasGlobals({});
    EXPECT_EQ(seen.changes, 1);
    EXPECT_EQ(order, std::vector<std::string>{"store"});
}
