/*
 * Tests how a cloud account starts from the keyring and how large an answer it takes. One test
 * closes a gate in front of the stored session, so that the read begun by create stays stuck while
 * prepare waits; opening the gate lets prepare, and after it a document list, go through. The
 * other sends lists through the loopback server at the byte limit and one byte past it.
 */
#include "cloud/account/CloudEncoding.h"
#include "tests/cloud/account/CloudAccountFixture.h"
#include "tests/support/GatedSecretStore.h"

namespace morvex::test {
namespace {

class MorvexCloudKeyringTest : public CloudAccountFixture {};

TEST_F(MorvexCloudKeyringTest, TheStoredSessionIsReadOffTheMainThreadAndRequestsWaitForIt) {
    GatedSecretStore gated;
    gated.put(std::string(MorvexCloud::vaultService), origin(), CloudEncoding::data(session(3600)).value());
    gated.close();
    // The item above is looked up by origin, so the cloud must start on the loopback origin;
    // without this setting it would take the default origin and miss the item.
    EXPECT_TRUE(defaults.set(std::string(kCloudOriginDefaultsKey), origin()));
    auto cloud = MorvexCloud::create({.queue = queue,
                                      .defaults = defaults,
                                      .secrets = gated,
                                      .openBrowser = [](const std::string&) { return false; },
                                      .wallClock = [this] { return wall; }});
    EXPECT_TRUE(cloud->isRestoringSession());

    std::optional<Result<void>> prepared;
    cloud->prepare([&](Result<void> result) { prepared = std::move(result); });
    // The keyring is stuck, yet the main loop goes on and nothing is sent.
    ASSERT_TRUE(runMainContextPollingUntil([&] { return gated.waiting() == 1; }));
    // A job posted to the main queue still runs while the read is held, so the wait is not on the
    // main thread.
    bool ran = false;
    queue.post([&] { ran = true; });
    settle([&] { return ran; });
    EXPECT_FALSE(prepared);
    EXPECT_TRUE(server.requests().empty());

    gated.open();
    settle([&] { return prepared.has_value(); });
    EXPECT_TRUE(*prepared);
    auto listed =
        await<std::vector<CloudDocumentSummary>>([&](auto done) { cloud->documents(std::move(done)); });
    ASSERT_TRUE(listed) << listed.error().message;
    EXPECT_TRUE(cloud->hasSession());
    ASSERT_EQ(requestsTo(kDocumentsPath).size(), 1u);
    EXPECT_EQ(LoopbackHttpServer::headerOf(requestsTo(kDocumentsPath)[0], "Authorization"), "Bearer access");
    // The read begun by create serves both prepare and the list; neither goes back to the keyring.
    EXPECT_EQ(gated.reads(), 1);
}

TEST_F(MorvexCloudKeyringTest, AnswersAreTakenUpToTheReplyLimit) {
    storeSession(session(3600));
    auto cloud = makeCloud();
    ASSERT_TRUE(await<void>([&](MorvexCloud::Done done) { cloud->prepare(done); }));
    // An empty list spaced out to exactly the limit, then one byte more.
    for (std::uint64_t size : {20'000'000ull, 20'000'001ull}) {
        SCOPED_TRACE(size);
        // The brackets take two bytes, so an answer of 20,000,000 bytes needs 19,999,998 spaces
        // between them.
        server.route(kDocumentsPath, {.body = "[" + std::string(size - 2, ' ') + "]"});
        auto listed =
            await<std::vector<CloudDocumentSummary>>([&](auto done) { cloud->documents(std::move(done)); });
        if (size == 20'000'000) {
            ASSERT_TRUE(listed) << listed.error().message;
            EXPECT_TRUE(listed->empty());
            continue;
        }
        ASSERT_FALSE(listed);
        EXPECT_EQ(listed.error().message, "The cloud sent more than Morvex accepts in one answer (20 MB). "
                                          "Nothing was opened or changed, and your work here is kept.");
        EXPECT_TRUE(cloud->hasSession()) << "still signed in";
    }
}

} // namespace
} // namespace morvex::test
