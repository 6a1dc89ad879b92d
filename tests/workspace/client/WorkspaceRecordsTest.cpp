#include "workspace/client/WorkspaceRecords.h"

#include "document/ReferenceCoding.h"
#include "platform/JsonWriter.h"

#include <functional>
#include <gtest/gtest.h>
#include <type_traits>

namespace morvex {
namespace {

nlohmann::json parsed(std::string_view text) {
    return *parseJson(text);
}

TEST(WorkspaceRecordsTest, ReferenceNeedsAllFourKeys) {
    struct Case {
        const char* json;
        bool decodes;
    };
    const Case cases[] = {
        {R"({"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","origin":"https://w.example","revision":4,"state":"AQ=="})",
         true},
        {R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","origin":"https://w.example","revision":4})", false},
        {R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","origin":"https://w.example","revision":4,"state":null})",
         false},
        {R"({"id":"not-a-uuid","origin":"https://w.example","revision":4,"state":""})", false},
        {R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","origin":"https://w.example","revision":"4","state":""})",
         false},
        // One past the signed 64-bit range must not wrap into a negative revision.
        {R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","origin":"o","revision":9223372036854775808,"state":""})",
         false},
        {R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","origin":"o","revision":9223372036854775807,"state":""})",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(WorkspaceJson<WorkspaceReference>::decode(parsed(c.json)).has_value(), c.decodes);
    }
}

TEST(WorkspaceRecordsTest, ReferenceRoundTripsAndComparesEveryField) {
    auto reference = *WorkspaceJson<WorkspaceReference>::decode(parsed(
        R"({"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","origin":"https://w.example/","revision":7,"state":"S","x":1})"));
    auto encoded = toJson(reference);
    EXPECT_EQ(encoded["id"], "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_EQ(*WorkspaceJson<WorkspaceReference>::decode(encoded), reference);

    auto otherState = reference;
    otherState.state = "T";
    EXPECT_NE(otherState, reference);
}

TEST(WorkspaceRecordsTest, HealthReadsOnlyInvitationStatus) {
    struct Case {
        const char* json;
        bool decodes;
        std::optional<bool> invitationStatus;
    };
    const Case cases[] = {
        {"{}", true, std::nullopt},
        {R"({"invitationStatus":null})", true, std::nullopt},
        {R"({"invitationStatus":true,"webShares":2})", true, true},
        {R"({"invitationStatus":false})", true, false},
        {R"({"invitationStatus":"yes"})", false, std::nullopt},
        {"[]", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto health = WorkspaceJson<WorkspaceHealth>::decode(parsed(c.json));
        ASSERT_EQ(health.has_value(), c.decodes);
        if (health) {
            EXPECT_EQ(health->invitationStatus, c.invitationStatus);
        }
    }
}

TEST(WorkspaceRecordsTest, RepliesOfTheServer) {
    struct Case {
        const char* name;
        std::function<bool(const nlohmann::json&)> decodes;
        std::string json;
        bool expected;
    };
    auto as = [](auto tag) {
        return [](const nlohmann::json& value) {
            return WorkspaceJson<typename decltype(tag)::type>::decode(value).has_value();
        };
    };
    auto ok = as(std::type_identity<WorkspaceOK>());
    auto status = as(std::type_identity<WorkspaceInvitationStatus>());
    auto session = as(std::type_identity<WorkspaceSession>());
    auto envelope = as(std::type_identity<std::optional<WorkspaceEnvelope>>());
    const char* member = R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"Ada","role":"owner"})";
    const Case cases[] = {
        {"ok false still decodes", ok, R"({"ok":false})", true},
        {"ok missing", ok, "{}", false},
        {"valid required", status, "{}", false},
        {"valid", status, R"({"valid":true})", true},
        {"session", session, std::string(R"({"token":"t","name":"Team","member":)") + member + "}", true},
        {"session without member", session, R"({"token":"t","name":"Team"})", false},
        {"null envelope is none", envelope, "null", true},
        {"empty object is no envelope", envelope, "{}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.decodes(parsed(c.json)), c.expected);
    }
}

TEST(WorkspaceRecordsTest, ListFailsWhenOneElementFails) {
    auto files = WorkspaceJson<std::vector<WorkspaceFile>>::decode(parsed(
        R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","title":"A","revision":1},{"id":"x","title":"B","revision":2}])"));
    ASSERT_FALSE(files);
    EXPECT_NE(files.error().message.find("[1]"), std::string::npos);
    EXPECT_FALSE(WorkspaceJson<std::vector<WorkspaceFile>>::decode(parsed("{}")));
}

TEST(WorkspaceRecordsTest, ProfileRoundTripsWithItsMember) {
    WorkspaceConnectionProfile profile{
        "https://w.example", "Team", {*Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF"), "Ada", "Owner"}};
    EXPECT_FALSE(profile.member.isOwner());
    EXPECT_EQ(profile.id(), "https://w.example");
    EXPECT_EQ(*WorkspaceJson<WorkspaceConnectionProfile>::decode(toJson(profile)), profile);
    profile.member.role = "owner";
    EXPECT_TRUE(profile.member.isOwner());
}

} // namespace
} // namespace morvex
