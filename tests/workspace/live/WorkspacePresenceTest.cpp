/*
 * Checks the presence activity tied to a page: which values count as valid, what JSON an activity
 * turns into, and which JSON can be read back. Two tables drive the bounds and the reader, one row
 * per case, with the row's name traced on failure. The message test joins both directions: it
 * writes a full activity, compares the JSON and reads it into an equal value. The tests share two
 * fixed ids and a base activity, and no state passes from one test to another.
 */
#include "workspace/live/WorkspacePresence.h"

#include "platform/JsonWriter.h"
#include "tests/workspace/live/ParsedJson.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace morvex;
using morvex::test::parsed;

namespace {

// The JSON literals in the tests spell both ids out again, so a change here has to be made there
// too.
const Uuid kPage = *Uuid::parse("6F9619FF-8B86-D011-B42D-00CF4FC964FF");
const Uuid kNode = *Uuid::parse("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9");

// Sets the page alone, leaving the selection empty and the optional fields absent. The first
// bounds row expects this to be valid, so the other rows can start from it and change one thing.
WorkspaceActivity baseActivity() {
    return WorkspaceActivity{.pageID = kPage};
}

std::vector<Uuid> selectionOf(std::size_t count) {
    std::vector<Uuid> ids;
    for (std::size_t i = 0; i < count; ++i)
        ids.push_back(Uuid::random());
    return ids;
}

} // namespace

TEST(WorkspacePresence, ValidityBounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        WorkspaceActivity activity;
        bool valid;
    };
    // Applies one change to a fresh base activity, so a row that is refused is refused for that
    // change alone. The parameter is generic because each row passes a lambda of its own type.
    auto with = [](auto change) {
        WorkspaceActivity activity = baseActivity();
        change(activity);
        return activity;
    };
    const std::vector<Case> cases = {
        {"nothing optional", baseActivity(), true},
        {"128 selected", with([](auto& a) { a.selection = selectionOf(128); }), true},
        {"129 selected", with([](auto& a) { a.selection = selectionOf(129); }), false},
        {"point at 1e9", with([](auto& a) {
             // Both coordinates sit exactly on the bound, which is inclusive on either side. The
             // rows below go half a unit past it; a double holds 1000000000.5 exactly, so that
             // step isn't lost to rounding.
             a.point = WorkspacePoint{1e9, -1e9};
         }),
         true},
        {"point past 1e9", with([](auto& a) {
             a.point = WorkspacePoint{1e9 + 0.5, 0};
         }),
         false},
        {"point past -1e9", with([](auto& a) {
             a.point = WorkspacePoint{0, -1e9 - 0.5};
         }),
         false},
        {"point infinite", with([&](auto& a) {
             a.point = WorkspacePoint{infinity, 0};
         }),
         false},
        {"point NaN", with([&](auto& a) {
             // NaN compares false with every number, so a check written as "below the minimum or
             // above the maximum" would let it through. That is why it needs rows apart from
             // infinity.
             a.point = WorkspacePoint{0, nan};
         }),
         false},
        {"viewport 1e9 wide", with([](auto& a) {
             // The width itself may reach 1e9. The right edge here is -5 + 1e9 = 999999995, so it
             // stays within the bound too.
             a.viewport = WorkspaceRect{-5, -5, 1e9, 1};
         }),
         true},
        {"viewport width 0", with([](auto& a) {
             // An empty extent is refused just like a negative one, so a width must be greater
             // than zero.
             a.viewport = WorkspaceRect{0, 0, 0, 10};
         }),
         false},
        {"viewport negative height", with([](auto& a) {
             a.viewport = WorkspaceRect{0, 0, 10, -1};
         }),
         false},
        {"viewport NaN x", with([&](auto& a) {
             a.viewport = WorkspaceRect{nan, 0, 10, 10};
         }),
         false},
        {"edit without frame", with([](auto& a) {
             // The empty braces leave the frame absent, which doesn't make an interaction invalid.
             a.interaction = WorkspaceInteraction{kNode, WorkspaceInteractionKind::edit, {}};
         }),
         true},
        {"move with frame", with([](auto& a) {
             a.interaction =
                 WorkspaceInteraction{kNode, WorkspaceInteractionKind::move, WorkspaceRect{1, 2, 3, 4}};
         }),
         true},
        {"frame width 0", with([](auto& a) {
             // Only the width breaks a rule here. A frame may be left out, but once given it needs
             // a positive width, like the viewport.
             a.interaction =
                 WorkspaceInteraction{kNode, WorkspaceInteractionKind::resize, WorkspaceRect{1, 2, 0, 4}};
         }),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.activity.isValid(), c.valid);
        // An invalid activity yields no message, so validity and the presence of a message must
        // agree in each row.
        EXPECT_EQ(c.activity.message().has_value(), c.valid);
    }
}

TEST(WorkspacePresence, MessageAlwaysCarriesPointAndLeavesOutAbsentFields) {
    WorkspaceActivity bare = baseActivity();
    auto message = bare.message();
    ASSERT_TRUE(message);
    // The comparison is between parsed values, so spacing in the literal doesn't matter. The point
    // must be there as null, while the viewport, interaction and followed user must be missing
    // altogether, not null.
    EXPECT_EQ(*message, parsed(R"({"type":"activity","pageID":"6F9619FF-8B86-D011-B42D-00CF4FC964FF",
                                   "selection":[],"point":null})"));

    // Fills in the fields the bare activity left out, so that the round trip below would show a
    // field lost in either direction.
    WorkspaceActivity full{
        .pageID = kPage,
        .selection = {kNode},
        .point = WorkspacePoint{1.5, -2},
        .viewport = WorkspaceRect{0, 0, 800, 600},
        .interaction =
            WorkspaceInteraction{kNode, WorkspaceInteractionKind::resize, WorkspaceRect{1, 2, 3, 4}},
        .followingUserID = kPage,
    };
    message = full.message();
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, parsed(R"({"type":"activity","pageID":"6F9619FF-8B86-D011-B42D-00CF4FC964FF",
        "selection":["0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9"],"point":{"x":1.5,"y":-2},
        "viewport":{"x":0,"y":0,"width":800,"height":600},
        "interaction":{"id":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","kind":"resize",
                       "frame":{"x":1,"y":2,"width":3,"height":4}},
        "followingUserID":"6F9619FF-8B86-D011-B42D-00CF4FC964FF"})"));
    // A received message, with "type" and "member", reads back as the same activity.
    (*message)["member"] = {{"connection", "c1"}};
    // The added key must neither stop the reader nor change the result.
    auto read = workspaceActivityFromJson(*message);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, full);
}

TEST(WorkspacePresence, Reading) {
    struct Case {
        const char* name;
        const char* json;
        bool reads;
    };
    // Rows 0 and 2 are read again by position after the loop, so new rows belong at the end or
    // those indexes must move with them.
    const std::vector<Case> cases = {
        {"type, page and empty selection",
         R"({"type":"activity","pageID":"6f9619ff-8b86-d011-b42d-00cf4fc964ff",
                                               "selection":[]})",
         true},
        {"null optionals", R"({"pageID":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","selection":[],"point":null,
                              "viewport":null,"interaction":null,"followingUserID":null})",
         true},
        {"edit without frame", R"({"pageID":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","selection":[],
            "interaction":{"id":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","kind":"edit"}})",
         true},
        {"no selection", R"({"pageID":"6F9619FF-8B86-D011-B42D-00CF4FC964FF"})", false},
        {"null selection", R"({"pageID":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","selection":null})", false},
        {"no page", R"({"selection":[]})", false},
        {"page not a UUID", R"({"pageID":"page-1","selection":[]})", false},
        {"selection entry not a UUID",
         R"({"pageID":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","selection":["x"]})", false},
        {"unknown kind", R"({"pageID":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","selection":[],
            "interaction":{"id":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","kind":"rotate"}})",
         false},
        {"point without y", R"({"pageID":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","selection":[],
                              "point":{"x":1}})",
         false},
        {"point as text", R"({"pageID":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","selection":[],
                              "point":{"x":"1","y":2}})",
         false},
        {"following not a UUID", R"({"pageID":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","selection":[],
                                     "followingUserID":7})",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto activity = workspaceActivityFromJson(parsed(c.json));
        EXPECT_EQ(activity.has_value(), c.reads);
    }

    // Row 0 writes the page id in lower case and must still equal kPage. The keys it lacks come
    // back as absent optionals.
    auto lower = workspaceActivityFromJson(parsed(cases[0].json));
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->pageID, kPage);
    EXPECT_FALSE(lower->point || lower->viewport || lower->interaction || lower->followingUserID);
    auto edit = workspaceActivityFromJson(parsed(cases[2].json));
    ASSERT_TRUE(edit && edit->interaction);
    EXPECT_EQ(edit->interaction->kind, WorkspaceInteractionKind::edit);
    EXPECT_FALSE(edit->interaction->frame);
}

TEST(WorkspacePresence, EqualityIsOrderSensitiveAndFrameAware) {
    const Uuid other = Uuid::random();
    WorkspaceActivity a = baseActivity();
    a.selection = {kNode, other};
    WorkspaceActivity b = a;
    EXPECT_EQ(a, b);
    // The same two ids in swapped order make a different activity: the selection is compared as a
    // sequence, not as a set.
    b.selection = {other, kNode};
    EXPECT_NE(a, b);

    WorkspaceInteraction withFrame{kNode, WorkspaceInteractionKind::move, WorkspaceRect{0, 0, 1, 1}};
    WorkspaceInteraction withoutFrame{kNode, WorkspaceInteractionKind::move, {}};
    EXPECT_NE(withFrame, withoutFrame);
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ(withoutFrame, (WorkspaceInteraction{kNode, WorkspaceInteractionKind::move, {}}));
}
