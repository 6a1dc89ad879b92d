#include "cloud/account/MorvexCloud.h"
#include "document/DocumentCoding.h"
#include "tests/cloud/account/CloudAccountFixture.h"
#include "tests/cloud/account/CloudServerPeer.h"
#include "tests/support/DocumentFixtures.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

using nlohmann::json;

// The account against the Node stand-in: a real sign-in page sealing with
// WebCrypto, real token rotation, row access decided by the service.
class MorvexCloudE2ETest : public test::CloudAccountFixture {
  protected:
    MorvexCloudE2ETest() : peer(home.root()) {
        using namespace std::chrono;
        wall = duration<double>(system_clock::now().time_since_epoch()).count();
        userID = *Uuid::parse(peer.control("state").at("signInUser").get<std::string>());
    }

    // Signed in with a session the service issued, `lifetime` seconds long.
    std::shared_ptr<MorvexCloud> signedIn(double lifetime = 3600) {
        auto issued = peer.control("session", {{"lifetime", lifetime}});
        secrets.items[{std::string(MorvexCloud::vaultService), peer.origin()}] = issued.dump();
        auto cloud = makeCloud(peer.origin());
        EXPECT_TRUE(prepared(*cloud));
        return cloud;
    }

    template <typename T, typename Start> T expectValue(Start start) {
        auto result = await<T>(start);
        EXPECT_TRUE(result) << (result ? "" : result.error().message);
        return result ? std::move(*result) : T{};
    }

    template <typename T, typename Start> std::string expectFailure(Start start) {
        auto result = await<T>(start);
        EXPECT_FALSE(result);
        return result ? std::string() : result.error().message;
    }

    test::CloudServerPeer peer;
    Uuid userID;
};

TEST_F(MorvexCloudE2ETest, SignsInThroughTheSignInPage) {
    struct Case {
        const char* variant;
        bool signsIn;
    };
    auto cloud = makeCloud(peer.origin());
    for (const auto& c :
         {Case{"", true}, Case{"expiresIn", true}, Case{"wrongSalt", false}, Case{"expired", false}}) {
        SCOPED_TRACE(c.variant);
        std::optional<Result<void>> outcome;
        openedPages.clear();
        cloud->signIn([&](Result<void> result) { outcome = std::move(result); });
        settle([&] { return !openedPages.empty() || outcome; });
        ASSERT_FALSE(outcome.has_value());
        // The browser's part: the page signs in and sends it back.
        auto page = peer.fetch(openedPages.back() + "&variant=" + c.variant);
        ASSERT_EQ(page.status, 200);
        cloud->receive(page.body);
        settle([&] { return outcome.has_value(); });
        EXPECT_EQ(outcome->has_value(), c.signsIn);
        EXPECT_EQ(cloud->user().has_value(), c.signsIn);
        if (c.signsIn) {
            EXPECT_EQ(cloud->user()->id, userID);
            auto stored = secrets.read(std::string(MorvexCloud::vaultService), peer.origin()).value();
            ASSERT_TRUE(stored);
            EXPECT_TRUE(json::parse(*stored).contains("expires_at"));
            EXPECT_FALSE(json::parse(*stored).contains("expires_in"));
        }
    }
}

TEST_F(MorvexCloudE2ETest, CreatesListsFetchesAndSavesWithTheRevisionCheck) {
    auto cloud = signedIn();
    MorvexDocument document;
    document.id = Uuid::random();
    document.title = "Checkout";
    document.items.push_back(test::story("Button", 10, 20));
    document.pages.push_back(CanvasPage::initial());

    auto id = expectValue<Uuid>([&](auto done) { cloud->create("Checkout", document, std::nullopt, done); });
    auto listed = expectValue<std::vector<CloudDocumentSummary>>([&](auto done) { cloud->documents(done); });
    EXPECT_EQ(listed, (std::vector<CloudDocumentSummary>{{id, "Checkout", 0}}));
    auto row = expectValue<CloudDocumentRow>([&](auto done) { cloud->document(id, done); });
    EXPECT_EQ(encodeMorvexDocument(row.snapshot, DocumentLayout::compact).value(),
              encodeMorvexDocument(document, DocumentLayout::compact).value());

    CloudReference reference{id, 0, cloud->origin(), userID};
    const auto requestID = Uuid::random();
    document.title = "Checkout 2";
    EXPECT_EQ(expectValue<std::int64_t>(
                  [&](auto done) { cloud->save(reference, "Checkout 2", document, requestID, done); }),
              1);
    // The same request again (its reply lost) is answered with what it did.
    EXPECT_EQ(expectValue<std::int64_t>(
                  [&](auto done) { cloud->save(reference, "Checkout 2", document, requestID, done); }),
              1);
    EXPECT_EQ(expectFailure<std::int64_t>(
                  [&](auto done) { cloud->save(reference, "Stale", document, Uuid::random(), done); }),
              "Newer version available. Your changes are safe here. Open the cloud version in another tab to "
              "compare, or save a local copy.");
    EXPECT_EQ(reference.revision, 0);

    auto foreign = reference;
    foreign.origin += "/";
    EXPECT_EQ(expectFailure<std::int64_t>(
                  [&](auto done) { cloud->save(foreign, "x", document, Uuid::random(), done); }),
              kCloudFileOwnerMessage);
    EXPECT_EQ(expectFailure<CloudDocumentRow>([&](auto done) { cloud->document(Uuid::random(), done); }),
              kCloudFileUnavailableMessage);
}

TEST_F(MorvexCloudE2ETest, ListsOwnedAndMemberTeamsOnceEachByName) {
    const auto other = Uuid::random().toString();
    const auto zeta = Uuid::random().toString(), alpha = Uuid::random().toString(),
               beta = Uuid::random().toString(), viewer = Uuid::random().toString();
    const auto me = userID.toString();
    peer.control("state",
                 {{"teams", json::array({{{"id", zeta}, {"name", "Zeta"}, {"owner_id", me}},
                                         {{"id", alpha}, {"name", "alpha"}, {"owner_id", other}},
                                         {{"id", beta}, {"name", "Beta"}, {"owner_id", other}},
                                         {{"id", viewer}, {"name", "Aardvark"}, {"owner_id", other}}})},
                  {"members", json::array({{{"team_id", alpha}, {"user_id", me}, {"role", "member"}},
                                           {{"team_id", zeta}, {"user_id", me}, {"role", "owner"}},
                                           {{"team_id", beta}, {"user_id", me}, {"role", "admin"}},
                                           {{"team_id", viewer}, {"user_id", me}, {"role", "viewer"}}})}});
    auto cloud = signedIn();
    auto teams = expectValue<std::vector<CloudTeam>>([&](auto done) { cloud->teams(done); });
    EXPECT_EQ(test::fieldsOf(teams, &CloudTeam::name), (std::vector<std::string>{"Beta", "Zeta", "alpha"}));

    bool signedOut = false;
    cloud->signOut([&] { signedOut = true; });
    settle([&] { return signedOut; });
    EXPECT_EQ(expectFailure<std::vector<CloudTeam>>([&](auto done) { cloud->teams(done); }),
              "Sign in to Morvex.");
}

TEST_F(MorvexCloudE2ETest, RenewsAnExpiringSessionAndSignsOutForGood) {
    auto cloud = signedIn();
    wall += 3600 - 30;
    const auto before = secrets.read(std::string(MorvexCloud::vaultService), peer.origin()).value();
    expectValue<std::vector<CloudDocumentSummary>>([&](auto done) { cloud->documents(done); });
    const auto renewed = secrets.read(std::string(MorvexCloud::vaultService), peer.origin()).value();
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed, before);
    auto token = json::parse(*renewed).at("access_token").get<std::string>();

    bool signedOut = false;
    cloud->signOut([&] { signedOut = true; });
    settle([&] { return signedOut; });
    EXPECT_EQ(secrets.read(std::string(MorvexCloud::vaultService), peer.origin()).value(), std::nullopt);
    // The service forgot the token too.
    auto reply = peer.fetch(peer.origin() + "/auth/v1/user", "GET", {},
                            {{"apikey", "stand-in-anon-key"}, {"Authorization", "Bearer " + token}});
    EXPECT_EQ(reply.status, 401);
}

} // namespace
} // namespace morvex
