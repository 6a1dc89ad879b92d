#include "workspace/client/WorkspaceWebLinks.h"

#include "tests/workspace/client/WorkspaceHubFixture.h"
#include "tests/workspace/client/WorkspaceStandIn.h"

#include <gtest/gtest.h>

namespace morvex::test {
namespace {

const std::string kShareToken = std::string(36, 'a') + std::string(36, '-');

TEST(WorkspaceWebLinkTest, OnlyWorkspacesDirectlyOnTheSharedDomainCarryLinks) {
    struct Case {
        const char* origin;
        bool supported;
    };
    const Case cases[] = {
        {"https://team.acct.workers.dev", true},
        {"https://team.acct.workers.dev/", true},
        {"https://my-team.acct-2.workers.dev", true},
        {"https://acct.workers.dev", false},
        {"https://a.team.acct.workers.dev", false},
        {"https://Team.acct.workers.dev", false},
        {"https://te_am.acct.workers.dev", false},
        {"https://team.acct.workers.dev.example.com", false},
        {"https://team.acctworkers.dev", false},
        {"http://team.acct.workers.dev", false},
        {"https://team.acct.workers.dev:443", false},
        {"https://team.acct.workers.dev/api", false},
        {"https://team.acct.workers.dev/?", false},
        {"https://team.acct.workers.dev/#top", false},
        {"https://ada@team.acct.workers.dev", false},
        {"https://ada:secret@team.acct.workers.dev", false},
        {"not a link", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorkspaceWebLink::supports(c.origin), c.supported) << c.origin;

    WorkspaceWebLinkSettings local;
    local.additionalOrigins = {"http://127.0.0.1:4100"};
    EXPECT_TRUE(WorkspaceWebLink::supports("http://127.0.0.1:4100", local));
    EXPECT_FALSE(WorkspaceWebLink::supports("http://127.0.0.1:4101", local));
}

TEST(WorkspaceWebLinkTest, ViewerLinkNeedsASupportedOriginAndAShareToken) {
    EXPECT_EQ(WorkspaceWebLink::url("https://team.acct.workers.dev/", kShareToken),
              "https://morvex.app/desktop/view?server=https://team.acct.workers.dev/&share=" + kShareToken);
    EXPECT_EQ(WorkspaceWebLink::url("https://team.acct.workers.dev", kShareToken),
              "https://morvex.app/desktop/view?server=https://team.acct.workers.dev&share=" + kShareToken);
    EXPECT_EQ(WorkspaceWebLink::url("https://acct.workers.dev", kShareToken), std::nullopt);

    struct Case {
        std::string token;
        bool usable;
    };
    const Case cases[] = {
        {std::string(72, 'F'), true},        {std::string(36, 'A') + std::string(36, '9'), true},
        {std::string(71, 'a'), false},       {std::string(73, 'a'), false},
        {std::string(71, 'a') + "g", false}, {std::string(71, 'a') + " ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorkspaceWebLink::url("https://team.acct.workers.dev", c.token).has_value(), c.usable)
            << c.token;
}

class WorkspaceShortLinkTest : public WorkspaceHubFixture {
  protected:
    std::optional<std::string> shortLink(const std::string& origin, const std::string& token) {
        std::optional<std::optional<std::string>> answer;
        hub->shortWebLink(origin, token, [&](std::optional<std::string> link) { answer = std::move(link); });
        EXPECT_TRUE(runMainContextUntil([&] { return answer.has_value(); }));
        return answer.value_or(std::nullopt);
    }

    WorkspaceStandIn service;
    std::unique_ptr<WorkspaceHub> hub =
        makeHub({.webLinks = {.shareLinkEndpoint = service.origin() + "/api/share-links"}});
};

TEST_F(WorkspaceShortLinkTest, TakesOnlyAShortLinkOnTheWebAppsHost) {
    const std::string origin = "https://team.acct.workers.dev";
    const std::string good = "https://morvex.app/s/" + std::string(20, 'a') + "_-";
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::optional<std::string> link;
    };
    const Case cases[] = {
        {"valid", 200, R"({"url":")" + good + R"(","extra":1})", good},
        {"201", 201, R"({"url":")" + good + R"("})", std::nullopt},
        {"500", 500, R"({"url":")" + good + R"("})", std::nullopt},
        {"21 characters", 200, R"({"url":"https://morvex.app/s/)" + std::string(21, 'a') + R"("})",
         std::nullopt},
        {"23 characters", 200, R"({"url":"https://morvex.app/s/)" + std::string(23, 'a') + R"("})",
         std::nullopt},
        {"trailing slash", 200, R"({"url":")" + good + R"(/"})", std::nullopt},
        {"other host", 200, R"({"url":"https://evil.example/s/)" + std::string(22, 'a') + R"("})",
         std::nullopt},
        {"query", 200, R"({"url":")" + good + R"(?x=1"})", std::nullopt},
        {"fragment", 200, R"({"url":")" + good + R"(#x"})", std::nullopt},
        {"port", 200, R"({"url":"https://morvex.app:443/s/)" + std::string(22, 'a') + R"("})", std::nullopt},
        {"http", 200, R"({"url":"http://morvex.app/s/)" + std::string(22, 'a') + R"("})", std::nullopt},
        {"no url", 200, R"({"link":")" + good + R"("})", std::nullopt},
        {"not JSON", 200, "<html>", std::nullopt},
    };
    for (const auto& c : cases) {
        service.setHandler([&](const auto&) { return WorkspaceStandIn::Reply{c.status, c.body}; });
        service.clearRequests();
        EXPECT_EQ(shortLink(origin, kShareToken), c.link) << c.name;
        ASSERT_EQ(service.requests().size(), 1u) << c.name;
    }
    const auto& sent = service.requests().front();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/api/share-links");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("Authorization"), std::nullopt);
    EXPECT_EQ(nlohmann::json::parse(sent.body), (nlohmann::json{{"server", origin}, {"share", kShareToken}}));
}

TEST_F(WorkspaceShortLinkTest, NoRequestWithoutAViewerLink) {
    EXPECT_EQ(shortLink("http://team.acct.workers.dev", kShareToken), std::nullopt);
    EXPECT_EQ(shortLink("https://team.acct.workers.dev", "short"), std::nullopt);
    EXPECT_TRUE(service.requests().empty());
}

TEST(WorkspaceWebRecordsTest, DecodesPublicationsAndRefusesIncompleteOnes) {
    auto share = WorkspaceJson<WorkspaceWebShare>::decode(
        nlohmann::json{{"token", "t"}, {"publishedAt", "2026-12-17T10:00:00Z"}, {"other", 1}});
    ASSERT_TRUE(share) << share.error().message;
    EXPECT_EQ(*share, (WorkspaceWebShare{"t", "2026-12-17T10:00:00Z", std::nullopt, std::nullopt}));

    auto full = WorkspaceJson<WorkspaceWebShare>::decode(nlohmann::json{
        {"token", "t"}, {"publishedAt", "p"}, {"url", "https://morvex.app/s/x"}, {"sourceFingerprint", "f"}});
    ASSERT_TRUE(full);
    EXPECT_EQ(full->url, "https://morvex.app/s/x");
    EXPECT_EQ(full->sourceFingerprint, "f");

    const nlohmann::json refused[] = {
        {{"token", "t"}},
        {{"publishedAt", "p"}},
        {{"token", 5}, {"publishedAt", "p"}},
        {{"token", "t"}, {"publishedAt", "p"}, {"url", "not a url"}},
        {{"token", "t"}, {"publishedAt", "p"}, {"url", 3}},
    };
    for (const auto& value : refused)
        EXPECT_FALSE(WorkspaceJson<WorkspaceWebShare>::decode(value)) << value.dump();

    auto files = WorkspaceJson<std::vector<WorkspacePublishedFile>>::decode(nlohmann::json::parse(
        R"([{"fileID":"6f9619ff-8b86-d011-b42d-00c04fc964ff","title":"Board","token":"t","publishedAt":"p"}])"));
    ASSERT_TRUE(files);
    EXPECT_EQ(files->front(), (WorkspacePublishedFile{kMemberID, "Board", "t", "p"}));
    EXPECT_FALSE(WorkspaceJson<WorkspacePublishedFile>::decode(
        nlohmann::json{{"fileID", "board"}, {"title", "Board"}, {"token", "t"}, {"publishedAt", "p"}}));
    EXPECT_FALSE(WorkspaceJson<WorkspacePublishedFile>::decode(
        nlohmann::json{{"fileID", kMemberID.toString()}, {"token", "t"}, {"publishedAt", "p"}}));
}

} // namespace
} // namespace morvex::test
