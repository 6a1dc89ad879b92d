/*
 * Checks the string key that tells whether a list of comments has changed in what its pins show.
 * One test alters a single field at a time and compares keys before and after; the other looks for
 * different lists that could collapse into the same key. An empty list gives an empty key.
 */
#include "canvas/CommentSyncKey.h"

#include "tests/support/DocumentFixtures.h"

#include <cmath>
#include <gtest/gtest.h>

namespace morvex::test {
namespace {

TEST(CommentSyncKeyTest, ChangesExactlyWithWhatThePinsShow) {
    Uuid item = Uuid::random();
    CanvasComment base = commentOn(item, "Tighten the spacing");
    base.x = 10.5;
    base.y = 3;
    std::string key = commentSyncKey({base});
    EXPECT_EQ(commentSyncKey({}), "");

    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing; one with a
        // capture would not convert.
        void (*change)(CanvasComment&);
        bool changesKey;
    };
    const Case cases[] = {
        {"text", [](CanvasComment& c) { c.text += "!"; }, true},
        {"resolved", [](CanvasComment& c) { c.status = CanvasComment::Status::resolved; }, true},
        {"moved by a hair", [](CanvasComment& c) { c.x = std::nextafter(c.x, 100.0); }, true},
        {"y", [](CanvasComment& c) { c.y = 4; }, true},
        {"reply",
         [](CanvasComment& c) {
             // Replies are left out of the key, so code that displays them cannot rely on it to
             // notice a new one.
             c.replies.push_back({Uuid::random(), "ok", "me", {}});
         },
         false},
        {"normalised position", [](CanvasComment& c) { c.normalizedX = 0.9; }, false},
        {"element", [](CanvasComment& c) { c.element = CanvasComment::Element{}; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a fresh copy of the base, so changes do not add up. The "moved by
        // a hair" case takes the next double above 10.5, which a key with rounded coordinates
        // would miss.
        CanvasComment changed = base;
        c.change(changed);
        EXPECT_EQ(commentSyncKey({changed}) != key, c.changesKey);
    }
}

TEST(CommentSyncKeyTest, SeparatorsInTextsCannotMakeTwoListsEqual) {
    Uuid item = Uuid::random();
    CanvasComment one = commentOn(item, "a:o:b");
    // A copy of the other comment, so the two differ in nothing but their text.
    CanvasComment first = one, second = commentOn(item, "b");
    first.text = "a";
    // Joined with bare ":" and "|" these could read alike; quoted they never do.
    EXPECT_NE(commentSyncKey({one}), commentSyncKey({first}));
    // Order is part of the key: the same two comments swapped count as a change.
    EXPECT_NE(commentSyncKey({first, second}), commentSyncKey({second, first}));
}

} // namespace
} // namespace morvex::test
