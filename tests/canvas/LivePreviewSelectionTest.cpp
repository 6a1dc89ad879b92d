/*
 * Checks which canvas items are chosen to run as live previews. Each case describes a page, a
 * camera and the surrounding conditions, and names the titles expected to be live; one helper
 * turns it into a selection and translates the chosen ids back to titles. The three tests cover
 * the zoom and distance rules, components drawn from captured markup, and the limits on HTML
 * frames. Items that were already live are held to looser limits than new ones.
 */
#include "canvas/LivePreviewSelection.h"

#include "tests/canvas/CanvasCoreFixture.h"

#include <gtest/gtest.h>

namespace morvex::test {
namespace {

// The camera puts canvas point (0, 0) at the view's origin, so an item's
// screen rectangle is its frame times the zoom, plus its 26-point title.
struct SelectionCase {
    // Cases set fields by name, and C++ requires those names in declaration order, so moving a
    // field here breaks cases that set it. The defaults describe a visible canvas at zoom 1
    // without pressure, so a case spells out only what differs.
    const char* name;
    std::vector<CanvasNode> items = {};
    double scale = 1;
    CanvasRect viewport{0, 0, 1000, 800};
    double backingFactor = 2;
    std::set<std::string> previouslyLive = {};
    bool componentPreviews = false;
    std::set<std::string> captured = {};
    bool pressure = false;
    std::map<std::string, CanvasRect> previewFrames = {};
    double budget = 42e6;
    bool presented = true;
    bool suspended = false;
    std::set<std::string> live = {};
};

// Titles within a case must be unique, because ids are looked up by title and a repeated one would
// replace the earlier item.
std::set<std::string> liveTitles(const SelectionCase& c) {
    std::map<std::string, Uuid> byTitle;
    for (const auto& item : c.items)
        byTitle[item.title] = item.id;
    auto idsOf = [&](const std::set<std::string>& titles) {
        std::set<Uuid> ids;
        for (const auto& title : titles)
            ids.insert(byTitle.at(title));
        return ids;
    };
    std::set<Uuid> previous = idsOf(c.previouslyLive), captured = idsOf(c.captured);
    std::map<Uuid, CanvasRect> previewFrames;
    for (const auto& [title, frame] : c.previewFrames)
        previewFrames[byTitle.at(title)] = frame;
    CanvasCamera camera{c.scale, {0, 0}};
    // The captured-markup callback refers to a local set by reference, so the selection must be
    // used before this function returns.
    LivePreviewSelection selection{
        .items = c.items,
        .camera = camera,
        .previewFrames = previewFrames,
        .viewport = c.viewport,
        .backingFactor = c.backingFactor,
        .previouslyLive = previous,
        .componentPreviewsEnabled = c.componentPreviews,
        .hasCapturedHTML = [&](const Uuid& id) { return captured.contains(id); },
        .underPressure = c.pressure,
        .htmlPixelBudget = c.budget,
        .presented = c.presented,
        .suspended = c.suspended,
    };
    std::set<std::string> titles;
    for (const auto& id : selection.liveFrameIDs())
        for (const auto& item : c.items)
            if (item.id == id) titles.insert(item.title);
    return titles;
}

// A new item needs more zoom than one already live, and it must be closer: at zoom 0.25, x = 4400
// lands at 1100, 100 points past the edge and within the 120 allowed, while 200 points past is
// accepted only for an item that was live. This gap keeps small pans and zooms from switching a
// preview on and off. Large items get in below the zoom floor once they exceed 640 pixels: 3210 ×
// 0.1 × 2 = 642 passes, 3200 gives exactly 640 and does not.
TEST(LivePreviewSelectionTest, ViewportZoomAndHysteresis) {
    // At zoom 0.22 an item 200 points wide is 44 points on screen.
    const SelectionCase cases[] = {
        {.name = "an empty page", .items = {}, .live = {}},
        {.name = "a hidden tab keeps nothing live",
         .items = {storyNode("s")},
         .presented = false,
         .live = {}},
        {.name = "a suspended canvas keeps nothing live",
         .items = {storyNode("s")},
         .suspended = true,
         .live = {}},
        {.name = "zoom 0.25 within 120 points of the viewport",
         .items = {storyNode("near", 4400, 0, 200, 200)},
         .scale = 0.25,
         .live = {"near"}},
        {.name = "zoom 0.22 is below the floor of an item not yet live",
         .items = {storyNode("s", 0, 0, 200, 200)},
         .scale = 0.22,
         .live = {}},
        {.name = "zoom 0.22 keeps an item that is live",
         .items = {storyNode("s", 0, 0, 200, 200)},
         .scale = 0.22,
         .previouslyLive = {"s"},
         .live = {"s"}},
        {.name = "320 points on screen at 2 pixels a point is not enough",
         .items = {storyNode("wide", 0, 0, 3200, 100)},
         .scale = 0.1,
         .live = {}},
        {.name = "321 points is",
         .items = {storyNode("wide", 0, 0, 3210, 100)},
         .scale = 0.1,
         .live = {"wide"}},
        {.name = "200 points past the edge: a live item stays, another does not",
         .items = {storyNode("was live", 1200, 0), storyNode("was not", 1200, 200)},
         .previouslyLive = {"was live"},
         .live = {"was live"}},
        {.name = "panels covering the view leave no frame live",
         .items = {storyNode("s"), htmlNode("h", 200, 0)},
         .viewport = {500, 0, 1, 800},
         .live = {}},
        {.name = "web pages and loose layers are never chosen",
         .items = {webNode("web"), textLayer("text", 200, 0)},
         .live = {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(liveTitles(c), c.live);
    }
}

// With component previews on, captured markup decides for a story and the zoom floor no longer
// applies: 100 points at zoom 0.05 is only 5 points on screen and still live. Under pressure the
// margin around the viewport disappears, so an item starting 10 points past the edge is dropped.
TEST(LivePreviewSelectionTest, ComponentsFromCapturedMarkup) {
    const SelectionCase cases[] = {
        {.name = "with previews on, a story without captured markup is never live",
         .items = {storyNode("s")},
         .componentPreviews = true,
         .live = {}},
        {.name = "with previews off the same story follows the frame rule",
         .items = {storyNode("s")},
         .live = {"s"}},
        {.name = "captured markup near the viewport is live at any zoom",
         .items = {storyNode("s", 0, 0, 100, 100)},
         .scale = 0.05,
         .componentPreviews = true,
         .captured = {"s"},
         .live = {"s"}},
        {.name = "even with the panels covering the view",
         .items = {storyNode("s", 0, 0, 100, 100)},
         .viewport = {50, 0, 1, 800},
         .componentPreviews = true,
         .captured = {"s"},
         .live = {"s"}},
        {.name = "under pressure only what meets the viewport itself",
         .items = {storyNode("inside"), storyNode("just outside", 1010, 0)},
         .componentPreviews = true,
         .captured = {"inside", "just outside"},
         .pressure = true,
         .live = {"inside"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(liveTitles(c), c.live);
    }
}

// Two limits apply together, a number of frames and a pixel budget. Five small frames cost far
// less than the default 42 million pixels, so stopping at four, or at one under pressure, comes
// from the count. Frames earlier in the list win here.
TEST(LivePreviewSelectionTest, HTMLFramesWithinTheDetailBudget) {
    std::vector<CanvasNode> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(htmlNode("h" + std::to_string(i), i * 150, 0, 100, 100));
    // 100 × 100 points at 2 pixels a point cost 160,000 pixels each.
    const SelectionCase cases[] = {
        {.name = "five frames in view: four", .items = five, .live = {"h0", "h1", "h2", "h3"}},
        {.name = "one under pressure", .items = five, .pressure = true, .live = {"h0"}},
        {.name = "a collaborator's larger frame is what it costs",
         .items = {htmlNode("big", 0, 0, 400, 400), htmlNode("resized", 500, 0, 100, 100)},
         .previewFrames = {{"resized", {900, 0, 1000, 1000}}},
         .budget = 3e6,
         .live = {"big"}},
        {.name = "without it the stored size fits",
         .items = {htmlNode("big", 0, 0, 400, 400), htmlNode("resized", 500, 0, 100, 100)},
         .budget = 3e6,
         .live = {"big", "resized"}},
    };
    // In the collaborator case the override gives "resized" 100 times its stored area, too much
    // for a budget of 3 million beside "big". It starts at x = 900, still inside the viewport, so
    // cost and not position excludes it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(liveTitles(c), c.live);
    }
}

} // namespace
} // namespace morvex::test
