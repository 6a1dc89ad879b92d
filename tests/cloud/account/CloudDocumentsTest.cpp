#include "cloud/account/CloudDocuments.h"

#include "cloud/account/CloudError.h"
#include "document/DocumentCoding.h"
#include "document/ReferenceCoding.h"
#include "tests/support/DocumentFixtures.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

using nlohmann::json;

const Uuid kTeam = *Uuid::parse("0a0b0c0d-1111-4222-8333-444455556666");
const Uuid kOther = *Uuid::parse("9a0b0c0d-1111-4222-8333-444455556666");

MorvexDocument sampleDocument() {
    MorvexDocument document;
    document.id = *Uuid::parse("11111111-2222-4333-8444-555555555555");
    document.title = "Home / Hero";
    document.items.push_back(test::story("Hero", 10, 20.5));
    document.pages.push_back(CanvasPage::initial());
    return document;
}

TEST(CloudDocuments, BodiesAreCompactSortedWithTheSnapshotNestedInItsFileForm) {
    auto document = sampleDocument();
    const std::string snapshot = encodeMorvexDocument(document, DocumentLayout::compact).value();

    EXPECT_EQ(createDocumentBody("Home", document, std::nullopt).value(),
              R"({"p_snapshot":)" + snapshot + R"(,"p_title":"Home"})");
    EXPECT_EQ(createDocumentBody("Home", document, kTeam).value(),
              R"({"p_snapshot":)" + snapshot +
                  R"(,"p_team_id":"0A0B0C0D-1111-4222-8333-444455556666","p_title":"Home"})");

    CloudReference reference{kOther, 41, "https://morvex.app", kTeam};
    const Uuid request = *Uuid::parse("abcdefab-1111-4222-8333-444455556666");
    EXPECT_EQ(saveDocumentBody(reference, "Ti\"tle", document, request).value(),
              R"({"p_document_id":"9A0B0C0D-1111-4222-8333-444455556666","p_expected_revision":41,)"
              R"("p_request_id":"ABCDEFAB-1111-4222-8333-444455556666","p_snapshot":)" +
                  snapshot + R"(,"p_title":"Ti\"tle"})");

    document.items.front().x = test::kNaN;
    EXPECT_FALSE(createDocumentBody("Home", document, std::nullopt));
    EXPECT_FALSE(saveDocumentBody(reference, "Home", document, request));
}

TEST(CloudDocuments, ReferencesNeedAllFourKeysAndCompareOriginsAsText) {
    const json good = {{"id", "0a0b0c0d-1111-4222-8333-444455556666"},
                       {"revision", 7},
                       {"origin", "https://morvex.app"},
                       {"userID", kOther.toString()}};
    auto with = [&](const char* key, json value) {
        json changed = good;
        if (value.is_discarded())
            changed.erase(key);
        else
            changed[key] = value;
        return changed;
    };
    struct Case {
        const char* name;
        json stored;
        bool decodes;
    };
    const Case cases[] = {
        {"lower-case id", good, true},
        {"extra key", with("extra", 1), true},
        {"revision as text", with("revision", "7"), false},
        {"no userID", with("userID", json(json::value_t::discarded)), false},
        {"null origin", with("origin", nullptr), false},
        {"empty origin", with("origin", ""), false},
        {"broken id", with("id", "0a0b"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cloudReferenceFromJson(c.stored).has_value(), c.decodes);
    }
    auto reference = cloudReferenceFromJson(good).value();
    EXPECT_EQ(toJson(reference)["id"], "0A0B0C0D-1111-4222-8333-444455556666");
    auto slashed = reference;
    slashed.origin += "/";
    EXPECT_NE(reference, slashed);
}

TEST(CloudDocuments, PathsCarryUpperCaseIDsUnencoded) {
    EXPECT_EQ(CloudPaths::document(kTeam),
              "rest/v1/desktop_documents?select=id,title,revision,snapshot&id=eq.0A0B0C0D-1111-4222-8333-"
              "444455556666&limit=1");
    EXPECT_EQ(CloudPaths::teamsWithIDs({kTeam, kOther, kTeam}),
              "rest/v1/teams?select=id,name&id=in.(0A0B0C0D-1111-4222-8333-444455556666,9A0B0C0D-1111-4222-"
              "8333-444455556666,0A0B0C0D-1111-4222-8333-444455556666)");
    EXPECT_EQ(CloudPaths::memberships(kOther),
              "rest/v1/team_members?select=team_id&user_id=eq.9A0B0C0D-1111-4222-"
              "8333-444455556666&role=in.(owner,admin,member)");
}

TEST(CloudDocuments, RowsAcceptOnlyFormatVersionOneAndEveryRequiredKey) {
    json snapshot = json::parse(encodeMorvexDocument(sampleDocument(), DocumentLayout::compact).value());
    auto row = [&](json snap) {
        return json::array(
            {{{"id", kOther.toString()}, {"title", "T"}, {"revision", 3}, {"snapshot", snap}}});
    };
    json unversioned = snapshot;
    unversioned.erase("formatVersion");
    json newer = snapshot;
    newer["formatVersion"] = 2;
    json older = snapshot;
    older["formatVersion"] = 0;

    auto read = cloudDocumentRowsFromJson(row(snapshot));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->front().snapshot.title, "Home / Hero");
    EXPECT_EQ(read->front().revision, 3);
    EXPECT_TRUE(cloudDocumentRowsFromJson(row(unversioned)));
    for (const auto& refused : {newer, older}) {
        auto result = cloudDocumentRowsFromJson(row(refused));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, kCloudFileUnavailableMessage);
    }
    EXPECT_FALSE(cloudDocumentRowsFromJson(row("{}")));
    EXPECT_FALSE(cloudDocumentRowsFromJson(json::object()));

    struct Case {
        const char* name;
        json reply;
        bool decodes;
    };
    const Case cases[] = {
        {"extra key", json::array({{{"id", kTeam.toString()}, {"title", "a"}, {"revision", 1}, {"x", 1}}}),
         true},
        {"lower-case id",
         json::array({{{"id", "0a0b0c0d-1111-4222-8333-444455556666"}, {"title", "a"}, {"revision", 1}}}),
         true},
        {"text revision", json::array({{{"id", kTeam.toString()}, {"title", "a"}, {"revision", "1"}}}),
         false},
        {"null title", json::array({{{"id", kTeam.toString()}, {"title", nullptr}, {"revision", 1}}}), false},
        {"one bad entry",
         json::array({{{"id", kTeam.toString()}, {"title", "a"}, {"revision", 1}}, {{"id", "x"}}}), false},
        {"empty body read as an object", json::object(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cloudDocumentSummariesFromJson(c.reply).has_value(), c.decodes);
    }
}

TEST(CloudDocuments, TeamsJoinOwnedFirstOnceEachAndSortByCodePoints) {
    auto team = [](const char* id, const char* name) { return CloudTeam{*Uuid::parse(id), name}; };
    const auto alpha = team("00000000-0000-4000-8000-000000000001", "alpha");
    const auto beta = team("00000000-0000-4000-8000-000000000002", "Beta");
    const auto zeta = team("00000000-0000-4000-8000-000000000003", "Zeta");
    const auto zetaTwin = team("00000000-0000-4000-8000-000000000004", "Zeta");
    // "é" written decomposed sorts as its composed form, after "z".
    const auto decomposed = team("00000000-0000-4000-8000-000000000005", "e\xCC\x81t\xC3\xA9");
    const auto plain = team("00000000-0000-4000-8000-000000000006", "zz");
    auto names = [](const std::vector<CloudTeam>& teams) { return test::fieldsOf(teams, &CloudTeam::name); };

    EXPECT_EQ(names(orderTeams({zeta, alpha}, {}, false)), (std::vector<std::string>{"Zeta", "alpha"}));
    EXPECT_EQ(names(orderTeams({alpha, alpha}, {}, false)), (std::vector<std::string>{"alpha", "alpha"}));
    EXPECT_TRUE(orderTeams({}, {}, false).empty());
    EXPECT_EQ(names(orderTeams({alpha}, {zeta, beta}, true)),
              (std::vector<std::string>{"Beta", "Zeta", "alpha"}));
    EXPECT_EQ(names(orderTeams({zeta}, {zetaTwin, zeta}, true)), (std::vector<std::string>{"Zeta", "Zeta"}));
    EXPECT_EQ(names(orderTeams({decomposed}, {plain}, true)),
              (std::vector<std::string>{"zz", "e\xCC\x81t\xC3\xA9"}));

    auto owned = beta;
    auto memberCopy = CloudTeam{beta.id, "Beta as a member sees it"};
    EXPECT_EQ(orderTeams({owned}, {memberCopy}, true), std::vector<CloudTeam>{owned});
}

} // namespace
} // namespace morvex
