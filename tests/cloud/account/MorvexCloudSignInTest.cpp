/*
 * Exercises the browser sign-in from the opened page to the hand-back address and the ways an
 * attempt can end. A test starts an attempt, takes the state and key from the page's query, seals
 * a session for that key the way the web page would, and passes the result to receive. The answer
 * arrives in a shared outcome, which has to be cleared before another attempt. The checks then
 * compare three separate things: the session in memory, the item in the keyring and the requests
 * the loopback server saw.
 */
#include "cloud/account/CloudURL.h"
#include "cloud/account/MorvexCloud.h"
#include "tests/cloud/account/CloudAccountFixture.h"
#include "tests/cloud/account/CloudPeer.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

using nlohmann::json;
using test::kUserPath;
using test::LoopbackHttpServer;
using test::RefusingLoopbackPort;

const std::string kExpired = "Sign-in expired. Please try again.";

// Holds one attempt at a time: start fills state and key from the newest page, callback builds an
// address from them, and finish delivers it and waits for the answer.
class MorvexCloudSignInTest : public test::CloudAccountFixture {
  protected:
    // Starts a sign-in and waits until the browser was asked for the page.
    void start(MorvexCloud& cloud) {
        cloud.signIn([this](Result<void> result) { outcome = std::move(result); });
        // An early outcome also ends the wait, so a sign-in that fails before the browser is
        // caught by the assertion below. Tests that expect such a failure call signIn themselves.
        settle([&] { return !openedPages.empty() || outcome; });
        ASSERT_FALSE(outcome.has_value());
        auto parts = cloudurl::split(openedPages.back()).value();
        auto items = cloudurl::queryItems(parts.query.value()).value();
        // Whatever is not named state lands in key, so this relies on the page's query holding
        // just these two parameters.
        for (const auto& [name, value] : items)
            (name == "state" ? state : key) = value.value();
    }

    // The expiry is absolute and counted from the fixture's wall clock, so a lifetime of 0 gives a
    // session that has already run out.
    std::string sessionJson(double lifetime, const std::string& access = "at") const {
        return json{{"access_token", access}, {"refresh_token", "rt"}, {"expires_at", wall + lifetime}}
            .dump();
    }

    // An empty forState means the state of the current attempt, so this helper cannot build an
    // address with an empty state.
    std::string callback(const std::string& payload, const std::string& forState = {}) const {
        return "morvex-auth://complete#state=" + (forState.empty() ? state : forState) +
               "&payload=" + payload;
    }

    Result<void> finish(const std::shared_ptr<MorvexCloud>& cloud, const std::string& url) {
        cloud->receive(url);
        settle([&] { return outcome.has_value(); });
        // If the wait gives up without an answer, the caller gets an ordinary failure instead of
        // reading an empty optional.
        return outcome.value_or(fail("never finished"));
    }

    // Empty until the attempt has answered. It must be reset between attempts, because start
    // asserts that it is empty and finish would return the old answer.
    std::optional<Result<void>> outcome;
    std::string state;
    std::string key;
};

TEST_F(MorvexCloudSignInTest, OpensThePageWithAFreshStateAndKey) {
    auto cloud = makeCloud();
    int changes = 0;
    auto subscription = cloud->observeAuthenticating([&] { ++changes; });
    start(*cloud);
    EXPECT_TRUE(cloud->isAuthenticating());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(openedPages.back().starts_with(origin() + "/auth/desktop?state=" + state + "&key="));
    EXPECT_EQ(cloud->browserURL(), openedPages.back());
    // Unpadded base64url carries 6 bits a character: 32 bytes are 256 bits and need 43 characters,
    // 65 bytes are 520 bits and need 87.
    EXPECT_EQ(state.size(), 43u);
    EXPECT_EQ(key.size(), 87u);
    EXPECT_EQ(base64urlDecode(key)->front(), '\x04');

    // The second call is refused through its own callback and leaves the first attempt open, as
    // the reopening below shows.
    auto again = await<void>([&](MorvexCloud::Done done) { cloud->signIn(done); });
    EXPECT_EQ(again.error().message, "Sign-in is already open.");

    // Reopening shows the same address again. A new state or key would make a hand-back from the
    // first page useless.
    cloud->reopenSignIn();
    ASSERT_EQ(openedPages.size(), 2u);
    EXPECT_EQ(openedPages[1], openedPages[0]);
}

TEST_F(MorvexCloudSignInTest, AMatchingHandBackStoresTheSessionAndPublishesTheUser) {
    storeSession(session(3600, "old"), origin() + "/");
    auto cloud = makeCloud();
    start(*cloud);
    // The payload is bound to both the key and the state of this attempt; sealing it with another
    // state makes it fail to open, as a later test shows.
    auto payload = test::sealWithPeer(key, state, sessionJson(3600));
    ASSERT_TRUE(finish(cloud, callback(payload)));

    EXPECT_EQ(activations, 1);
    ASSERT_TRUE(cloud->user());
    EXPECT_EQ(cloud->user()->id, test::kUserID);
    EXPECT_FALSE(cloud->isAuthenticating());
    EXPECT_EQ(cloud->browserURL(), std::nullopt);
    EXPECT_EQ(storedSession(), CloudEncoding::data(CloudSession{"at", "rt", wall + 3600}).value());
    // Another spelling of the origin keeps its own item.
    EXPECT_EQ(storedSession(origin() + "/"), CloudEncoding::data(session(3600, "old")).value());
    EXPECT_EQ(LoopbackHttpServer::headerOf(requestsTo(kUserPath).back(), "Authorization"), "Bearer at");

    // A second callback with the same state finds no attempt.
    auto users = requestsTo(kUserPath).size();
    cloud->receive(callback(payload));
    // There is no answer to wait for, so the test runs what is queued and then compares the
    // request count.
    queue.runPending();
    EXPECT_EQ(requestsTo(kUserPath).size(), users);
}

TEST_F(MorvexCloudSignInTest, CallbacksThatDoNotMatchLeaveTheAttemptWaiting) {
    auto cloud = makeCloud();
    start(*cloud);
    auto payload = test::sealWithPeer(key, state, sessionJson(3600));
    // Only the form built by callback counts: the state must stand in the fragment, under the
    // exact scheme and host, with no path. The altered state keeps its length, so a check of the
    // length alone would let it through.
    const std::string ignored[] = {
        "morvex-auth://complete?state=" + state + "&payload=" + payload,
        "morvex-auth://complete/#state=" + state + "&payload=" + payload,
        "morvex-auth://done#state=" + state + "&payload=" + payload,
        "morvex-authx://complete#state=" + state + "&payload=" + payload,
        callback(payload, state.substr(1) + "A"),
        "morvex-auth://complete#payload=" + payload,
        "morvex-auth://complete#state&payload=" + payload,
        "morvex-auth://complete#",
        "morvex-auth://complete",
        "https://morvex.app/#state=" + state,
    };
    for (const auto& url : ignored) {
        SCOPED_TRACE(url);
        cloud->receive(url);
        queue.runPending();
        EXPECT_TRUE(cloud->isAuthenticating());
        EXPECT_FALSE(outcome.has_value());
    }
    EXPECT_EQ(activations, 0);
    EXPECT_TRUE(requestsTo(kUserPath).empty());
    // The same payload still completes the sign-in, so the ignored addresses used up neither the
    // attempt nor its key.
    EXPECT_TRUE(finish(cloud, callback(payload)));
}

TEST_F(MorvexCloudSignInTest, HandBacksThatFailLeaveTheAccountSignedOut) {
    struct Case {
        const char* name;
        // A function rather than a finished address, because state and key are new in each round
        // and known only after start.
        std::function<std::string(const std::string& key, const std::string& state)> url;
        std::optional<std::string> message; // none: the cryptographic library's own failure
    };
    const Case cases[] = {
        {"15 bytes of data",
         [&](auto& k, auto& s) {
             return callback(test::sealWithPeer(k, s, sessionJson(3600), "shortData"), s);
         },
         "Invalid sign-in response."},
        {"sealed with another state",
         [&](auto& k, auto& s) {
             return callback(test::sealWithPeer(k, s, sessionJson(3600), "wrongAad"), s);
         },
         std::nullopt},
        {"no payload", [&](auto&, auto& s) { return "morvex-auth://complete#state=" + s; }, kExpired},
        {"payload without value",
         [&](auto&, auto& s) { return "morvex-auth://complete#state=" + s + "&payload"; }, kExpired},
        {"expired session",
         [&](auto& k, auto& s) { return callback(test::sealWithPeer(k, s, sessionJson(0)), s); }, kExpired},
        {"empty access token",
         [&](auto& k, auto& s) { return callback(test::sealWithPeer(k, s, sessionJson(3600, "")), s); },
         kExpired},
    };
    // The cloud starts with this session, yet after a failed hand-back it holds none in memory,
    // while the keyring item stays as it was.
    storeSession(session(3600, "before"));
    auto cloud = makeCloud();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outcome.reset();
        start(*cloud);
        auto result = finish(cloud, c.url(key, state));
        ASSERT_FALSE(result);
        if (c.message) {
            EXPECT_EQ(result.error().message, *c.message);
        } else {
            // The library's wording is not pinned down; the error code alone tells this failure
            // from the account's own messages.
            EXPECT_EQ(result.error().code, "crypto");
        }
        EXPECT_FALSE(cloud->isAuthenticating());
        EXPECT_FALSE(cloud->hasSession());
        EXPECT_EQ(cloud->user(), std::nullopt);
        // The stored session waits for the next start.
        EXPECT_EQ(storedSession(), CloudEncoding::data(session(3600, "before")).value());
    }
    EXPECT_TRUE(requestsTo(kUserPath).empty());
}

TEST_F(MorvexCloudSignInTest, TheAttemptEndsByTimeCancelOrARefusingBrowser) {
    auto cloud = makeCloud();

    start(*cloud);
    // The limit is 600 seconds from the start. Reopening the page at 599 does not extend it, so
    // one more second ends the attempt.
    queue.advance(std::chrono::seconds(599));
    EXPECT_FALSE(outcome.has_value());
    cloud->reopenSignIn();
    queue.advance(std::chrono::seconds(1));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->error().message, kExpired);
    EXPECT_FALSE(cloud->isAuthenticating());
    // This hand-back has the right key and state and comes too late: with the attempt gone, no
    // user is requested.
    auto late = callback(test::sealWithPeer(key, state, sessionJson(3600)));
    cloud->receive(late);
    queue.runPending();
    EXPECT_TRUE(requestsTo(kUserPath).empty());

    outcome.reset();
    start(*cloud);
    // Cancelling answers at once, before the loop runs again, so the outcome is checked without a
    // wait.
    cloud->cancelSignIn();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(isCancellation(outcome->error()));
    cloud->cancelSignIn();

    outcome.reset();
    browserAccepts = false;
    // The start helper does not fit here, since it asserts that the attempt is still open once the
    // browser was asked.
    cloud->signIn([this](Result<void> result) { outcome = std::move(result); });
    settle([&] { return outcome.has_value(); });
    EXPECT_EQ(outcome->error().message, "Couldn’t open your browser.");
    EXPECT_EQ(cloud->browserURL(), std::nullopt);
    // Its timer went with it.
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(MorvexCloudSignInTest, ASignOutWhileTheUserLoadsStoresNothing) {
    auto cloud = makeCloud();
    start(*cloud);
    cloud->receive(callback(test::sealWithPeer(key, state, sessionJson(3600))));
    // Runs only what is queued now. Waiting for the outcome instead would let the user load
    // finish, and the sign-out would come after the sign-in had completed.
    queue.runPending();
    ASSERT_TRUE(cloud->hasSession()) << "the hand-back is loading the user";
    bool signedOut = false;
    cloud->signOut([&] { signedOut = true; });
    settle([&] { return outcome.has_value() && signedOut; });
    ASSERT_FALSE(*outcome);
    EXPECT_TRUE(isCancellation(outcome->error()));
    EXPECT_FALSE(cloud->hasSession());
    EXPECT_EQ(cloud->user(), std::nullopt);
    EXPECT_EQ(storedSession(), std::nullopt);
}

TEST_F(MorvexCloudSignInTest, CancellingAHandBackPutsThePreviousSessionBack) {
    // The user request never gets its answer, which holds the hand-back in the middle of its load
    // until the cancel.
    server.route(kUserPath, {.hang = true});
    auto cloud = makeCloud();
    start(*cloud);
    cloud->receive(callback(test::sealWithPeer(key, state, sessionJson(3600))));
    settle([&] { return !requestsTo(kUserPath).empty(); });
    cloud->cancelSignIn();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(isCancellation(outcome->error()));
    EXPECT_FALSE(cloud->isAuthenticating());
    // No session existed before this attempt, so going back means having none. The new one was not
    // stored either, because the user had not loaded yet.
    EXPECT_FALSE(cloud->hasSession());
    EXPECT_EQ(storedSession(), std::nullopt);
}

TEST_F(MorvexCloudSignInTest, AConfigurationFailureEndsTheSignInBeforeTheBrowser) {
    server.route(test::kConfigPath, {.status = 404});
    storeSession(session(3600));
    auto cloud = makeCloud();
    cloud->signIn([this](Result<void> result) { outcome = std::move(result); });
    cloud->cancelSignIn(); // no attempt yet: nothing to cancel
    settle([&] { return outcome.has_value(); });
    EXPECT_EQ(outcome->error().message, "Desktop sign-in isn’t available at this address yet.");
    EXPECT_TRUE(openedPages.empty());
    EXPECT_FALSE(cloud->isAuthenticating());
    // Failing before the browser already costs the session in memory, while the stored item is
    // kept.
    EXPECT_FALSE(cloud->hasSession());
    EXPECT_TRUE(storedSession().has_value());
}

} // namespace
} // namespace morvex
