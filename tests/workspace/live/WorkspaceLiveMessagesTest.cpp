/*
 * Checks how JSON messages from the live server become typed values, or nothing when they cannot
 * be used. Each test parses a literal, hands it to one reader function and looks at the optional
 * it returns. The same rule shows throughout: a required field that is missing or malformed
 * rejects the message or the member it belongs to, while a bad optional field is merely left out.
 * The tests keep no state between them.
 */
#include "workspace/live/WorkspaceLiveMessages.h"

#include "platform/JsonWriter.h"
#include "tests/workspace/live/ParsedJson.h"

#include <gtest/gtest.h>

using namespace morvex;
using morvex::test::parsed;

namespace {

// Serves as member, page and artboard id alike; the tests need only that it is a well-formed UUID.
constexpr const char* kUser = "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9";

} // namespace

// Only the revision decides whether the message counts; the base revision and the update are
// extras.
TEST(WorkspaceLiveMessages, ChangedNeedsAWholeRevision) {
    struct Case {
        const char* json;
        std::optional<std::int64_t> revision;
        std::optional<std::int64_t> baseRevision;
        std::optional<std::string> update;
    };
    // 7.0 passes because it has no fraction, and the wrongly typed extras beside it are dropped
    // without losing the message. The last number is 2^63, one more than a signed 64-bit integer
    // can hold, so it must be refused and not wrapped to a negative revision.
    const std::vector<Case> cases = {
        {R"({"type":"changed","revision":6,"baseRevision":5,"update":"U"})", 6, 5, "U"},
        {R"({"type":"changed","revision":6})", 6, std::nullopt, std::nullopt},
        {R"({"type":"changed","revision":7.0,"baseRevision":"5","update":3})", 7, std::nullopt, std::nullopt},
        {R"({"type":"changed","revision":6.5})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"type":"changed","revision":"6"})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"type":"changed","revision":9223372036854775808})", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto changed = workspaceLiveChanged(parsed(c.json));
        ASSERT_EQ(changed.has_value(), c.revision.has_value());
        // A case that expects no value has nothing further to compare, and reading the fields
        // would dereference an empty optional.
        if (!changed) continue;
        EXPECT_EQ(changed->revision, *c.revision);
        EXPECT_EQ(changed->baseRevision, c.baseRevision);
        EXPECT_EQ(changed->update, c.update);
    }
}

// Of the four members, Bob has no id and Carl's is not a UUID, so both are skipped and the others
// keep their order. Dora stays although "yes" is not a boolean: that field just becomes empty.
TEST(WorkspaceLiveMessages, PresenceKeepsWellFormedMembersInOrder) {
    auto presence = workspaceLivePresence(parsed(std::string(R"({"type":"presence","members":[
        {"connection":"a","name":"Anna","id":")") +
                                                 kUser + R"(","projectConnected":true,"branch":"main"},
        {"connection":"b","name":"Bob"},
        {"connection":"c","name":"Carl","id":"not-a-uuid"},
        {"connection":"d","name":"Dora","id":")" +
                                                 std::string(kUser) + R"(","projectConnected":"yes"}]})"));
    ASSERT_TRUE(presence);
    ASSERT_EQ(presence->members.size(), 2u);
    EXPECT_EQ(presence->members[0].connection, "a");
    EXPECT_EQ(presence->members[0].projectConnected, true);
    EXPECT_EQ(presence->members[0].branch, "main");
    EXPECT_EQ(presence->members[1].connection, "d");
    EXPECT_EQ(presence->members[1].projectConnected, std::nullopt);

    // Here the list itself is unusable, because it is absent, is an object, or holds something
    // that is not an object. Such a message is rejected whole, unlike one with a member that
    // merely lacks an id.
    for (const char* malformed : {R"({"type":"presence"})", R"({"type":"presence","members":{}})",
                                  R"({"type":"presence","members":[{"connection":"a"},7]})"}) {
        SCOPED_TRACE(malformed);
        EXPECT_FALSE(workspaceLivePresence(parsed(malformed)));
    }
}

TEST(WorkspaceLiveMessages, SendersOfActivityAndCursor) {
    // A fragment without outer braces, made to be spliced into the messages below.
    const std::string member =
        std::string(R"("member":{"connection":"c9","name":"Anna","id":")") + kUser + R"("})";
    // The connection and member id come from the nested member, while the page, selection and
    // point sit at the top level of the message. An empty selection is valid.
    auto activity = workspaceLiveActivity(parsed(R"({"type":"activity",)" + member + R"(,"pageID":")" +
                                                 kUser + R"(","selection":[],"point":{"x":1,"y":2}})"));
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->connection, "c9");
    EXPECT_EQ(activity->memberID, Uuid::parse(kUser));
    EXPECT_EQ(activity->activity.point, (WorkspacePoint{1, 2}));

    struct Case {
        const char* name;
        std::string json;
    };
    // The first two cases lack a usable sender. The third has a sender but no page id, and the
    // fourth can be read in full but has a viewport of zero width, so values are checked as well
    // as types.
    const std::vector<Case> dropped = {
        {"no member", R"({"type":"activity","pageID":")" + std::string(kUser) + R"(","selection":[]})"},
        {"member without connection", R"({"type":"activity","member":{"name":"A"},"pageID":")" +
                                          std::string(kUser) + R"(","selection":[]})"},
        {"unreadable activity", R"({"type":"activity",)" + member + R"(,"selection":[]})"},
        {"invalid activity", R"({"type":"activity",)" + member + R"(,"pageID":")" + kUser +
                                 R"(","selection":[],"viewport":{"x":0,"y":0,"width":0,"height":1}})"},
    };
    for (const auto& c : dropped) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(workspaceLiveActivity(parsed(c.json)));
    }

    auto cursor = workspaceLiveCursor(parsed(R"({"type":"cursor",)" + member + R"(,"x":3,"y":-4.5})"));
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->connection, "c9");
    EXPECT_EQ(cursor->point, (WorkspacePoint{3, -4.5}));
    // A cursor needs both coordinates; a missing y is not taken as zero.
    EXPECT_FALSE(workspaceLiveCursor(parsed(R"({"type":"cursor",)" + member + R"(,"x":3})")));
}

// The name may be missing, the id may not: the first message is accepted without a name, and the
// second is refused because "x" is not a UUID, even though it has one.
TEST(WorkspaceLiveMessages, InteractionDeniedNeedsAnArtboardID) {
    auto denied = workspaceLiveInteractionDenied(
        parsed(std::string(R"({"type":"interaction-denied","id":")") + kUser + R"("})"));
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->name, std::nullopt);
    EXPECT_FALSE(
        workspaceLiveInteractionDenied(parsed(R"({"type":"interaction-denied","id":"x","name":"Anna"})")));
}
