/*
 * Covers the signed-in life of a cloud account: choosing an origin, fetching its configuration,
 * loading the user, sending requests, renewing tokens and signing out. Most tests store a session
 * first and create the cloud afterwards, because the session is read at the start or on a change
 * of origin. Prepare then fetches the configuration and the user, and requests go out only once
 * configuration and session are both there. A movable wall clock decides when a session is due for
 * renewal, and the loopback server's request log shows what was sent.
 */
#include "cloud/account/MorvexCloud.h"

#include "tests/cloud/account/CloudAccountFixture.h"
#include "tests/support/DocumentFixtures.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

using nlohmann::json;
using test::kDocumentsPath;
using test::kLogoutPath;
using test::kTokenPath;
using test::kUserPath;
using test::LoopbackHttpServer;
using test::RefusingLoopbackPort;

const std::string kSignInNeeded = "Sign in to Morvex.";
const std::string kSessionExpired = "Session expired. Sign in again.";

class MorvexCloudTest : public test::CloudAccountFixture {
  protected:
    Result<std::vector<CloudDocumentSummary>> listDocuments(MorvexCloud& cloud) {
        return await<std::vector<CloudDocumentSummary>>([&](auto done) { cloud.documents(done); });
    }

    // A signed-in account, configuration and user loaded, whose session then
    // has `lifetime` seconds left.
    std::shared_ptr<MorvexCloud> signedInCloud(double lifetime = 3600) {
        // The session is stored before the cloud is made and prepared while it has its full hour,
        // so that no renewal happens during the setup.
        storeSession(session(3600));
        auto cloud = makeCloud();
        EXPECT_TRUE(prepared(*cloud));
        // Moves the clock instead of the session: a lifetime of 10 puts it 3590 seconds ahead, and
        // -5 puts it 3605 ahead, five seconds past the expiry. The change adds up over several
        // calls, which is harmless because each call stores a session dated from the current
        // clock.
        wall += 3600 - lifetime;
        return cloud;
    }
};

TEST_F(MorvexCloudTest, StartsOnTheStoredOriginOnlyWhenTheRuleAcceptsIt) {
    struct Case {
        std::optional<std::string> stored;
        std::string origin;
    };
    const std::string fallback(defaultCloudOrigin());
    // Plain http passes for localhost only, and a path, a query or a leading space refuses the
    // setting. An accepted spelling is kept as it is, final slash included.
    const Case cases[] = {
        {std::nullopt, fallback},
        {"http://localhost:3000/", "http://localhost:3000/"},
        {"https://staging.morvex.app", "https://staging.morvex.app"},
        {" https://staging.morvex.app", fallback},
        {"http://staging.morvex.app", fallback},
        {"https://staging.morvex.app/app", fallback},
        {"https://staging.morvex.app?preview=1", fallback},
        {"not a url", fallback},
    };
    // The default must pass the same rule as a stored setting, or the cloud could start on an
    // origin that the rule refuses.
    ASSERT_TRUE(CloudEncoding::validOrigin(fallback));
    // The rounds share one settings store, so each begins by removing the setting and no case sees
    // the one before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)"));
        (void)defaults.remove(std::string(kCloudOriginDefaultsKey));
        auto cloud = makeCloud(c.stored);
        EXPECT_EQ(cloud->origin(), c.origin);
        // A refused setting is left as it was.
        EXPECT_EQ(defaults.string(std::string(kCloudOriginDefaultsKey)), c.stored);
    }
}

TEST_F(MorvexCloudTest, StartsWithTheStoredSessionOfItsOriginOnly) {
    // The keyring item is found by the exact origin text, so one stored under the spelling with a
    // final slash does not count.
    storeSession(session(3600), origin() + "/");
    EXPECT_FALSE(makeCloud()->hasSession());
    // An item that cannot be decoded means no session; it does not stop the cloud from being made.
    secrets.items[{std::string(MorvexCloud::vaultService), origin()}] = "not a session";
    EXPECT_FALSE(makeCloud()->hasSession());
    storeSession(session(3600));
    auto cloud = makeCloud();
    EXPECT_TRUE(cloud->hasSession());
    // The start restores tokens only. The user comes from the service and stays unknown until
    // prepare.
    EXPECT_EQ(cloud->user(), std::nullopt);
}

TEST_F(MorvexCloudTest, SetOriginChecksTheAddressFirstAndSkipsTheSameOrigin) {
    auto cloud = makeCloud();
    const std::string badAddress = "Use an HTTPS address or a localhost development server.";
    for (const char* text : {"ftp://morvex.app", "http://morvex.app", "https://morvex.app/x", ""}) {
        SCOPED_TRACE(text);
        auto result = cloud->setOrigin(text);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, badAddress);
    }

    storeSession(session(3600));
    // Surrounding blanks and the final slash are ignored when the address is compared with the
    // current origin, and the old spelling stays. The session was stored after the cloud was made,
    // so finding it now would mean a reload.
    EXPECT_TRUE(cloud->setOrigin("  " + origin() + "/\n"));
    EXPECT_EQ(cloud->origin(), origin());
    EXPECT_FALSE(cloud->hasSession()) << "the same origin must not reload its session";
    EXPECT_EQ(defaults.string(std::string(kCloudOriginDefaultsKey)), origin());

    // Another origin brings its own stored session and writes the setting;
    // the user waits for the next prepare.
    const std::string other = "https://staging.morvex.app/";
    storeSession(session(3600), other);
    ASSERT_TRUE(cloud->setOrigin(other));
    EXPECT_EQ(cloud->origin(), other);
    EXPECT_EQ(defaults.string(std::string(kCloudOriginDefaultsKey)), other);
    EXPECT_TRUE(cloud->isRestoringSession()) << "read off the main thread";
    settle([&] { return !cloud->isRestoringSession(); });
    EXPECT_TRUE(cloud->hasSession());
    EXPECT_EQ(cloud->user(), std::nullopt);

    // During a sign-in a bad address still reports the address.
    ASSERT_TRUE(cloud->setOrigin(origin()));
    cloud->signIn([](Result<void>) {});
    EXPECT_EQ(cloud->setOrigin("gopher://x").error().message, badAddress);
    // This address is valid, so here the open sign-in is what refuses the change. The address is
    // checked first and the sign-in second.
    EXPECT_EQ(cloud->setOrigin(other).error().message, "Finish or cancel sign-in first.");
    cloud->cancelSignIn();
}

TEST_F(MorvexCloudTest, PrepareRefusesOriginsWithoutAUsableConfiguration) {
    struct Case {
        const char* name;
        LoopbackHttpServer::Reply reply;
        std::string message;
    };
    const std::string unavailable = "Desktop sign-in isn’t available at this address yet.";
    const std::string invalid = "Invalid cloud configuration.";
    // A failing status decides before the body is read: the 500 reply carries a configuration that
    // would otherwise do. With a good status, the address must be https here and have no path, and
    // the key must not be empty.
    const Case cases[] = {
        {"no content", {.status = 204}, unavailable},
        {"not found", {.status = 404}, unavailable},
        {"server error",
         {.status = 500, .body = R"({"supabaseURL":"https://x.supabase.co","anonKey":"k"})"},
         unavailable},
        {"plain http elsewhere",
         {.body = R"({"supabaseURL":"http://x.supabase.co","anonKey":"k"})"},
         invalid},
        {"address with a path",
         {.body = R"({"supabaseURL":"https://x.supabase.co/v1","anonKey":"k"})"},
         invalid},
        {"empty key", {.body = R"({"supabaseURL":"https://x.supabase.co","anonKey":""})"}, invalid},
    };
    // One cloud serves the whole table, so a failed configuration that was kept would show as a
    // missing request in the count at the end.
    auto cloud = makeCloud();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route(test::kConfigPath, c.reply);
        auto result = prepared(*cloud);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, c.message);
    }
    // The missing address is only expected to fail; its message is not pinned down.
    server.route(test::kConfigPath, {.body = R"({"anonKey":"k"})"});
    EXPECT_FALSE(prepared(*cloud));
    // Nothing failed was kept: each attempt fetched again.
    EXPECT_EQ(requestsTo(test::kConfigPath).size(), std::size(cases) + 1);
}

TEST_F(MorvexCloudTest, AConfigurationFetchedForAnOriginLeftMeanwhileIsDropped) {
    const std::string other = "http://localhost:9";
    storeSession(session(3600), other);
    auto cloud = makeCloud();
    std::optional<Result<void>> fetched;
    cloud->prepare([&](Result<void> result) { fetched = std::move(result); });
    // The origin changes while the fetch is still under way, before the loop has run, so the
    // answer arrives for an origin that is no longer current. Prepare then reports a cancellation
    // instead of taking that configuration over.
    ASSERT_TRUE(cloud->setOrigin(other));
    settle([&] { return fetched.has_value(); });
    ASSERT_FALSE(*fetched);
    EXPECT_TRUE(isCancellation(fetched->error()));
    // The other origin's session never reaches this origin's service.
    auto listed = listDocuments(*cloud);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().message, kSignInNeeded);
    EXPECT_TRUE(requestsTo(kDocumentsPath).empty());
    EXPECT_TRUE(requestsTo(kUserPath).empty());
}

TEST_F(MorvexCloudTest, PrepareLoadsTheUserOnceAndThenSendsNothing) {
    storeSession(session(3600));
    auto cloud = makeCloud();
    int userChanges = 0;
    auto subscription = cloud->observeUser([&] { ++userChanges; });
    ASSERT_TRUE(prepared(*cloud));
    ASSERT_TRUE(cloud->user());
    EXPECT_EQ(cloud->user()->id, test::kUserID);
    EXPECT_EQ(cloud->user()->email, "ada@example.com");
    EXPECT_EQ(userChanges, 1);

    auto before = server.requests().size();
    ASSERT_TRUE(prepared(*cloud));
    // Configuration and user are both kept after the first prepare, so the second succeeds without
    // a single request.
    EXPECT_EQ(server.requests().size(), before);
}

TEST_F(MorvexCloudTest, RequestsCarryTheKeysAndMapEveryFailedStatus) {
    auto cloud = signedInCloud();
    ASSERT_TRUE(listDocuments(*cloud));
    auto sent = requestsTo(kDocumentsPath).back();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.body, "");
    EXPECT_EQ(LoopbackHttpServer::headerOf(sent, "apikey"), "anon");
    EXPECT_EQ(LoopbackHttpServer::headerOf(sent, "Authorization"), "Bearer access");
    EXPECT_EQ(LoopbackHttpServer::headerOf(sent, "Content-Type"), "application/json");

    const std::string newer =
        "Newer version available. Your changes are safe here. Open the cloud version in "
        "another tab to compare, or save a local copy.";
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::optional<std::string> message; // none: the decoder's own error
    };
    // The service's text code is looked at before the status: "40001" gives the newer-version
    // message even with a 401, which otherwise means an expired session. The same code as a number
    // is not recognised and falls to the general message. That message names the status alone and
    // leaves out the service's own text.
    const Case cases[] = {
        {"conflict", 409, R"({"code":"40001","message":"stale"})", newer},
        {"conflict code beats 401", 401, R"({"code":"40001"})", newer},
        {"numeric code", 409, R"({"code":40001})",
         "Cloud request failed (409). Check your access and database setup."},
        {"401 without JSON", 401, "Unauthorized", kSessionExpired},
        {"HTML error page", 500, "<html>boom</html>",
         "Cloud request failed (500). Check your access and database setup."},
        {"service text never shown", 403, R"({"message":"row-level security secret"})",
         "Cloud request failed (403). Check your access and database setup."},
        {"empty list reply", 200, "", std::nullopt},
        {"object for a list", 200, "{}", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route(kDocumentsPath, {.status = c.status, .body = c.body});
        auto result = listDocuments(*cloud);
        ASSERT_FALSE(result);
        if (c.message) {
            EXPECT_EQ(result.error().message, *c.message);
        } else {
            // A 200 with an unusable body is not a cloud error, so it carries some other code than
            // the one used for the account's own messages.
            EXPECT_NE(result.error().code, kCloudErrorCode);
        }
    }
    // No failure signs the user out or is retried.
    EXPECT_TRUE(cloud->hasSession());
    // Eight failures and the first good list make nine requests. A 401 in particular starts no
    // renewal followed by a second try.
    EXPECT_EQ(requestsTo(kDocumentsPath).size(), std::size(cases) + 1);
}

TEST_F(MorvexCloudTest, CreateAndSaveSendTheirBodiesAndCheckOwnershipFirst) {
    const char* createPath = "/rest/v1/rpc/desktop_create_document";
    const char* savePath = "/rest/v1/rpc/desktop_save_document";
    const Uuid created = Uuid::random();
    // The reply is a JSON string, so the id needs its own quotes.
    server.route(createPath, {.body = "\"" + created.toString() + "\""});
    server.route(savePath, {.body = "8"});
    auto cloud = signedInCloud();
    MorvexDocument document;
    document.title = "Home";
    document.pages.push_back(CanvasPage::initial());

    auto id = await<Uuid>([&](auto done) { cloud->create("Home", document, std::nullopt, done); });
    EXPECT_EQ(id, created);
    auto sent = requestsTo(createPath).back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.body, createDocumentBody("Home", document, std::nullopt).value());
    EXPECT_EQ(LoopbackHttpServer::headerOf(sent, "Content-Type"), "application/json");

    // The reference stands at revision 7, and the bare number 8 in the server's reply is what save
    // hands back.
    CloudReference reference{created, 7, origin(), test::kUserID};
    const Uuid request = Uuid::random();
    EXPECT_EQ(
        await<std::int64_t>([&](auto done) { cloud->save(reference, "Home", document, request, done); }), 8);
    EXPECT_EQ(requestsTo(savePath).back().body,
              saveDocumentBody(reference, "Home", document, request).value());

    struct Case {
        const char* name;
        CloudReference reference;
    };
    // Origin and user must both equal those of the account. The origin is compared as text, so a
    // final slash is enough for a refusal, and nothing is sent.
    const Case refused[] = {
        {"origin with a final slash", {created, 7, origin() + "/", test::kUserID}},
        {"another user", {created, 7, origin(), Uuid::random()}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        auto result = await<std::int64_t>(
            [&](auto done) { cloud->save(c.reference, "Home", document, request, done); });
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, kCloudFileOwnerMessage);
    }
    // Here the request does go out, and the failure lies in reading the reply.
    server.route(createPath, {.body = "\"not-a-uuid\""});
    EXPECT_FALSE(await<Uuid>([&](auto done) { cloud->create("Home", document, std::nullopt, done); }));
    // JSON has no way to write NaN, so this document fails while its body is being built, before
    // any request.
    document.items.push_back(test::story("Hero", test::kNaN));
    auto unwritable = await<Uuid>([&](auto done) { cloud->create("Home", document, std::nullopt, done); });
    EXPECT_FALSE(unwritable);
    // The first create and the one with the unreadable reply reached the server, the NaN document
    // did not. Of the three saves only the first was sent.
    EXPECT_EQ(requestsTo(createPath).size(), 2u);
    EXPECT_EQ(requestsTo(savePath).size(), 1u);
}

TEST_F(MorvexCloudTest, NothingLeavesWithoutConfigurationAndSession) {
    auto cloud = makeCloud();
    auto before = listDocuments(*cloud);
    ASSERT_FALSE(before);
    EXPECT_EQ(before.error().message, kSignInNeeded);
    // Prepare succeeds without a session, so from here on the session alone is missing. The
    // message is the same as before.
    ASSERT_TRUE(prepared(*cloud));
    auto after = listDocuments(*cloud);
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().message, kSignInNeeded);
    EXPECT_TRUE(requestsTo(kDocumentsPath).empty());
}

TEST_F(MorvexCloudTest, RenewsOnceForEveryRequestThatNeedsIt) {
    server.route(kTokenPath,
                 {.body = R"({"access_token":"renewed","refresh_token":"r2","expires_in":3600})"});
    struct Case {
        double lifetime;
        bool renews;
    };
    // The border is 60 seconds: exactly 60 left still uses the old token, 59.9 renews, and so does
    // a session that ran out five seconds ago.
    for (const auto& c : {Case{60, false}, Case{59.9, true}, Case{-5, true}}) {
        SCOPED_TRACE(c.lifetime);
        auto cloud = signedInCloud(c.lifetime);
        // The server's log runs on over the rounds, so each round counts from where the last one
        // ended.
        auto tokensBefore = requestsTo(kTokenPath).size();
        auto documentsBefore = requestsTo(kDocumentsPath).size();
        std::optional<Result<std::vector<CloudDocumentSummary>>> first, second;
        // Both requests are made before the loop runs, so the second finds the renewal already
        // needed and shares it. Two separate renewals would show as two token requests.
        cloud->documents([&](auto result) { first = std::move(result); });
        cloud->documents([&](auto result) { second = std::move(result); });
        settle([&] { return first && second; });
        ASSERT_TRUE(*first);
        ASSERT_TRUE(*second);
        EXPECT_EQ(requestsTo(kTokenPath).size() - tokensBefore, c.renews ? 1u : 0u);
        auto sent = requestsTo(kDocumentsPath);
        ASSERT_EQ(sent.size() - documentsBefore, 2u);
        for (auto it = sent.begin() + static_cast<long>(documentsBefore); it != sent.end(); ++it)
            EXPECT_EQ(LoopbackHttpServer::headerOf(*it, "Authorization"),
                      c.renews ? "Bearer renewed" : "Bearer access");
        if (c.renews) {
            auto token = requestsTo(kTokenPath).back();
            // The renewal sends the old refresh token and the service key but no bearer token.
            EXPECT_EQ(token.body, R"({"refresh_token":"refresh"})");
            EXPECT_EQ(LoopbackHttpServer::headerOf(token, "Authorization"), "");
            EXPECT_EQ(LoopbackHttpServer::headerOf(token, "apikey"), "anon");
            // The reply gives a duration, and the stored session holds a moment: 3600 seconds are
            // added to the wall clock. The new refresh token replaces the old one as well.
            EXPECT_EQ(storedSession(),
                      CloudEncoding::data(CloudSession{"renewed", "r2", wall + 3600}).value());
        }
    }
}

TEST_F(MorvexCloudTest, AFailedRenewalFailsEveryWaiterAndKeepsTheOldTokens) {
    server.route(kTokenPath, {.status = 400, .body = R"({"error":"invalid_grant"})"});
    auto cloud = signedInCloud(10);
    const auto stored = storedSession();
    std::optional<Result<std::vector<CloudDocumentSummary>>> first, second;
    cloud->documents([&](auto result) { first = std::move(result); });
    cloud->documents([&](auto result) { second = std::move(result); });
    settle([&] { return first && second; });
    // Both callers get the same message, although only one token request was made for them.
    for (const auto* result : {&*first, &*second}) {
        ASSERT_FALSE(*result);
        EXPECT_EQ(result->error().message, kSessionExpired);
    }
    EXPECT_EQ(requestsTo(kTokenPath).size(), 1u);
    EXPECT_TRUE(requestsTo(kDocumentsPath).empty());
    EXPECT_EQ(storedSession(), stored);
    EXPECT_TRUE(cloud->hasSession());

    // The next request tries a renewal of its own.
    EXPECT_FALSE(listDocuments(*cloud));
    // The failure is not remembered, so this list sends a second token request instead of failing
    // from the first one's result.
    EXPECT_EQ(requestsTo(kTokenPath).size(), 2u);
}

TEST_F(MorvexCloudTest, ASignOutDuringARenewalKeepsTheRenewedTokensOut) {
    server.route(kTokenPath,
                 {.body = R"({"access_token":"renewed","refresh_token":"r2","expires_in":3600})"});
    auto cloud = signedInCloud(10);
    std::optional<Result<std::vector<CloudDocumentSummary>>> listed;
    bool signedOut = false;
    cloud->documents([&](auto result) { listed = std::move(result); });
    // The sign-out comes while the renewal is still on its way. Its answer must not bring the
    // session back, neither in memory nor in the keyring, and the waiting list ends as a
    // cancellation.
    cloud->signOut([&] { signedOut = true; });
    settle([&] { return listed && signedOut; });
    ASSERT_FALSE(*listed);
    EXPECT_TRUE(isCancellation(listed->error()));
    EXPECT_FALSE(cloud->hasSession());
    EXPECT_EQ(cloud->user(), std::nullopt);
    EXPECT_EQ(storedSession(), std::nullopt);
    EXPECT_TRUE(requestsTo(kDocumentsPath).empty());
}

TEST_F(MorvexCloudTest, SignOutAlwaysEndsSignedOut) {
    // With a session: the service is told, then everything is forgotten.
    auto cloud = signedInCloud();
    ASSERT_TRUE(cloud->user());
    bool done = false;
    cloud->signOut([&] { done = true; });
    settle([&] { return done; });
    ASSERT_EQ(requestsTo(kLogoutPath).size(), 1u);
    EXPECT_EQ(requestsTo(kLogoutPath).back().method, "POST");
    EXPECT_EQ(requestsTo(kLogoutPath).back().body, "");
    EXPECT_EQ(cloud->user(), std::nullopt);
    EXPECT_FALSE(cloud->hasSession());
    EXPECT_EQ(storedSession(), std::nullopt);

    // Without one: nothing is sent, an undecodable item still goes.
    secrets.items[{std::string(MorvexCloud::vaultService), origin()}] = "garbage";
    // The flag goes back to false before each sign-out; left at true, it would end the next wait
    // before the sign-out had finished.
    done = false;
    cloud->signOut([&] { done = true; });
    settle([&] { return done; });
    // The count is still the one from the first sign-out. Removing the item does not depend on
    // being able to decode it.
    EXPECT_EQ(requestsTo(kLogoutPath).size(), 1u);
    EXPECT_EQ(storedSession(), std::nullopt);

    // Offline: the service cannot be told, the sign-out holds.
    RefusingLoopbackPort refusing;
    // The configuration still comes from the loopback server but names a port that refuses
    // connections, so only calls to the service fail.
    routeConfiguration("http://127.0.0.1:" + std::to_string(refusing.port()));
    storeSession(session(3600));
    auto offline = makeCloud();
    EXPECT_FALSE(prepared(*offline)) << "the user cannot load offline";
    done = false;
    offline->signOut([&] { done = true; });
    // The callback runs even though the logout call cannot be delivered, so a caller may wait for
    // it while offline.
    settle([&] { return done; });
    EXPECT_FALSE(offline->hasSession());
    EXPECT_EQ(storedSession(), std::nullopt);
}

TEST_F(MorvexCloudTest, AServiceAddressEndingInASlashGetsOneSlashBeforeEveryPath) {
    routeConfiguration(origin() + "/");
    server.route(kTokenPath,
                 {.body = R"({"access_token":"renewed","refresh_token":"r2","expires_in":3600})"});
    // Five seconds left force a renewal, so that token, document and user paths are each joined to
    // the address once. Joined without care, the address's final slash and the path's first one
    // would stand side by side.
    auto cloud = signedInCloud(5);
    ASSERT_TRUE(listDocuments(*cloud));
    EXPECT_EQ(requestsTo(kTokenPath).size(), 1u);
    EXPECT_EQ(requestsTo(kDocumentsPath).size(), 1u);
    EXPECT_EQ(requestsTo(kUserPath).size(), 1u);
}

TEST_F(MorvexCloudTest, VaultFailuresKeepTheSessionOutOfPlainStorage) {
    server.route(kTokenPath,
                 {.body = R"({"access_token":"renewed","refresh_token":"r2","expires_in":3600})"});
    auto cloud = signedInCloud(5);
    // The keyring fails only now, after the session was read. What fails is storing the renewed
    // tokens, and the list is then not sent with tokens that could not be kept.
    secrets.failing = true;
    auto result = listDocuments(*cloud);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Couldn’t store your sign-in in the keyring.");
    EXPECT_TRUE(requestsTo(kDocumentsPath).empty());
}

} // namespace
} // namespace morvex
