/*
 * Drives a CanvasModel through frame edits, size requests, viewport presets, restacking and
 * arranging, and checks which of two callbacks answers. Moves, resizes and applied measurements
 * report through onGeometryChange, while presets, restacking and arranging are content edits that
 * report through onChange. A size request hands out a token, and a later measurement counts if its
 * token is still the current one. The model runs on a hand-driven queue, so delayed work such as
 * remembering frames happens when a test advances time or destroys the model.
 */
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "document/GeometryMemory.h"
#include "platform/Defaults.h"
#include "platform/ManualMainQueue.h"
#include "tests/support/DocumentFixtures.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <limits>

using namespace morvex;
using namespace morvex::test;

namespace {

// Finite by itself, so it passes a check of the single number, but adding it to itself gives
// infinity. The overflow cases below rely on that.
constexpr double kHuge = std::numeric_limits<double>::max();

CanvasNode sizedHtml(const std::string& title, double width = 100, double height = 100) {
    return CanvasNode::make(title, 0, 0, width, height, HTMLArtboardContent{"<p></p>"});
}

// A file under "fork/" is what turns the page into a local component here, which takes viewports
// and size requests. Without files the same content counts as a design and takes neither.
CanvasNode forkablePage(const std::string& title, bool forked) {
    LiveDesignPageContent page;
    page.slug = "page";
    if (forked) page.files = BytesMap{{"fork/Button.tsx", "x"}};
    return CanvasNode::make(title, 0, 0, 100, 100, page);
}

CanvasRect frameOf(const CanvasNode& node) {
    return {node.x, node.y, node.width, node.height};
}

// Counts the two kinds of notification separately, so a test can tell a content edit from a
// geometry edit as well as check the resulting frame.
class CanvasModelGeometryTest : public testing::Test {
  protected:
    CanvasModelGeometryTest() {
        model.onChange = [this] { ++changes; };
        model.onGeometryChange = [this](const Uuid& id) { moved.push_back(id); };
    }

    // Puts the items on the selected page without notifying anyone.
    void place(std::vector<CanvasNode> nodes) { model.setItems(std::move(nodes)); }

    // Searches the whole document, not just the selected page, so tests can check that items
    // elsewhere kept their frames. An unknown id throws, which fails the test at once instead of
    // comparing against a made-up item.
    const CanvasNode& item(const Uuid& id) const {
        for (const auto& node : model.allItems())
            if (node.id == id) return node;
        throw std::out_of_range("no such item");
    }

    // The counters add up from the start of the test, so a caller that has already requested a
    // size must reset them first: the request itself calls onChange.
    void expectUntouched() {
        EXPECT_EQ(changes, 0);
        EXPECT_TRUE(moved.empty());
        EXPECT_FALSE(model.isDirty());
    }

    // Must stay declared before the model. Members are built in this order and destroyed in
    // reverse, so the queue exists for the whole life of the model that holds on to it.
    ManualMainQueue queue;
    CanvasModel model{queue};
    int changes = 0;
    std::vector<Uuid> moved;
};

} // namespace

TEST_F(CanvasModelGeometryTest, AMoveIsAGeometryEditThatKeepsTheSizeRequest) {
    auto node = story("S", 10, 20, 300, 200);
    place({node});
    model.requestStorySize(node.id);
    // The size request has already called onChange once. Without this reset the later check for
    // zero content changes would fail.
    changes = 0;

    // Fields left out of the update keep their old value, so the 300 by 200 size survives. As no
    // size is given, the request for a measurement stays open as well.
    model.updateFrame(node.id, {.x = 40, .y = -60});
    EXPECT_EQ(frameOf(item(node.id)), (CanvasRect{40, -60, 300, 200}));
    EXPECT_TRUE(model.pendingStorySizes().contains(node.id));
    EXPECT_TRUE(model.isDirty());
    EXPECT_EQ(moved, std::vector<Uuid>{node.id});
    // A pure move marks the document dirty and names the item, but it neither counts as a content
    // change nor schedules an autosave.
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(model.isAutosavePending());
}

// Sizes are raised to 1 for each side on its own: a width of 0 becomes 1 while the height stays
// 100. Setting a size by hand also drops the pending request, unlike a move.
TEST_F(CanvasModelGeometryTest, SizesAreNeverBelowOnePoint) {
    struct Case {
        std::string name;
        CanvasModel::FrameUpdate update;
        CanvasRect expected;
    };
    const Case cases[] = {
        {"zero width", {.width = 0}, {0, 0, 1, 100}},
        {"negative height", {.height = -50}, {0, 0, 100, 1}},
        {"fraction below one", {.width = 0.5, .height = 0.25}, {0, 0, 1, 1}},
        {"plain resize", {.width = 640, .height = 480}, {0, 0, 640, 480}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh item for each case, 100 by 100 at the origin, so one resize can't leak into the
        // next expectation.
        auto node = story("S");
        place({node});
        model.requestStorySize(node.id);
        model.updateFrame(node.id, c.update);
        EXPECT_EQ(frameOf(item(node.id)), c.expected);
        EXPECT_FALSE(model.pendingStorySizes().contains(node.id)) << "a resize by hand wins";
    }
}

TEST_F(CanvasModelGeometryTest, AnEmptyFrameUpdateStillCountsAsAGeometryEdit) {
    auto node = story("S");
    place({node});
    // No field is set, so the frame stays equal, yet the model still marks itself dirty and
    // reports the item. Callers that want no edit must not make the call.
    model.updateFrame(node.id, {});
    EXPECT_TRUE(model.isDirty());
    EXPECT_EQ(moved.size(), 1u);
}

TEST_F(CanvasModelGeometryTest, FramesOfUnknownItemsOrOtherPagesStayAsTheyAre) {
    auto here = story("Here");
    auto there = story("There");
    there.pageID = kPage2;
    // The whole list is set first and the page list afterwards. The first page stays selected,
    // which leaves the second item out of reach of frame edits.
    model.setAllItems({here, there});
    model.restorePages({CanvasPage::initial(), CanvasPage{kPage2, "Two"}});

    model.updateFrame(there.id, {.x = 5, .width = 5});
    model.updateFrame(Uuid::random(), {.x = 5});
    // The frame is perfectly valid, so the item's page is the one reason for the model to ignore
    // it.
    model.setNodeWorldFrame(there.id, {1, 2, 3, 4});
    EXPECT_EQ(frameOf(item(there.id)), (CanvasRect{0, 0, 100, 100}));
    expectUntouched();
}

TEST_F(CanvasModelGeometryTest, AWorldFrameIsTakenInItsStandardisedForm) {
    auto node = story("S");
    place({node});
    // Negative sizes mean the rectangle was drawn towards the left and upwards. The origin moves
    // to the far corner: 100 - 40 = 60 and 200 - 30 = 170, with the size turned positive to 40 by
    // 30.
    model.setNodeWorldFrame(node.id, {100, 200, -40, -30});
    EXPECT_EQ(frameOf(item(node.id)), (CanvasRect{60, 170, 40, 30}));
    EXPECT_EQ(moved.size(), 1u);
}

TEST_F(CanvasModelGeometryTest, NumbersThatCouldNeverBeSavedAreRefused) {
    auto node = story("S", 10, 20, 300, 200);
    // Placed first in the list and as wide as a double allows, so arranging must add its width to
    // the gap before it can place the next item. That sum overflows although both numbers are
    // finite.
    auto grown = story("Grown", 0, 0, kHuge, 10);
    place({grown, node});
    // Captured by reference and refilled before each case. The measurement case therefore carries
    // the current token, and its NaN width is the reason it is refused.
    Uuid token;
    struct Case {
        std::string name;
        std::function<void()> edit;
    };
    // An edit is refused as a whole. The valid width of 50 beside the infinite y must not be
    // applied either, because the check after each case expects the original frame.
    const Case cases[] = {
        {"NaN x", [&] { model.updateFrame(node.id, {.x = kNaN}); }},
        {"infinite y beside a valid width",
         [&] { model.updateFrame(node.id, {.y = kInfinity, .width = 50}); }},
        {"NaN height", [&] { model.updateFrame(node.id, {.height = kNaN}); }},
        {"infinite world frame",
         [&] {
             model.setNodeWorldFrame(node.id, {0, 0, -kInfinity, 10});
         }},
        {"world frame overflowing when standardised",
         [&] {
             // Both numbers are finite on their own. Standardising adds the negative width to x,
             // and -kHuge - kHuge is minus infinity, so the check must come after that step and
             // not just before it.
             model.setNodeWorldFrame(node.id, {-kHuge, 0, -kHuge, 10});
         }},
        {"NaN measured size",
         [&] {
             model.applyStorySize(node.id, token, {kNaN, 100});
         }},
        {"infinite preset",
         [&] {
             model.applyViewport(node.id, ViewportPreset{"x", "X", kInfinity, 10});
         }},
        {"NaN gap", [&] { model.layout("horizontal", kNaN, std::nullopt); }},
        {"row overflowing", [&] { model.layout("horizontal", kHuge, std::nullopt); }},
        {"grid overflowing", [&] { model.layout("grid", kHuge, 2); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores both items before each case, so a frame changed by one edit can't hide behind
        // the next.
        model.setItems({grown, node});
        model.requestStorySize(node.id);
        token = model.pendingStorySizes().at(node.id);
        // Cleared after the request, which calls onChange, and before the edit, so whatever is
        // counted afterwards comes from the edit alone.
        changes = 0;
        moved.clear();
        c.edit();
        EXPECT_EQ(frameOf(item(node.id)), (CanvasRect{10, 20, 300, 200}));
        EXPECT_TRUE(item(node.id).hasFiniteGeometry());
        // The wide neighbour is checked too, because a layout that stopped halfway could leave it
        // with a broken position even when the other item looks untouched.
        EXPECT_TRUE(item(grown.id).hasFiniteGeometry());
        // The infinite preset must not leave its id behind: id and size are applied together or
        // not at all.
        EXPECT_FALSE(storyContent(item(node.id))->viewport);
        EXPECT_EQ(model.pendingStorySizes().at(node.id), token) << "a refused call keeps the request";
        expectUntouched();
    }
}

// Numbers a file or an agent may well send, far beyond what the canvas can
// draw (they ended the program in the renderer), are held to its range by
// every road that sets a frame.
TEST_F(CanvasModelGeometryTest, FramesBeyondWhatTheCanvasDrawsAreHeldToItsRange) {
    // This is 2 to the power 53. It is finite, so it has to be held to the range rather than
    // refused like NaN or infinity.
    constexpr double kWhole53 = 9007199254740992.0;
    auto first = story("First", 0, 0, 300, 200);
    auto node = story("S", 10, 20, 300, 200);
    struct Case {
        std::string name;
        std::function<void()> edit;
        CanvasRect expected;
    };
    // Positions stop at 1e6 on either side of the origin and sizes at kLargestItemSide. In the row
    // case the second item would start at 80 + 300 + 9.2e18, so x is cut to 1e6 while y keeps the
    // normal margin of 80.
    const Case cases[] = {
        {"moved far right", [&] { model.updateFrame(node.id, {.x = 1e308}); }, {1e6, 20, 300, 200}},
        {"moved far down", [&] { model.updateFrame(node.id, {.y = -9.2e18}); }, {10, -1e6, 300, 200}},
        {"world frame far out",
         [&] {
             model.setNodeWorldFrame(node.id, {kWhole53, 1.2e38, 300, 200});
         },
         {1e6, 1e6, 300, 200}},
        {"resized beyond",
         [&] { model.updateFrame(node.id, {.width = 1e308, .height = 1.2e38}); },
         {10, 20, kLargestItemSide, kLargestItemSide}},
        {"arranged beyond in a row",
         [&] { model.layout("horizontal", 9.2e18, std::nullopt); },
         {1e6, 80, 300, 200}},
        {"arranged beyond in a column",
         [&] { model.layout("vertical", 9.2e18, std::nullopt); },
         {80, 1e6, 300, 200}},
        {"remembered far out",
         [&] {
             // Built with the model's own document id and no size problem below the limit: the
             // width is cut to the largest side, while the height of 50 passes through unchanged.
             GeometrySnapshot kept{
                 model.documentID(), std::nullopt, {{node.id, {-1e308, kWhole53, 1e308, 50}}}};
             CanvasNode copy = item(node.id);
             // The snapshot goes into a copy outside the model, and the copy is then put on the
             // page. An ASSERT inside a lambda leaves just the lambda, so the frame check in the
             // loop still runs.
             ASSERT_TRUE(applyGeometrySnapshot(kept, copy));
             model.setItems({first, copy});
         },
         {-1e6, 1e6, kLargestItemSide, 50}},
        {"added far out",
         [&] {
             model.setItems({first});
             ASSERT_TRUE(model.add(story("S", -9.2e18, 1.2e38, 1e308, 200), false));
             // The added story has its own id. The outer node is replaced with it so that the
             // check after the edit looks up the new item rather than one that has left the page.
             node = model.items().back();
         },
         {-1e6, 1e6, kLargestItemSide, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case because the edits capture this variable by reference and the
        // last one overwrites it. Each edit thus works on the item that was just placed.
        node = story("S", 10, 20, 300, 200);
        model.setItems({first, node});
        c.edit();
        EXPECT_EQ(frameOf(item(node.id)), c.expected);
    }
}

TEST(ViewportPresetTest, PresetsAreFoundByTheirExactId) {
    struct Case {
        std::optional<std::string_view> id;
        std::optional<CanvasSize> size;
    };
    // The last three rows are near misses: a shortened id, a different letter case and no id. They
    // must give no preset, not the closest one.
    const Case cases[] = {
        {"desktop", CanvasSize{1200, 800}},
        {"laptop", CanvasSize{1024, 768}},
        {"tablet", CanvasSize{768, 1024}},
        {"mobile", CanvasSize{375, 812}},
        {"mobile-sm", CanvasSize{320, 568}},
        {"mobile-s", std::nullopt},
        {"Mobile", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id.value_or("(none)")));
        auto preset = ViewportPreset::named(c.id);
        // Must be an ASSERT. Once both sides agree that a preset exists, reading the expected size
        // below can't touch an empty optional.
        ASSERT_EQ(preset.has_value(), c.size.has_value());
        if (preset) {
            EXPECT_EQ((CanvasSize{preset->width, preset->height}), *c.size);
        }
    }
    // Pins the number of presets and which one comes last, so adding or reordering presets means
    // changing this test as well.
    EXPECT_EQ(ViewportPreset::catalog().size(), 5u);
    EXPECT_EQ(ViewportPreset::catalog().back().name, "Mobile SM");
}

TEST_F(CanvasModelGeometryTest, AViewportPresetSetsTheIdAndTheSize) {
    auto node = story("S", 10, 20, 300, 200);
    place({node});
    model.requestStorySize(node.id);
    changes = 0;

    // The preset replaces the size with 375 by 812 and keeps the position at 10, 20. A size chosen
    // this way also answers the open request, so no measurement may overwrite it later.
    model.applyViewport(node.id, ViewportPreset::named("mobile"));
    EXPECT_EQ(storyContent(item(node.id))->viewport, "mobile");
    EXPECT_EQ(frameOf(item(node.id)), (CanvasRect{10, 20, 375, 812}));
    EXPECT_FALSE(model.pendingStorySizes().contains(node.id));
    EXPECT_EQ(changes, 1) << "a viewport is a content edit";
    // The frame did change, but the edit is reported once through onChange and not a second time
    // as geometry.
    EXPECT_TRUE(moved.empty());

    model.requestStorySize(node.id);
    // Clearing forgets the preset's id and leaves the frame as the preset made it. The earlier 300
    // by 200 does not come back.
    model.applyViewport(node.id, std::nullopt);
    EXPECT_FALSE(storyContent(item(node.id))->viewport);
    EXPECT_EQ(frameOf(item(node.id)), (CanvasRect{10, 20, 375, 812}));
    EXPECT_FALSE(model.pendingStorySizes().contains(node.id)) << "clearing drops the request too";
}

TEST_F(CanvasModelGeometryTest, OnlyStoriesAndLocalComponentsTakeAViewport) {
    struct Case {
        std::string name;
        CanvasNode node;
        bool accepted;
    };
    const Case cases[] = {
        {"local component", forkablePage("L", true), true},
        {"design", forkablePage("D", false), false},
        {"html", sizedHtml("H"), false},
        {"web page", CanvasNode::make("W", 0, 0, 100, 100, WebPageContent{"https://example.com"}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        place({c.node});
        changes = 0;
        model.applyViewport(c.node.id, ViewportPreset::named("tablet"));
        // The tablet preset is 768 wide. A refused item keeps its 100 and causes no commit, so the
        // call is a plain no-op for it.
        EXPECT_EQ(item(c.node.id).width, c.accepted ? 768 : 100);
        EXPECT_EQ(changes, c.accepted ? 1 : 0);
        // Gives null for the html and web page rows, which have no viewport field to compare.
        if (const auto* page = designPageContent(item(c.node.id))) {
            EXPECT_EQ(page->viewport == std::optional<std::string>("tablet"), c.accepted);
        }
    }
}

// The request calls onChange, so listeners learn that a measurement is wanted, but it is not part
// of the saved document: the model stays clean and no autosave starts. The design and the html
// item are passed over without a notice, which leaves two requests and two changes.
TEST_F(CanvasModelGeometryTest, ASizeRequestIsViewStateForEligibleItemsOnly) {
    auto s = story("S");
    auto local = forkablePage("L", true);
    auto design = forkablePage("D", false);
    auto h = sizedHtml("H");
    place({s, local, design, h});

    model.requestStorySize(s.id);
    model.requestStorySize(local.id);
    model.requestStorySize(design.id);
    model.requestStorySize(h.id);
    EXPECT_EQ(model.pendingStorySizes().size(), 2u);
    EXPECT_TRUE(model.pendingStorySizes().contains(s.id));
    EXPECT_TRUE(model.pendingStorySizes().contains(local.id));
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(model.isDirty());
    EXPECT_FALSE(model.isAutosavePending());
}

TEST_F(CanvasModelGeometryTest, OnlyTheCurrentRequestsMeasurementIsApplied) {
    auto node = story("S", 10, 20, 300, 200);
    place({node});
    model.requestStorySize(node.id);
    const Uuid older = model.pendingStorySizes().at(node.id);
    // A second request for the same item replaces the first token, so a slow answer to the older
    // request can be told apart from the current one.
    model.requestStorySize(node.id);
    const Uuid newer = model.pendingStorySizes().at(node.id);
    ASSERT_NE(older, newer);

    model.applyStorySize(node.id, older, {500, 500});
    EXPECT_EQ(frameOf(item(node.id)), (CanvasRect{10, 20, 300, 200}));
    EXPECT_TRUE(moved.empty());

    // The measured height of 0.5 is raised to 1, the same lower bound as for a resize by hand.
    // Applying the size uses up the request.
    model.applyStorySize(node.id, newer, {420, 0.5});
    EXPECT_EQ(frameOf(item(node.id)), (CanvasRect{10, 20, 420, 1}));
    EXPECT_FALSE(model.pendingStorySizes().contains(node.id));
    EXPECT_EQ(moved, std::vector<Uuid>{node.id});
    EXPECT_TRUE(model.isDirty());

    // The token was the right one a moment ago, but its request is gone, so a repeated answer
    // changes nothing.
    model.applyStorySize(node.id, newer, {900, 900});
    EXPECT_EQ(item(node.id).width, 420) << "a request is answered once";
}

TEST_F(CanvasModelGeometryTest, AMeasurementAfterAResizeByHandIsIgnored) {
    auto node = story("S");
    place({node});
    model.requestStorySize(node.id);
    const Uuid token = model.pendingStorySizes().at(node.id);
    // Setting the width removes the request. The token taken before then matches nothing, and the
    // late 800 by 600 can't undo the user's 250.
    model.updateFrame(node.id, {.width = 250});
    model.applyStorySize(node.id, token, {800, 600});
    EXPECT_EQ(frameOf(item(node.id)), (CanvasRect{0, 0, 250, 100}));
}

TEST_F(CanvasModelGeometryTest, AMeasurementForAnItemThatLeftThePageIsIgnored) {
    auto node = story("S");
    node.pageID = CanvasPage::firstID;
    place({node});
    model.requestStorySize(node.id);
    const Uuid token = model.pendingStorySizes().at(node.id);
    model.restorePages({CanvasPage::initial(), CanvasPage{kPage2, "Two"}});
    // The request was made while the item was on the selected page. The token is still the one
    // handed out, but measurements reach items of the selected page alone.
    model.selectPage(kPage2);
    moved.clear();
    model.applyStorySize(node.id, token, {800, 600});
    EXPECT_EQ(item(node.id).width, 100);
    EXPECT_TRUE(moved.empty());
}

// The list runs from back to front, so the last item is on top. Neighbouring chosen items move as
// one run past a single unchosen item: with A and C chosen in A B C D, A passes B and C passes D,
// giving B A D C. Moving to an end keeps the chosen items in their own order.
TEST_F(CanvasModelGeometryTest, RestackingMovesTheChosenItemsAsRuns) {
    struct Case {
        CanvasModel::StackMove move;
        std::vector<std::string> chosen;
        std::vector<std::string> expected;
    };
    using Move = CanvasModel::StackMove;
    const Case cases[] = {
        {Move::forward, {"B", "C"}, {"A", "D", "B", "C"}}, {Move::backward, {"B", "C"}, {"B", "C", "A", "D"}},
        {Move::toFront, {"B", "C"}, {"A", "D", "B", "C"}}, {Move::toBack, {"B", "C"}, {"B", "C", "A", "D"}},
        {Move::forward, {"A", "C"}, {"B", "A", "D", "C"}}, {Move::backward, {"B", "D"}, {"B", "A", "D", "C"}},
        {Move::toFront, {"A", "C"}, {"B", "D", "A", "C"}}, {Move::toBack, {"B", "D"}, {"B", "D", "A", "C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.chosen) + " move " + std::to_string(static_cast<int>(c.move)));
        std::vector<CanvasNode> nodes{story("A"), story("B"), story("C"), story("D")};
        std::set<Uuid> chosen;
        // The cases name items by title, while the model takes ids, which differ for each fresh
        // set of stories.
        for (const auto& node : nodes)
            if (std::find(c.chosen.begin(), c.chosen.end(), node.title) != c.chosen.end())
                chosen.insert(node.id);
        place(nodes);
        changes = 0;
        model.reorderItems(chosen, c.move);
        EXPECT_EQ(titles(model.items()), c.expected);
        // Two runs may move, but the whole restack is one commit.
        EXPECT_EQ(changes, 1);
    }
}

TEST_F(CanvasModelGeometryTest, RestackingThatChangesNothingCommitsNothing) {
    using Move = CanvasModel::StackMove;
    struct Case {
        std::string name;
        Move move;
        std::vector<int> chosen;
    };
    const Case cases[] = {
        {"forward when already in front", Move::forward, {1, 2}},
        {"to front when already in front", Move::toFront, {2}},
        {"backward when already at the back", Move::backward, {0}},
        {"to back when already at the back", Move::toBack, {0, 1}},
        {"nothing chosen", Move::forward, {}},
        {"everything chosen", Move::backward, {0, 1, 2}},
    };
    std::vector<CanvasNode> nodes{story("A"), story("B"), story("C")};
    // The counter is not reset between cases, as placing items notifies nobody. A commit in one
    // case would also show in the ones after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        place(nodes);
        std::set<Uuid> chosen;
        for (int index : c.chosen)
            chosen.insert(nodes[index].id);
        model.reorderItems(chosen, c.move);
        EXPECT_EQ(titles(model.items()), (std::vector<std::string>{"A", "B", "C"}));
        EXPECT_EQ(changes, 0);
    }
    // Unknown ids are the same as choosing nothing, so even a move to the front leaves the order
    // and the counter alone.
    model.reorderItems({Uuid::random()}, Move::toFront);
    EXPECT_EQ(changes, 0) << "ids of no item on the page";
}

TEST_F(CanvasModelGeometryTest, ArrangingPlacesItemsFromTheCornerAndKeepsSizes) {
    // Rows and columns start at 80, 80 and advance by the item's own size plus the gap: vertically
    // 80 + 50 + 10 = 140, then 140 + 80 + 10 = 230. A grid uses one cell for the whole page, the
    // widest by the tallest item, here 200 by 120. With a gap of 20 the columns lie 220 apart and
    // the rows 140. Column counts of zero or less act as one.
    struct Case {
        std::string name;
        std::string direction;
        double gap;
        std::optional<int> columns;
        std::vector<CanvasPoint> expected;
    };
    // Sizes (w × h): 100 × 50, 200 × 80, 50 × 120, 10 × 10, 30 × 40.
    const Case cases[] = {
        {"vertical", "vertical", 10, std::nullopt, {{80, 80}, {80, 140}, {80, 230}, {80, 360}, {80, 380}}},
        {"horizontal",
         "horizontal",
         10,
         std::nullopt,
         {{80, 80}, {190, 80}, {400, 80}, {460, 80}, {480, 80}}},
        {"unknown word is a row",
         "diagonal",
         0,
         std::nullopt,
         {{80, 80}, {180, 80}, {380, 80}, {430, 80}, {440, 80}}},
        {"grid of five makes three columns",
         "grid",
         20,
         std::nullopt,
         {{80, 80}, {300, 80}, {520, 80}, {80, 220}, {300, 220}}},
        {"grid with two columns", "grid", 0, 2, {{80, 80}, {280, 80}, {80, 200}, {280, 200}, {80, 320}}},
        {"grid with one column", "grid", 0, 1, {{80, 80}, {80, 200}, {80, 320}, {80, 440}, {80, 560}}},
        {"grid with no column", "grid", 0, 0, {{80, 80}, {80, 200}, {80, 320}, {80, 440}, {80, 560}}},
        {"grid with negative columns", "grid", 0, -3, {{80, 80}, {80, 200}, {80, 320}, {80, 440}, {80, 560}}},
    };
    const std::vector<CanvasSize> sizes{{100, 50}, {200, 80}, {50, 120}, {10, 10}, {30, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CanvasNode> nodes;
        // Starts away from the corner, so no expected position can be met by an item that simply
        // stayed where it was.
        for (const auto& size : sizes)
            nodes.push_back(story("S", -7, 3, size.width, size.height));
        place(nodes);
        changes = 0;
        model.layout(c.direction, c.gap, c.columns);
        auto page = model.items();
        // Must stop the case on a mismatch, because the loop below indexes the expected points by
        // the same counter.
        ASSERT_EQ(page.size(), c.expected.size());
        for (std::size_t k = 0; k < page.size(); ++k) {
            EXPECT_EQ((CanvasPoint{page[k].x, page[k].y}), c.expected[k]) << "item " << k;
            EXPECT_EQ((CanvasSize{page[k].width, page[k].height}), sizes[k]);
        }
        // Five items move, yet the layout is one content commit and reports no single item as
        // moved.
        EXPECT_EQ(changes, 1);
        EXPECT_TRUE(moved.empty());
    }
}

TEST_F(CanvasModelGeometryTest, ArrangingLeavesOtherPagesAlone) {
    auto here = story("Here", 5, 5);
    auto there = story("There", 5, 5);
    there.pageID = kPage2;
    // The item of the other page stands first in the list. If arranging counted it, the visible
    // item would land at x = 190 instead of 80.
    model.setAllItems({there, here});
    model.restorePages({CanvasPage::initial(), CanvasPage{kPage2, "Two"}});
    model.layout("horizontal", 10, std::nullopt);
    EXPECT_EQ(frameOf(item(here.id)), (CanvasRect{80, 80, 100, 100}));
    EXPECT_EQ(frameOf(item(there.id)), (CanvasRect{5, 5, 100, 100}));
    EXPECT_EQ(titles(model.allItems()), (std::vector<std::string>{"There", "Here"}));
}

// With no items there is no widest or tallest one and nothing to place, so the call ends without a
// commit.
TEST_F(CanvasModelGeometryTest, ArrangingAnEmptyPageCommitsNothing) {
    model.layout("grid", 10, std::nullopt);
    EXPECT_EQ(changes, 0);
}

TEST(CanvasModelGeometryMemory, FramesChangedInABurstAreKeptOnceAndOnClose) {
    // Declared first so that it is destroyed last, after the queue and whatever the model writes
    // when it closes.
    TempHome home;
    ManualMainQueue queue;
    auto file = home.root() / "Board.morvex";
    // Held by pointer because the test must destroy the model halfway and then look at what it
    // left behind.
    auto model = std::make_unique<CanvasModel>(queue);
    auto id =
        *model->add(CanvasNode::make("A", 0, 0, 100, 100, WebPageContent{"https://example.com"}), false);
    // The remembered frames are stored under a key made from the file, so the model needs a saved
    // file before its moves can be kept.
    ASSERT_TRUE(model->save(file));

    for (int i = 1; i <= 20; ++i)
        model->updateFrame(id, {.x = double(i)});
    // Twenty moves have been made, but the queue has not advanced, so the delayed write hasn't run
    // yet.
    EXPECT_FALSE(Defaults::shared().value(geometryMemoryKey(file))) << "a drag does not write on every step";
    queue.advance(std::chrono::milliseconds(250));
    auto kept = currentGeometrySnapshot(file, model->documentID());
    ASSERT_TRUE(kept);
    // One write covers the burst and holds the last position, x = 20, rather than the first.
    EXPECT_EQ(kept->frames.at(id).x, 20);

    model->updateFrame(id, {.x = 42});
    // Read before the model is destroyed, since the lookup afterwards still needs the id to match
    // the stored frames to the document.
    auto documentID = model->documentID();
    // Time is not advanced after the move to 42, so the pending write can't have run from the
    // queue. The destructor has to store it.
    model.reset();
    kept = currentGeometrySnapshot(file, documentID);
    ASSERT_TRUE(kept) << "closing keeps frames still waiting";
    EXPECT_EQ(kept->frames.at(id).x, 42);
}
