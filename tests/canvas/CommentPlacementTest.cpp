/*
 * Checks the arithmetic that places comment pins, the peek and the composer, then the wording of
 * comment ages and author names. Pins are tested in both directions, from a stored content point
 * through zoom and title band to the frame and back, so a change to one direction must be matched
 * in the other. The peek and the composer start from a preferred spot beside their pin or point
 * and are shifted only as far as an 8-point margin to the view's edges requires. Tables of cases
 * drive the loops, and SCOPED_TRACE names the row that failed.
 */
#include "canvas/CommentPlacement.h"

#include "canvas/CommentStyle.h"

#include <gtest/gtest.h>
#include <string>

namespace morvex {
namespace {

using namespace CommentPlacement;

// EXPECT_DOUBLE_EQ tolerates four units in the last place, enough to absorb rounding in the zoom
// arithmetic but not a real shift.
void expectPoint(CanvasPoint actual, CanvasPoint expected) {
    EXPECT_DOUBLE_EQ(actual.x, expected.x);
    EXPECT_DOUBLE_EQ(actual.y, expected.y);
}

TEST(CommentPlacementTest, PinsSitOnTheirPointBelowTheTitleBandAtAnyZoom) {
    struct Case {
        const char* name;
        CanvasPoint comment;
        double zoom;
        double band;
        CanvasPoint centre;
    };
    const Case cases[] = {
        {"story at half zoom", {100, 40}, 0.5, 26, {50, 46}},
        {"loose layer at half zoom", {100, 40}, 0.5, 0, {50, 20}},
        {"story at double zoom", {10, 10}, 2, 26, {20, 46}},
        {"the content's corner", {0, 0}, 1, 26, {0, 26}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasRect pin = pinFrame(c.comment, c.zoom, c.band);
        EXPECT_DOUBLE_EQ(pin.width, 28);
        EXPECT_DOUBLE_EQ(pin.height, 28);
        // The frame's origin is its top-left corner, so half of the 28-point size leads to the
        // centre.
        expectPoint({pin.x + 14, pin.y + 14}, c.centre);
        // A pin dropped where it stands gives back its comment's point.
        expectPoint(commentPointForPinCentre(c.centre, c.zoom, c.band), c.comment);
    }
}

// A centre must stay half a pin, 14 points, inside the content: here x runs from 14 to 200 - 14 =
// 186, and y from 26 + 14 = 40 to 126 - 14 = 112. When the frame is too narrow the lower limit
// wins: a width of 10 would put the upper limit at -4, yet x comes out as 14.
TEST(CommentPlacementTest, ADraggedPinStaysInTheContentAndDropsAtTheClampedPoint) {
    struct Case {
        const char* name;
        CanvasPoint wanted;
        CanvasPoint centre;
    };
    // A 200 × 126 frame: a 100-point content below the 26-point title band.
    const CanvasSize bounds{200, 126};
    const Case cases[] = {
        {"inside", {80, 70}, {80, 70}},
        {"above the frame", {80, -40}, {80, 40}},
        {"over the title band", {80, 30}, {80, 40}},
        {"past the right edge", {500, 70}, {186, 70}},
        {"past the bottom-left corner", {-9, 400}, {14, 112}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectPoint(clampedPinCentre(c.wanted, bounds, 26), c.centre);
    }
    // The stored point of a pin dragged above the frame is half a pin into the content.
    expectPoint(commentPointForPinCentre(clampedPinCentre({80, -40}, bounds, 26), 1, 26), {80, 14});
    // A frame narrower than a pin keeps the pin's centre half a pin in.
    expectPoint(clampedPinCentre({50, 50}, {10, 126}, 26), {14, 50});
}

TEST(CommentPlacementTest, APinDroppedAtZeroZoomStillGivesAFinitePoint) {
    // Dividing by a zoom of 0 would give infinity. The point lies 1 right of and 1 below the
    // content's corner, so the expected 1000 means the divisor is held at 0.001.
    CanvasPoint point = commentPointForPinCentre({1, 27}, 0, 26);
    expectPoint(point, {1000, 1000});
}

// The preferred origin is 8 points right of the pin and vertically centred on it: x = 100 + 28 + 8
// = 136, y = 214 - 32 = 182. Near the right edge x is limited to 1000 - 260 - 8 = 732, and near
// the bottom y to 600 - 64 - 8 = 528. A pin outside the view skips this limiting, so its peek is
// not dragged back in.
TEST(CommentPlacementTest, ThePeekSitsRightOfItsPinInsideTheView) {
    struct Case {
        const char* name;
        CanvasRect pin;
        CanvasPoint origin;
    };
    const CanvasSize view{1000, 600};
    const CanvasSize peek{260, 64};
    const Case cases[] = {
        {"room to the right", {100, 200, 28, 28}, {136, 182}},
        {"near the right edge: pushed left to end 8 before it", {900, 200, 28, 28}, {732, 182}},
        {"near the top", {100, 0, 28, 28}, {136, 8}},
        {"near the bottom", {100, 590, 28, 28}, {136, 528}},
        {"scrolled wholly out of view: left alone", {1200, 200, 28, 28}, {1236, 182}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectPoint(peekOrigin(c.pin, peek, view), c.origin);
    }
}

TEST(CommentPlacementTest, TheComposerFollowsItsFrameWidthAndStaysInsideTheView) {
    struct WidthCase {
        double frame;
        double composer;
    };
    // The three widths cover both limits and the range between them: 400 gives 400 - 32 = 368,
    // while 200 is raised to the minimum of 280 and 1000 is cut to the maximum of 420.
    for (const auto& c : {WidthCase{200, 280}, WidthCase{400, 368}, WidthCase{1000, 420}}) {
        SCOPED_TRACE(c.frame);
        EXPECT_DOUBLE_EQ(composerWidth(c.frame), c.composer);
    }

    struct Case {
        const char* name;
        CanvasPoint point;
        CanvasPoint origin;
    };
    const CanvasRect view{0, 0, 1000, 600};
    const CanvasSize composer{280, 52};
    const Case cases[] = {
        {"beside the point", {100, 100}, {114, 92}}, {"at the right edge", {950, 100}, {712, 92}},
        {"at the top", {100, 2}, {114, 8}},          {"at the bottom", {100, 598}, {114, 540}},
        {"left of the view", {-400, 100}, {8, 92}},
    };
    // The composer prefers 14 right of the point and 8 above it, so (100, 100) gives (114, 92). At
    // the right edge 964 is cut to 1000 - 280 - 8 = 712, and at the bottom 590 becomes 600 - 52 -
    // 8 = 540.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectPoint(composerOrigin(c.point, composer, view), c.origin);
    }
    // A view smaller than the composer keeps it at the margin.
    expectPoint(composerOrigin({100, 100}, composer, {0, 0, 200, 40}), {8, 8});
    // Side panels over the view's edges: the composer stays between them.
    const CanvasRect between{285, 0, 430, 600};
    // The limits are measured from the view's own origin, not from zero: the preferred x of 664 is
    // cut to 427.
    expectPoint(composerOrigin({650, 100}, composer, between), {285 + 430 - 280 - 8, 92});
    expectPoint(composerOrigin({100, 100}, composer, between), {285 + 8, 92});
}

// Ages are rounded down within their unit, so 3599 seconds is 59m, except that 45 to 59 seconds
// already count as one minute. A time in the future reads as "just now".
TEST(CommentStyleTest, RelativeTimeSteps) {
    struct Case {
        double secondsAgo;
        std::string text;
    };
    const Case cases[] = {
        {44.9, "just now"}, {45, "1m ago"},      {59, "1m ago"},     {60, "1m ago"},      {3599, "59m ago"},
        {3600, "1h ago"},   {86'399, "23h ago"}, {86'400, "1d ago"}, {604'799, "6d ago"}, {-600, "just now"},
    };
    Date now{800'000'000};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondsAgo);
        EXPECT_EQ(CommentStyle::relativeTime(Date{now.secondsSinceReferenceDate - c.secondsAgo}, now),
                  c.text);
    }
    // A week or more shows the date itself, never an age.
    std::string dated = CommentStyle::relativeTime(Date{now.secondsSinceReferenceDate - 604'800}, now);
    // Only the absence of an age is checked, so the date's format can change without breaking this
    // test.
    EXPECT_FALSE(dated.empty());
    EXPECT_EQ(dated.find("ago"), std::string::npos);
    // NaN fails every ordered comparison, so it needs an outcome of its own rather than falling
    // through to the date.
    EXPECT_EQ(CommentStyle::relativeTime(Date{std::numeric_limits<double>::quiet_NaN()}, now), "just now");
}

// Each name is trimmed before it is judged empty, so one made only of whitespace falls through to
// the next choice.
TEST(CommentStyleTest, AuthorFallsBackFromFullNameToLoginNameToYou) {
    EXPECT_EQ(CommentStyle::authorFrom("  Ada Lovelace\n", "ada"), "Ada Lovelace");
    EXPECT_EQ(CommentStyle::authorFrom("   ", " ada "), "ada");
    EXPECT_EQ(CommentStyle::authorFrom("", "\t"), "You");
}

} // namespace
} // namespace morvex
