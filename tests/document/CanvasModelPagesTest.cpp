/*
 * Tests how a canvas model handles its pages: adding, renaming, deleting, selecting and restoring
 * them, and showing the same page after a file is reopened. The fixture counts onChange notices,
 * which together with the dirty flag tells an edit (both) from a selection (notice only) and a
 * restore (neither). An item with no page, or an unknown one, counts as lying on whichever page is
 * first in the list. The last test works on a real file with several models in turn.
 */
#include "document/CanvasModel.h"
#include "platform/ManualMainQueue.h"
#include "tests/support/DocumentFixtures.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

using namespace morvex;
using namespace morvex::test;

namespace {

const Uuid kPage3 = *Uuid::parse("33333333-3333-3333-3333-333333333333");
const Uuid kGonePage = *Uuid::parse("99999999-9999-9999-9999-999999999999");

CanvasNode titledItem(const std::string& title, std::optional<Uuid> page) {
    auto node = CanvasNode::make(title, 0, 0, 100, 100, WebPageContent{"https://example.com/" + title});
    node.pageID = page;
    return node;
}

class CanvasModelPagesTest : public testing::Test {
  protected:
    CanvasModelPagesTest() {
        model.onChange = [this] { ++changes; };
    }

    // Pages "Page 1", "Two", "Three". The first page holds A, an item without
    // a page and one naming a page that no longer exists; B is on "Two", C on
    // "Three". Every item carries one comment. The model is clean afterwards.
    void makeThreePages() {
        model.restorePages({CanvasPage::initial(), CanvasPage{kPage2, "Two"}, CanvasPage{kPage3, "Three"}});
        auto a = titledItem("A", CanvasPage::firstID);
        auto b = titledItem("B", kPage2);
        auto loose = titledItem("Loose", std::nullopt);
        auto c = titledItem("C", kPage3);
        auto orphan = titledItem("Orphan", kGonePage);
        // Items of different pages alternate, so the lists expected after a deletion also show
        // that survivors keep their order. Nothing in this helper raises onChange.
        model.setAllItems({a, b, loose, c, orphan});
        model.setComments({commentOn(a.id, "on A"), commentOn(b.id, "on B"), commentOn(loose.id, "on Loose"),
                           commentOn(c.id, "on C"), commentOn(orphan.id, "on Orphan")});
    }

    ManualMainQueue queue;
    CanvasModel model{queue};
    int changes = 0;
};

} // namespace

TEST_F(CanvasModelPagesTest, AddPageNamesByCountSelectsAndCommits) {
    model.restorePages({CanvasPage::initial(), CanvasPage{kPage2, "Page 2"}});

    auto third = model.addPage();
    EXPECT_EQ(pageTitles(model.pages()), (std::vector<std::string>{"Page 1", "Page 2", "Page 3"}));
    EXPECT_EQ(model.pages().back().id, third);
    EXPECT_EQ(model.selectedPageID(), third);
    EXPECT_NE(third, CanvasPage::firstID);
    EXPECT_TRUE(model.isDirty());
    EXPECT_EQ(changes, 1);

    // The name follows the count, not the names in use: titles may repeat.
    model.deletePage(kPage2);
    // Two pages are left, so the new one is number 2 + 1 and becomes a second "Page 3"; only the
    // ids differ.
    auto fourth = model.addPage();
    EXPECT_NE(fourth, third);
    EXPECT_EQ(pageTitles(model.pages()), (std::vector<std::string>{"Page 1", "Page 3", "Page 3"}));
    EXPECT_EQ(model.selectedPageID(), fourth);
}

TEST_F(CanvasModelPagesTest, RenamePageTrimsBlanksAndIgnoresEmptyTitles) {
    struct Case {
        std::string name;
        std::string title;
        std::string stored; // empty: the old title stays and nothing commits
    };
    // The line separator has a literal of its own because a hex escape takes in every hex digit
    // after it: the F of "Flows" would join \xA8. The multi-byte title ends in byte A9, as the
    // paragraph separator does, so trimming must match whole characters or it would cut a letter
    // in half.
    const std::vector<Case> cases = {
        {"surrounding spaces and a line break", "  Sketches \n", "Sketches"},
        {"tabs and carriage returns", "\t\r\nDrafts\r\n", "Drafts"},
        {"blanks inside are kept", "My  new\tpage", "My  new\tpage"},
        {"no-break and ideographic spaces", "\xC2\xA0Notes\xE3\x80\x80", "Notes"},
        {"line and paragraph separators",
         "\xE2\x80\xA8"
         "Flows\xE2\x80\xA9",
         "Flows"},
        {"non-blank multi-byte text stays whole", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"the unchanged title still commits", "Two", "Two"},
        {"spaces only", "   ", ""},
        {"empty", "", ""},
        {"blanks of every kind only", " \n\xC2\xA0\xE2\x80\x83\t", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasModel fresh{queue};
        int seen = 0;
        fresh.onChange = [&] { ++seen; };
        fresh.restorePages({CanvasPage::initial(), CanvasPage{kPage2, "Two"}});

        fresh.renamePage(kPage2, c.title);
        EXPECT_EQ(fresh.pages()[1].title, c.stored.empty() ? "Two" : c.stored);
        EXPECT_EQ(fresh.pages()[0].title, "Page 1");
        // The title cannot tell the case that stores "Two" again from a refused one, as both end
        // as "Two"; the dirty flag and the notice count can.
        EXPECT_EQ(fresh.isDirty(), !c.stored.empty());
        EXPECT_EQ(seen, c.stored.empty() ? 0 : 1);
    }

    model.renamePage(kGonePage, "Nowhere");
    EXPECT_EQ(pageTitles(model.pages()), std::vector<std::string>{"Page 1"});
    EXPECT_FALSE(model.isDirty());
    EXPECT_EQ(changes, 0);
}

TEST_F(CanvasModelPagesTest, TheLastPageAndUnknownPagesAreNeverDeleted) {
    model.setItems({titledItem("A", std::nullopt)});
    // A document keeps at least one page, so deleting the only one is refused as a whole and its
    // item stays too.
    model.deletePage(CanvasPage::firstID);
    EXPECT_EQ(model.pages(), std::vector<CanvasPage>{CanvasPage::initial()});
    EXPECT_EQ(model.allItems().size(), 1u);

    model.restorePages({CanvasPage::initial(), CanvasPage{kPage2, "Two"}});
    model.deletePage(kGonePage);
    EXPECT_EQ(model.pages().size(), 2u);
    EXPECT_FALSE(model.isDirty());
    EXPECT_EQ(changes, 0);
}

TEST_F(CanvasModelPagesTest, DeletingAPageTakesItsItemsAndTheirCommentsOnly) {
    makeThreePages();
    // The page shown must not be the one deleted below. Selecting raises onChange itself, hence
    // the reset that follows.
    model.selectPage(kPage3);
    changes = 0;

    model.deletePage(kPage2);
    EXPECT_EQ(pageTitles(model.pages()), (std::vector<std::string>{"Page 1", "Three"}));
    EXPECT_EQ(titles(model.allItems()), (std::vector<std::string>{"A", "Loose", "C", "Orphan"}));
    EXPECT_EQ(commentTexts(model.comments()),
              (std::vector<std::string>{"on A", "on Loose", "on C", "on Orphan"}));
    EXPECT_EQ(model.selectedPageID(), kPage3) << "deleting another page keeps the selection";
    EXPECT_TRUE(model.isDirty());
    EXPECT_EQ(changes, 1);
}

TEST_F(CanvasModelPagesTest, DeletingTheFirstPageTakesItemsWithoutAValidPage) {
    makeThreePages();

    // Ownership is settled against the page list as it was before the deletion. Removing just the
    // items whose pageID is firstID would leave Loose and Orphan behind, and they would turn up on
    // "Two", the new first page.
    model.deletePage(CanvasPage::firstID);
    EXPECT_EQ(pageTitles(model.pages()), (std::vector<std::string>{"Two", "Three"}));
    EXPECT_EQ(titles(model.allItems()), (std::vector<std::string>{"B", "C"}))
        << "items without a page or naming a gone page belonged to the first page";
    EXPECT_EQ(commentTexts(model.comments()), (std::vector<std::string>{"on B", "on C"}));
    EXPECT_EQ(model.selectedPageID(), kPage2) << "the deleted page was selected: the first remaining one is";
    EXPECT_EQ(titles(model.items()), std::vector<std::string>{"B"});
    EXPECT_EQ(changes, 1);
}

TEST_F(CanvasModelPagesTest, SelectPageIsViewStateOnly) {
    makeThreePages();
    model.selectPage(kPage2);
    EXPECT_EQ(model.selectedPageID(), kPage2);
    EXPECT_EQ(titles(model.items()), std::vector<std::string>{"B"});
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(model.isDirty());
    EXPECT_FALSE(model.isAutosavePending());

    model.selectPage(kPage2);
    model.selectPage(kGonePage);
    EXPECT_EQ(model.selectedPageID(), kPage2);
    EXPECT_EQ(changes, 1);
}

TEST_F(CanvasModelPagesTest, RestorePagesKeepsAValidSelectionAndTellsNobody) {
    makeThreePages();
    model.selectPage(kPage3);
    changes = 0;

    // The first page is decided by position, not by firstID. With kPage3 in front, B, Loose and
    // Orphan join C there, while A stays on "Page 1", whose id is still listed.
    model.restorePages({CanvasPage{kPage3, "Renamed"}, CanvasPage::initial()});
    EXPECT_EQ(model.selectedPageID(), kPage3);
    EXPECT_EQ(pageTitles(model.pages()), (std::vector<std::string>{"Renamed", "Page 1"}));
    // Membership follows the new list: items without a valid page, B's page
    // included now, sit on its first page.
    EXPECT_EQ(titles(model.items()), (std::vector<std::string>{"B", "Loose", "C", "Orphan"}));

    model.restorePages({CanvasPage{kPage2, "Two"}});
    EXPECT_EQ(model.selectedPageID(), kPage2);

    // An empty list is replaced by the initial page, so the model is not left without one to
    // select.
    model.restorePages({});
    EXPECT_EQ(model.pages(), std::vector<CanvasPage>{CanvasPage::initial()});
    EXPECT_EQ(model.selectedPageID(), CanvasPage::firstID);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(model.isDirty());
}

TEST(CanvasModelShownPageTest, TheShownPageComesBackWhenTheFileOpensAgain) {
    TempHome home;
    auto file = home.root() / "Pages.morvex";
    ManualMainQueue queue;
    Uuid second;
    {
        // This model ends with the block, so the next one starts from the file and not from a live
        // object.
        CanvasModel model{queue};
        model.addPage();
        second = model.addPage();
        ASSERT_TRUE(model.save(file));
        model.selectPage(second);
        EXPECT_FALSE(model.isDirty()) << "showing a page is no edit";
    }
    {
        CanvasModel reopened{queue};
        ASSERT_TRUE(reopened.open(file));
        EXPECT_EQ(reopened.selectedPageID(), second);
        // Back on the first page, the next open shows the first page again.
        reopened.selectPage(reopened.pages().front().id);
    }
    // No save() followed the return to the first page, so the choice has to be remembered without
    // one.
    CanvasModel again{queue};
    ASSERT_TRUE(again.open(file));
    EXPECT_EQ(again.selectedPageID(), again.pages().front().id);

    // A page that is gone by the time the file opens leaves the first page shown.
    again.selectPage(second);
    again.deletePage(second);
    // Without a path, save() writes to the file the model was opened from, which puts the deletion
    // on disk before the next model reads it.
    ASSERT_TRUE(again.save());
    CanvasModel withoutIt{queue};
    ASSERT_TRUE(withoutIt.open(file));
    EXPECT_EQ(withoutIt.selectedPageID(), withoutIt.pages().front().id);
}
