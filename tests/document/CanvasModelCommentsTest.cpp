/*
 * Checks how comment threads on canvas items are added, moved, answered, edited, resolved and
 * deleted through the model. A pin is kept both as a point inside its item and as a fraction of
 * the item's size. The tests follow two signals, the dirty flag and a count of change notices, to
 * tell a committed edit from a call that was ignored. Helpers that prepare a thread set the count
 * back to zero, so what is counted afterwards belongs to the step under test.
 */
#include "document/CanvasModel.h"
#include "platform/ManualMainQueue.h"
#include "tests/support/DocumentFixtures.h"

#include <gtest/gtest.h>
#include <limits>

using namespace morvex;
using namespace morvex::test;

namespace {

// The item sits at 40, 60, yet the tests get their pins back as given, because a comment's point
// is relative to its item and not to the canvas.
CanvasNode item(double width, double height, std::optional<Uuid> page = std::nullopt) {
    auto node = CanvasNode::make("Card", 40, 60, width, height, WebPageContent{"https://example.com"});
    node.pageID = page;
    return node;
}

// Joins the two stored coordinates so that a pin can be compared as one value.
CanvasPoint pinOf(const CanvasComment& comment) {
    return CanvasPoint{comment.x, comment.y};
}

CanvasComment::Element button() {
    return CanvasComment::Element{"button", "button", "Save", "#save", 10, 20, 80, 24};
}

class CanvasModelCommentsTest : public testing::Test {
  protected:
    CanvasModelCommentsTest() {
        model.onChange = [this] { ++changes; };
    }

    // Adds `node` to the selected page without a commit.
    Uuid place(const CanvasNode& node) {
        // setItems takes the whole list of the selected page, so the items already there are read
        // first and the new one is appended; passing only the new one would drop the others.
        auto items = model.items();
        items.push_back(node);
        model.setItems(items);
        return node.id;
    }

    // A thread made through the model; the change counter starts again after it.
    Uuid threadOn(const Uuid& itemID, CanvasPoint point = {50, 30}) {
        auto id = model.addComment(itemID, point, "Looks off", button());
        EXPECT_TRUE(id.has_value());
        changes = 0;
        // A failed add has already been reported by the check above; the default id only lets the
        // test run on without reading an empty optional.
        return id.value_or(Uuid{});
    }

    // Callers ask again after each step instead of keeping the reference, so that they look at the
    // thread as the model holds it after the change.
    const CanvasComment& only() {
        EXPECT_EQ(model.comments().size(), 1u);
        return model.comments().front();
    }

    // The queue is declared before the model because the model is built with it; members are
    // destroyed in reverse, so the queue also outlives the model.
    ManualMainQueue queue;
    CanvasModel model{queue};
    int changes = 0;
};

} // namespace

TEST_F(CanvasModelCommentsTest, AddingKeepsThePointAndItsFractionOfTheItem) {
    struct Case {
        std::string name;
        double width, height;
        CanvasPoint point;
        double normalizedX, normalizedY;
    };
    // The fraction is the point divided by the item's side, with sides under 1 taken as 1. In the
    // 200 by 100 item 50 / 200 gives 0.25 and 30 / 100 gives 0.3; in the 0.5 by 0.25 item 0.4 / 1
    // stays 0.4. Points outside the item keep fractions below 0 or above 1, such as -10 / 200 =
    // -0.05.
    const std::vector<Case> cases = {
        {"inside the item", 200, 100, {50, 30}, 0.25, 0.3},
        {"items under one point divide by one", 0.5, 0.25, {0.4, 0.2}, 0.4, 0.2},
        {"an empty item divides by one", 0, 0, {3, 4}, 3, 4},
        {"adding does not clamp", 200, 100, {-10, 150}, -0.05, 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasModel fresh{queue};
        int seen = 0;
        fresh.onChange = [&] { ++seen; };
        auto target = item(c.width, c.height);
        fresh.setItems({target});
        // Taken before the thread is added, so the creation time can be checked against a lower
        // bound without a fixed clock.
        auto before = Date::now();

        auto id = fresh.addComment(target.id, c.point, "  Check the spacing ", button());
        ASSERT_TRUE(id.has_value());
        ASSERT_EQ(fresh.comments().size(), 1u);
        const auto& comment = fresh.comments()[0];
        EXPECT_EQ(comment.id, *id);
        EXPECT_EQ(comment.itemID, target.id);
        EXPECT_DOUBLE_EQ(comment.x, c.point.x);
        EXPECT_DOUBLE_EQ(comment.y, c.point.y);
        EXPECT_DOUBLE_EQ(comment.normalizedX, c.normalizedX);
        EXPECT_DOUBLE_EQ(comment.normalizedY, c.normalizedY);
        // The text is kept as typed, with its leading and trailing spaces.
        EXPECT_EQ(comment.text, "  Check the spacing ");
        ASSERT_TRUE(comment.element.has_value());
        EXPECT_EQ(comment.element->selector, "#save");
        EXPECT_EQ(comment.status, CanvasComment::Status::open);
        EXPECT_TRUE(comment.replies.empty());
        EXPECT_GE(comment.createdAt, before);
        EXPECT_TRUE(fresh.isDirty());
        EXPECT_EQ(seen, 1);
    }
}

TEST_F(CanvasModelCommentsTest, ThreadsAreAddedInCreationOrderWithFreshIds) {
    auto target = place(item(200, 100));
    auto first = model.addComment(target, {1, 1}, "first");
    auto second = model.addComment(target, {2, 2}, "second");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    ASSERT_EQ(model.comments().size(), 2u);
    EXPECT_EQ(model.comments()[0].text, "first");
    EXPECT_EQ(model.comments()[1].text, "second");
    EXPECT_FALSE(model.comments()[0].element.has_value());
    EXPECT_EQ(changes, 2);
}

TEST_F(CanvasModelCommentsTest, AddingIsRefusedOffTheSelectedPageAndForNonFinitePoints) {
    model.restorePages({CanvasPage::initial(), CanvasPage{kPage2, "Two"}});
    // setAllItems covers all pages while place() adds to the selected page only, so there is one
    // item on each page. Neither call marks the document dirty, which the checks at the end depend
    // on.
    auto elsewhere = item(200, 100, kPage2);
    model.setAllItems({elsewhere});
    auto here = place(item(200, 100));

    struct Case {
        std::string name;
        Uuid itemID;
        CanvasPoint point;
    };
    const std::vector<Case> cases = {
        {"item on another page", elsewhere.id, {10, 10}},
        {"unknown item", Uuid::random(), {10, 10}},
        {"NaN x", here, {kNaN, 10}},
        {"infinite y", here, {10, kInfinity}},
        {"negative infinity", here, {-kInfinity, -kInfinity}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(model.addComment(c.itemID, c.point, "No"), std::nullopt);
    }
    EXPECT_TRUE(model.comments().empty());
    EXPECT_FALSE(model.isDirty());
    EXPECT_EQ(changes, 0);
}

TEST_F(CanvasModelCommentsTest, AnElementWithNonFiniteNumbersIsDroppedButTheThreadKept) {
    auto target = place(item(200, 100));
    auto broken = button();
    // One non-finite number is enough to drop the whole element; it is not replaced by a zero or
    // by another default.
    broken.width = kNaN;

    auto id = model.addComment(target, {5, 5}, "Still here", broken);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(only().text, "Still here");
    EXPECT_FALSE(only().element.has_value()) << "a non-finite number would make every save fail";
    EXPECT_EQ(changes, 1);
}

TEST_F(CanvasModelCommentsTest, MovingClampsIntoTheItemAndKeepsEverythingElse) {
    struct Case {
        std::string name;
        CanvasPoint point;
        CanvasPoint stored;
        double normalizedX, normalizedY;
    };
    // Moving clamps where adding does not. In the 200 by 100 item the point -10, 500 becomes 0,
    // 100 with fractions 0 and 1, and 250, 40 becomes 200, 40 with fractions 1 and 0.4.
    const std::vector<Case> cases = {
        {"beyond the lower left and the top", {-10, 500}, {0, 100}, 0, 1},
        {"beyond the right", {250, 40}, {200, 40}, 1, 0.4},
        {"inside", {150, 25}, {150, 25}, 0.75, 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasModel fresh{queue};
        int seen = 0;
        fresh.onChange = [&] { ++seen; };
        auto target = item(200, 100);
        fresh.setItems({target});
        auto id = *fresh.addComment(target.id, {50, 30}, "Looks off", button());
        // The thread is resolved and answered first, so that the move has a status and a reply it
        // could lose.
        fresh.resolve(id, true);
        fresh.reply(id, "Agreed", "Ann");
        // This has to be a copy: a reference would show the thread after the move and make the
        // comparisons below compare it with itself.
        auto before = fresh.comments()[0];
        seen = 0;

        fresh.moveComment(id, c.point);
        const auto& moved = fresh.comments()[0];
        EXPECT_EQ(pinOf(moved), c.stored);
        EXPECT_DOUBLE_EQ(moved.normalizedX, c.normalizedX);
        EXPECT_DOUBLE_EQ(moved.normalizedY, c.normalizedY);
        EXPECT_EQ(moved.id, before.id);
        EXPECT_EQ(moved.itemID, before.itemID);
        EXPECT_EQ(moved.text, before.text);
        ASSERT_TRUE(moved.element.has_value());
        EXPECT_EQ(moved.element->selector, "#save") << "the element is not looked up again";
        EXPECT_EQ(moved.createdAt, before.createdAt);
        EXPECT_EQ(moved.status, CanvasComment::Status::resolved);
        EXPECT_EQ(moved.replies.size(), 1u);
        EXPECT_EQ(seen, 1);
    }
}

TEST_F(CanvasModelCommentsTest, MovingIsIgnoredOffTheSelectedPageAndForNonFinitePoints) {
    model.restorePages({CanvasPage::initial(), CanvasPage{kPage2, "Two"}});
    auto target = place(item(200, 100));
    auto id = threadOn(target);

    struct Case {
        std::string name;
        CanvasPoint point;
    };
    const std::vector<Case> cases = {
        {"NaN", {kNaN, 10}},
        {"infinity", {10, kInfinity}},
        {"negative infinity", {-kInfinity, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.moveComment(id, c.point);
        EXPECT_EQ(pinOf(only()), (CanvasPoint{50, 30}));
    }

    model.moveComment(Uuid::random(), {10, 10});
    model.selectPage(kPage2);
    // Set back after the page switch, so that a notice from the switch itself would not be counted
    // against the move.
    changes = 0;
    model.moveComment(id, {10, 10});
    EXPECT_EQ(pinOf(only()), (CanvasPoint{50, 30})) << "its item is not on the selected page";
    EXPECT_EQ(changes, 0);
}

TEST_F(CanvasModelCommentsTest, RepliesEditsAndResolutionAreContentEdits) {
    auto id = threadOn(place(item(200, 100)));

    model.resolve(id, true);
    EXPECT_EQ(only().status, CanvasComment::Status::resolved);
    model.reply(id, "Fixed in the button", "Agent");
    EXPECT_EQ(only().status, CanvasComment::Status::resolved) << "a reply does not reopen the thread";
    ASSERT_EQ(only().replies.size(), 1u);
    EXPECT_EQ(only().replies[0].text, "Fixed in the button");
    EXPECT_EQ(only().replies[0].author, "Agent");
    EXPECT_NE(only().replies[0].id, id);
    model.reply(id, "Thanks", "Ann");
    ASSERT_EQ(only().replies.size(), 2u);
    EXPECT_EQ(only().replies[1].author, "Ann");
    EXPECT_NE(only().replies[1].id, only().replies[0].id);

    model.resolve(id, true);
    EXPECT_EQ(only().status, CanvasComment::Status::resolved);
    // Reopening takes an explicit call with false; neither the replies above nor the edit of the
    // text below changes the status.
    model.resolve(id, false);
    EXPECT_EQ(only().status, CanvasComment::Status::open);

    model.updateComment(id, " Spacing, not colour \n");
    EXPECT_EQ(only().text, " Spacing, not colour \n");
    EXPECT_EQ(only().replies.size(), 2u);
    EXPECT_EQ(only().status, CanvasComment::Status::open);
    EXPECT_EQ(pinOf(only()), (CanvasPoint{50, 30}));

    // The six are three calls to resolve, two replies and one edit of the text.
    EXPECT_EQ(changes, 6) << "every call commits, also when the status was already that value";
    EXPECT_TRUE(model.isDirty());
}

TEST_F(CanvasModelCommentsTest, UnknownThreadsChangeNothing) {
    auto target = place(item(200, 100));
    CanvasComment kept;
    kept.id = Uuid::random();
    kept.itemID = target;
    kept.text = "Kept";
    // Puts the thread in place without a commit, so the count and the dirty flag are still
    // untouched when the unknown id is tried.
    model.setComments({kept});
    auto unknown = Uuid::random();

    model.reply(unknown, "Hello", "Ann");
    model.updateComment(unknown, "Changed");
    model.resolve(unknown, true);
    EXPECT_EQ(only().text, "Kept");
    EXPECT_TRUE(only().replies.empty());
    EXPECT_EQ(only().status, CanvasComment::Status::open);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(model.isDirty());
}

TEST_F(CanvasModelCommentsTest, DeletingRemovesOnlyThatThreadAndAlwaysCommits) {
    auto target = place(item(200, 100));
    auto first = threadOn(target);
    // Making the second thread sets the count back to zero, so the single change seen below is the
    // deletion.
    auto second = threadOn(target, {5, 5});

    model.deleteComment(first);
    EXPECT_EQ(only().id, second);
    EXPECT_EQ(changes, 1);

    // Deleting an unknown id commits all the same: even an empty model turns dirty and gives one
    // notice, whereas replying, editing and resolving ignore an id they do not find.
    CanvasModel fresh{queue};
    int seen = 0;
    fresh.onChange = [&] { ++seen; };
    fresh.deleteComment(Uuid::random());
    EXPECT_TRUE(fresh.isDirty());
    EXPECT_EQ(seen, 1);
}
