/*
 * Runs the index fetcher against a loopback HTTP server and checks what each answer turns into:
 * the index bytes, a workspace error or an unchanged transport error. Results arrive through
 * callbacks on the main loop, so the tests start a request and then run that loop until the
 * callback has filled a local. Later tests build on the plain fetch: waiting until the design page
 * harness is served from the right folder, and reading an index into a catalog only when its bytes
 * are new.
 */
#include "storybook/StoryIndexFetcher.h"

#include "document/DesignPageSupport.h"
#include "platform/GLibMainQueue.h"
#include "platform/Sha256.h"
#include "storybook/ComponentFreshness.h"
#include "storybook/WorkspaceError.h"
#include "tests/storybook/StoryIndexFixtures.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace morvex;
using namespace morvex::test;
namespace fs = std::filesystem;

namespace {

const std::string kValidIndex = indexJson({{.id = "button--primary", .title = "Button", .name = "Primary"}});

// Turns the asynchronous fetch into a blocking call. The outer optional is empty only when no
// answer arrived, while the inner Result is the fetch's own success or failure, so callers assert
// the first before they read the second.
std::optional<Result<std::string>> fetchAndWait(StoryIndexFetcher& fetcher, const std::string& address) {
    std::optional<Result<std::string>> outcome;
    fetcher.storyIndex(address, [&](Result<std::string> result) { outcome = std::move(result); });
    // ASSERT_TRUE returns without a value and cannot be used in a function that has a result,
    // hence EXPECT_TRUE here.
    EXPECT_TRUE(runMainContextUntil([&] { return outcome.has_value(); }));
    return outcome;
}

class StoryIndexFetcherTest : public testing::Test {
  protected:
    // Fixture members outlive the locals of a test body, so a fetcher declared in a test is gone
    // before the server and the queue it was built with.
    GLibMainQueue queue;
    LoopbackHttpServer server;
};

TEST_F(StoryIndexFetcherTest, FetchSucceedsOnlyWithAStatus200Index) {
    // Held for the whole test, because the last row connects to its port.
    RefusingLoopbackPort refusing;
    const std::string refusedAddress = "http://127.0.0.1:" + std::to_string(refusing.port());
    server.route("/index.json", {.body = kValidIndex});
    server.route("/sub/index.json", {.body = kValidIndex});
    // An HTML page with status 200 shows that the status alone is not enough.
    server.route("/html/index.json",
                 {.contentType = "text/html", .body = "<!doctype html><title>Vite</title>"});
    server.route("/json/index.json", {.body = R"({"v":5,"stories":{}})"});
    server.route("/broken/index.json",
                 {.status = 500, .contentType = "text/plain", .body = "Unable to index"});
    server.route("/moved/index.json", {.status = 304});
    struct Case {
        const char* label;
        std::string address;
        std::optional<WorkspaceErrorCase> error; // none: success
        // Read together with error: both unset means the fetch succeeds, and just the row with the
        // refused port sets this one.
        std::string transportCode = {};          // set: the transport error as it is
    };
    const std::vector<Case> cases = {
        {"the address as given", server.baseURL(), std::nullopt},
        {"with a trailing slash", server.baseURL() + "/", std::nullopt},
        {"with slashes at both ends", "/" + server.baseURL() + "//", std::nullopt},
        {"below a path", server.baseURL() + "/sub/", std::nullopt},
        {"an HTML page", server.baseURL() + "/html", WorkspaceErrorCase::invalidStorybookResponse},
        {"JSON that is no index", server.baseURL() + "/json", WorkspaceErrorCase::invalidStorybookResponse},
        {"404", server.baseURL() + "/nothing", WorkspaceErrorCase::storybookUnavailable},
        {"500", server.baseURL() + "/broken", WorkspaceErrorCase::storybookUnavailable},
        {"another status without a body", server.baseURL() + "/moved",
         WorkspaceErrorCase::storybookUnavailable},
        {"not a URL", "storybook please", WorkspaceErrorCase::invalidStorybookURL},
        {"no scheme", "127.0.0.1:6006", WorkspaceErrorCase::invalidStorybookURL},
        {"empty", "", WorkspaceErrorCase::invalidStorybookURL},
        {"nothing listening", refusedAddress, std::nullopt, std::string(kHttpConnectionRefused)},
    };
    // One fetcher serves all rows, so a failed fetch must not affect the next one.
    StoryIndexFetcher fetcher(queue);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto outcome = fetchAndWait(fetcher, c.address);
        ASSERT_TRUE(outcome);
        if (!c.error && c.transportCode.empty()) {
            ASSERT_TRUE(*outcome) << outcome->error().message;
            EXPECT_EQ(**outcome, kValidIndex);
        } else if (c.error) {
            ASSERT_FALSE(*outcome);
            EXPECT_EQ(WorkspaceError::caseOf(outcome->error()), c.error);
        } else {
            ASSERT_FALSE(*outcome);
            EXPECT_EQ(outcome->error().code, c.transportCode);
        }

        // The reachability check gets the same address and must agree with the fetch: a server
        // that answers with HTML or a 404 is not a reachable Storybook.
        std::optional<bool> reachable;
        fetcher.isStorybookReachable(c.address, [&](bool value) { reachable = value; });
        ASSERT_TRUE(runMainContextUntil([&] { return reachable.has_value(); }));
        EXPECT_EQ(*reachable, !c.error && c.transportCode.empty());
    }
    // The server's record includes the reachability checks, so those must not use HEAD either.
    for (const auto& request : server.requests())
        EXPECT_EQ(request.method, "GET");
}

TEST_F(StoryIndexFetcherTest, ErrorsCarryTheSentencesPeopleRead) {
    server.route("/html/index.json", {.contentType = "text/html", .body = "<html></html>"});
    StoryIndexFetcher fetcher(queue);
    struct Case {
        std::string address;
        std::string message;
    };
    // The root has no route on this server, so the first row gets the sentence for an unavailable
    // Storybook after an HTTP answer, not after a refused connection.
    const std::vector<Case> cases = {
        {server.baseURL(), "Storybook isn\u2019t running."},
        {server.baseURL() + "/html",
         "This address is not returning a Storybook story index. Check the server and port."},
        {"nope", "The configured Storybook URL is invalid."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto outcome = fetchAndWait(fetcher, c.address);
        ASSERT_TRUE(outcome && !*outcome);
        EXPECT_EQ(outcome->error().message, c.message);
    }
}

TEST_F(StoryIndexFetcherTest, ASilentServerEndsAtTheSessionLimit) {
    server.route("/index.json", {.hang = true});
    // The route never answers, so the client's own limit of 50 ms has to end the fetch. Its
    // timeout code is passed on as it is and not turned into a workspace error.
    StoryIndexFetcher fetcher(queue, std::make_unique<HttpClient>(HttpClientOptions{
                                         .resourceTimeout = std::chrono::milliseconds(50)}));
    auto outcome = fetchAndWait(fetcher, server.baseURL());
    ASSERT_TRUE(outcome && !*outcome);
    EXPECT_EQ(outcome->error().code, kHttpTimedOut);
}

TEST_F(StoryIndexFetcherTest, AnIndexLargerThanTheLimitIsRefusedUnread) {
    // One byte over the limit, and all blanks. Blanks are no index either, so getting
    // kHttpTooLarge and not an invalid response shows that the size is judged before the content.
    server.route("/index.json", {.body = std::string(StoryIndexFetcher::kMaxIndexBytes + 1, ' ')});
    StoryIndexFetcher fetcher(queue);
    auto outcome = fetchAndWait(fetcher, server.baseURL());
    ASSERT_TRUE(outcome && !*outcome);
    EXPECT_EQ(outcome->error().code, kHttpTooLarge);
}

TEST(StoryIndexFetcher, IndexURLTrimsSlashesAndAppendsTheDocument) {
    struct Case {
        std::string address;
        std::string url;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:6006", "http://127.0.0.1:6006/index.json"},
        {"http://127.0.0.1:6006/", "http://127.0.0.1:6006/index.json"},
        {"http://127.0.0.1:6006///", "http://127.0.0.1:6006/index.json"},
        {"http://host/storybook/", "http://host/storybook/index.json"},
        {"/", "/index.json"},
        {"", "/index.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(StoryIndexFetcher::indexURL(c.address), c.url);
    }
}

// A project whose Storybook lives in packages/ui of the repository.
class DesignPageIndexTest : public StoryIndexFetcherTest {
  protected:
    // Creates the folders but not the harness file, so a positive answer rests on paths alone.
    // elsewhere has the same folder layout, which means its row fails over the location and not
    // over a missing folder.
    void SetUp() override {
        fs::create_directories(storybookFolder() / ".morvex/design-pages");
        fs::create_directories(home.root() / "elsewhere/.morvex/design-pages");
        // The Storybook folder packages/ui lies inside the repository, and the relative import
        // paths of the index start from that inner folder, not from the repository root.
        connection = WorkspaceConnection{
            "repo", (home.root() / "repo").string(), std::nullopt, "packages/ui", server.baseURL(), {}};
    }

    fs::path storybookFolder() const { return home.root() / "repo/packages/ui"; }

    // Puts the harness story beside an ordinary one. Without an import path the field is left out
    // of the document, which gives an index that has the harness id but does not say which file it
    // came from.
    static std::string indexWithHarness(std::optional<std::string> importPath) {
        return indexJson({{.id = designPagesHarnessStoryID(),
                           .title = "Morvex/Design pages",
                           .name = "Preview",
                           .tags = {"design-page"},
                           .importPath = std::move(importPath)},
                          {.id = "button--primary", .title = "Button", .name = "Primary"}});
    }

    // The counterpart of fetchAndWait for the call that keeps fetching until the harness is served
    // or timeoutSeconds have passed.
    std::optional<Result<std::string>> waitForDesignPages(fs::path designRoot, double timeoutSeconds) {
        std::optional<Result<std::string>> outcome;
        fetcher.registeredDesignPageIndex(connection, std::move(designRoot), timeoutSeconds,
                                          [&](Result<std::string> result) { outcome = std::move(result); });
        EXPECT_TRUE(runMainContextUntil([&] { return outcome.has_value(); }));
        return outcome;
    }

    TempHome home;
    WorkspaceConnection connection;
    // Declared last and so destroyed first, ahead of the temporary folders and the inherited
    // server and queue.
    StoryIndexFetcher fetcher{queue};
};

// The harness story's id is not enough: the index counts as registered only if the file it names
// is the one below the design root. Otherwise a Storybook serving another folder's harness would
// pass for this one.
TEST_F(DesignPageIndexTest, ComparesTheServedFileWithTheDesignRootsHarness) {
    fs::create_directories(home.root() / "links");
    // The link makes the same folder reachable under a second path. Comparing the two paths as
    // text would fail for that row, so links have to be resolved first.
    fs::create_directory_symlink(storybookFolder(), home.root() / "links/ui");
    const std::string harness = "./.morvex/design-pages/MorvexDesignPages.stories.tsx";
    struct Case {
        const char* label;
        std::string index;
        fs::path designRoot;
        bool registered;
    };
    const std::vector<Case> cases = {
        {"served from the design root", indexWithHarness(harness), storybookFolder(), true},
        {"design root reached through a link", indexWithHarness(harness), home.root() / "links/ui", true},
        {"served from an absolute path",
         indexWithHarness((storybookFolder() / harness).lexically_normal().string()), storybookFolder(),
         true},
        {"served from the project while the design root is elsewhere", indexWithHarness(harness),
         home.root() / "elsewhere", false},
        {"harness without an import path", indexWithHarness(std::nullopt), storybookFolder(), false},
        {"no harness story", kValidIndex, storybookFolder(), false},
        {"no index", "<html></html>", storybookFolder(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Replaces the route for this row. The direct check and the waiting fetch below must reach
        // the same verdict on the same bytes.
        server.route("/index.json", {.body = c.index});
        EXPECT_EQ(StoryIndexFetcher::servesDesignPages(c.index, connection, c.designRoot), c.registered);
        // The server's record grows over the rows, so each row counts from its own start.
        std::size_t before = server.requests().size();
        auto outcome = waitForDesignPages(c.designRoot, 0);
        ASSERT_TRUE(outcome);
        if (c.registered) {
            ASSERT_TRUE(*outcome) << outcome->error().message;
            EXPECT_EQ(**outcome, c.index);
        } else {
            ASSERT_FALSE(*outcome);
            // Even the HTML page ends as designPageNotIndexed here, whereas storyIndex reports
            // such a page as an invalid response.
            EXPECT_EQ(WorkspaceError::caseOf(outcome->error()), WorkspaceErrorCase::designPageNotIndexed);
            EXPECT_TRUE(
                outcome->error().message.starts_with("Storybook did not index Morvex/Design pages. Design "
                                                     "pages need Morvex's local preview overlay."))
                << outcome->error().message;
        }
        // A zero limit fetches once, pauses, then gives up.
        EXPECT_EQ(server.requests().size() - before, 1u);
    }
}

TEST_F(DesignPageIndexTest, KeepsFetchingUntilTheHarnessIsServed) {
    const std::string registered = indexWithHarness("./.morvex/design-pages/MorvexDesignPages.stories.tsx");
    // A 500 counts as not ready yet and not as the final answer, so the wait goes on.
    server.route("/index.json", {.status = 500, .body = "still starting"});
    std::optional<Result<std::string>> outcome;
    fetcher.registeredDesignPageIndex(connection, storybookFolder(), 60,
                                      [&](Result<std::string> result) { outcome = std::move(result); });
    // A second request proves that the first failure was followed by a retry. Only then does it
    // mean something that no outcome has been delivered.
    ASSERT_TRUE(runMainContextUntil([&] { return server.requests().size() >= 2; }));
    EXPECT_FALSE(outcome);
    // The running wait picks up the new route with its next fetch; no second call is made.
    server.route("/index.json", {.body = registered});
    ASSERT_TRUE(runMainContextUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(*outcome) << outcome->error().message;
    EXPECT_EQ(**outcome, registered);
}

TEST_F(DesignPageIndexTest, AWaitDiesWithItsFetcher) {
    server.route("/index.json", {.hang = true});
    int completions = 0;
    {
        // The inner scope destroys this fetcher while both of its requests hang, one from the wait
        // and one from a plain fetch.
        StoryIndexFetcher doomed(queue);
        doomed.registeredDesignPageIndex(connection, storybookFolder(), 60,
                                         [&](Result<std::string>) { ++completions; });
        doomed.storyIndex(server.baseURL(), [&](Result<std::string>) { ++completions; });
        // Both requests must have reached the server before the scope closes, otherwise the
        // destructor would run with nothing in flight.
        ASSERT_TRUE(runMainContextUntil([&] { return server.requests().size() >= 2; }));
    }
    server.route("/index.json", {.body = kValidIndex});
    // A complete fetch by another fetcher on the same queue keeps the main loop running for a
    // while, so a leftover callback of the destroyed one would show up in the count.
    auto outcome = fetchAndWait(fetcher, server.baseURL());
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_EQ(completions, 0);
}

} // namespace

namespace {

// A project of tens of thousands of stories serves megabytes the health check
// fetches every few seconds: they are read into a catalog off the main loop,
// and not read at all when they are the bytes read last time.
TEST_F(StoryIndexFetcherTest, AServedIndexIsReadIntoItsCatalogUnlessItsBytesAreKnown) {
    StoryIndexFetcher fetcher(queue);
    // known is the digest of the bytes read last, or nothing on a first call. value_or turns a
    // missing answer into a failed Result, so callers have a single thing to check.
    auto served = [&](std::optional<std::string> known) {
        std::optional<Result<StoryIndexFetcher::ServedIndex>> outcome;
        fetcher.servedIndex(
            server.baseURL(), std::move(known),
            [&](Result<StoryIndexFetcher::ServedIndex> result) { outcome = std::move(result); });
        EXPECT_TRUE(runMainContextUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(fail("no answer"));
    };
    server.route("/index.json", {.body = kValidIndex});
    auto first = served(std::nullopt);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(first->bytes, kValidIndex);
    EXPECT_EQ(first->digest, sha256Hex(kValidIndex));
    ASSERT_TRUE(first->catalog);
    EXPECT_TRUE(first->catalog->storiesByID.contains("button--primary"));
    // Computed from the catalog once more, so that the fetcher's fingerprint and the tracker's
    // cannot drift apart.
    EXPECT_EQ(first->fingerprint, ComponentFreshnessTracker::catalogFingerprint(*first->catalog));

    // Unchanged bytes are a success without a catalog. A caller has to take the absent catalog as
    // a sign to keep the one it has, not as an empty index.
    auto same = served(first->digest);
    ASSERT_TRUE(same);
    EXPECT_FALSE(same->catalog) << "the same bytes are not read again";
    EXPECT_EQ(same->digest, first->digest);

    const std::string changed = indexJson({{.id = "card--basic", .title = "Card", .name = "Basic"}});
    server.route("/index.json", {.body = changed});
    // Passing the digest of the old bytes must not hold back the new ones.
    auto next = served(first->digest);
    ASSERT_TRUE(next);
    ASSERT_TRUE(next->catalog);
    EXPECT_TRUE(next->catalog->storiesByID.contains("card--basic"));

    server.route("/index.json", {.contentType = "text/html", .body = "<!doctype html><title>Vite</title>"});
    // A known digest does not soften the content check: an HTML page is still an error and not an
    // unchanged index.
    auto page = served(first->digest);
    ASSERT_FALSE(page);
    EXPECT_EQ(WorkspaceError::caseOf(page.error()), WorkspaceErrorCase::invalidStorybookResponse);
}

} // namespace
