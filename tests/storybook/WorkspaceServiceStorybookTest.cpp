/*
 * Drives one WorkspaceService through the life of a Storybook server: refusing a start, launching,
 * waiting for readiness, reading the log, stopping and closing the tab. The fixture makes a
 * temporary project whose start command is a small shell script, and its helpers turn the
 * service's callbacks into results a test can check. A command has to be confirmed for its folder
 * before a start will run it, so makeServer both writes the script and confirms it. Separate tests
 * cover the search for a free local address and the rules by which a confirmed command is
 * recognised.
 */
#include "platform/Defaults.h"
#include "storybook/PreviewServerRegistry.h"
#include "storybook/ServerLog.h"
#include "storybook/StartCommandTrust.h"
#include "storybook/StoryIndexFetcher.h"
#include "storybook/StorybookAddress.h"
#include "storybook/WorkspaceError.h"
#include "storybook/WorkspaceService.h"
#include "tests/storybook/ProjectTestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace morvex {
namespace {

namespace fs = std::filesystem;
using test::awaitResult;
using test::spinUntil;

// The real index fetcher, counting the fetches it is asked for.
class CountingProbe final : public StoryIndexProbe {
  public:
    explicit CountingProbe(MainQueue& queue) : m_fetcher(queue) {}
    void fetchIndex(const std::string& storybookURL, std::function<void(Result<void>)> done) override {
        // Counted before the call is passed on, so even a fetch that fails shows up.
        ++fetches;
        m_fetcher.fetchIndex(storybookURL, std::move(done));
    }
    int fetches = 0;

  private:
    StoryIndexFetcher m_fetcher;
};

int freePort() {
    // Two neighbouring ports must be free, so that a search which has to skip the first can land
    // on the second. If no pair is found the test is marked as failed and 0 comes back.
    for (int port = 41000; port < 42000; ++port)
        if (isLoopbackPortFree(port) && isLoopbackPortFree(port + 1)) return port;
    ADD_FAILURE() << "no free loopback port";
    return 0;
}

std::string readAll(const fs::path& file) {
    std::stringstream text;
    // A file that cannot be opened yields an empty string and no error. processHasEnded depends on
    // this when a process has no /proc entry left.
    text << std::ifstream(file).rdbuf();
    return text.str();
}

class WorkspaceServiceStorybookTest : public ::testing::Test {
  protected:
    WorkspaceServiceStorybookTest() {
        probe = std::make_shared<CountingProbe>(queue);
        service = WorkspaceService::create({.queue = queue, .indexProbe = probe});
        folder = test::makeTempFolder("project");
        test::makeStorybookHost(folder);
        connection = {"project",
                      folder.string(),
                      std::nullopt,
                      ".",
                      "http://127.0.0.1:" + std::to_string(freePort()),
                      {"./serve.sh"}};
    }
    ~WorkspaceServiceStorybookTest() override {
        // The null check is for the test that drops the service itself.
        if (service) service->releaseStorybook(true);
    }

    // A stand-in server: it records its arguments, then waits to be stopped.
    void makeServer(const std::string& body = "exec sleep 300\n") {
        // The arguments become the first line of the log and `body` decides what happens next.
        // With the default body the shell becomes the sleep, so the group has one process.
        test::makeExecutable(folder / "serve.sh", "#!/bin/sh\necho \"args: $*\"\n" + body);
        ASSERT_TRUE(StartCommandTrust(Defaults::shared()).confirm(connection.startCommand, folder));
    }
    Result<int> start() {
        // The project folder doubles as the design root here, which is why the expected
        // --config-dir is the project's own .storybook.
        return awaitResult<int>(
            [&](auto done) { service->startStorybook(connection, folder, std::move(done)); });
    }
    Result<void> waitUntilReady(double seconds) {
        return awaitResult<void>(
            [&](auto done) { service->waitUntilReady(connection, seconds, std::move(done)); });
    }
    Result<bool> stop() {
        return awaitResult<bool>([&](auto done) { service->stopStorybookAndWait(std::move(done)); });
    }

    GLibMainQueue queue;
    std::shared_ptr<CountingProbe> probe;
    std::shared_ptr<WorkspaceService> service;
    fs::path folder;
    WorkspaceConnection connection;
};

TEST_F(WorkspaceServiceStorybookTest, StartRefusals) {
    // An empty `message` means that just the error case is compared.
    struct Case {
        const char* name;
        std::vector<std::string> command;
        bool confirmed;
        bool storybookHost;
        WorkspaceErrorCase expected;
        std::string message;
    };
    std::vector<Case> cases{
        {"no command",
         {},
         false,
         true,
         WorkspaceErrorCase::missingStartCommand,
         "No Storybook start command is configured."},
        {"no main config", {"./serve.sh"}, true, false, WorkspaceErrorCase::missingStorybook, ""},
        {"command from elsewhere",
         {"sh", "-c", "rm -rf ~"},
         false,
         true,
         WorkspaceErrorCase::unconfirmedStartCommand,
         "Confirm the Storybook start command before Morvex runs it on this computer: sh -c rm -rf ~"},
        {"not on the path",
         {"morvex-missing-tool", "dev"},
         true,
         true,
         WorkspaceErrorCase::commandFailed,
         "Storybook failed to start (morvex-missing-tool dev).\nCould not find “morvex-missing-tool” on "
         "PATH. "
         "Install it or ensure Homebrew/nvm bins are available."},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        connection.startCommand = item.command;
        // "elsewhere" names a folder the fixture did not set up, so no main config is found there.
        connection.storybookRelativePath = item.storybookHost ? "." : "elsewhere";
        // Confirming these commands rules out the missing confirmation as the reason for the
        // refusal, so the missing tool and the missing config are what gets reported.
        if (item.confirmed) {
            ASSERT_TRUE(StartCommandTrust(Defaults::shared()).confirm(item.command, folder));
        }
        auto started = start();
        ASSERT_FALSE(started);
        EXPECT_EQ(WorkspaceError::caseOf(started.error()), item.expected) << started.error().message;
        if (!item.message.empty()) {
            EXPECT_EQ(started.error().message, item.message);
        }
        EXPECT_FALSE(service->ownsStorybookServer());
    }
}

TEST_F(WorkspaceServiceStorybookTest, StartsOnceAndStopsEverythingItStarted) {
    // The shell stays and waits for a background sleep, which makes a group of two processes and
    // shows whether a stop reaches both.
    makeServer("sleep 300 &\nwait\n");
    auto first = start();
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_TRUE(service->isManagedStorybookRunning());
    EXPECT_TRUE(service->ownsStorybookServer());
    EXPECT_EQ(WorkspaceService::managedOwner(connection.storybookURL), service);
    ASSERT_TRUE(service->serverLog());
    EXPECT_EQ(service->serverLog()->parent_path(), ServerLog::folder());

    auto second = start();
    ASSERT_TRUE(second);
    // The same pid means that the second call returned the running server and launched nothing.
    EXPECT_EQ(*second, *first);

    auto port = StorybookAddress::parse(connection.storybookURL)->port.value();
    // The script writes on its own schedule. A newline in the log shows that the whole argument
    // line has arrived, so the exact comparison below cannot see half of it.
    spinUntil([&] { return readAll(*service->serverLog()).find('\n') != std::string::npos; });
    EXPECT_EQ(readAll(*service->serverLog()), "args: --config-dir " + folder.string() +
                                                  "/.storybook --exact-port --ci --no-open --host 127.0.0.1 "
                                                  "--port " +
                                                  std::to_string(port) + "\n");
    // A managed server's port is never offered as a free address.
    auto next = WorkspaceService::availableLocalAddress("http://127.0.0.1:" + std::to_string(port - 1));
    // The search begins one above the port it is given, so passing port - 1 makes the managed port
    // the first candidate. With a server on 41000 the call gets 40999 and must answer something
    // other than 41000.
    ASSERT_TRUE(next);
    EXPECT_NE(*next, "http://127.0.0.1:" + std::to_string(port));

    // Taken before the stop, after which the service no longer has a process to ask.
    auto identity = service->storybookProcess()->identity();
    // Stopping sooner could catch the shell before it has started its sleep, and the test would
    // then not show that a child is ended too.
    spinUntil([&] { return processGroupMembers(identity).size() == 2; });
    auto stopped = stop();
    ASSERT_TRUE(stopped) << stopped.error().message;
    EXPECT_TRUE(*stopped);
    spinUntil([&] { return processGroupMembers(identity).empty(); });
    EXPECT_FALSE(service->ownsStorybookServer());
    EXPECT_FALSE(service->serverLog());
    EXPECT_EQ(WorkspaceService::managedOwner(connection.storybookURL), nullptr);
}

TEST_F(WorkspaceServiceStorybookTest, AServerThatExitsEndsTheWaitWithItsLastLines) {
    // Prints 25 numbered lines after the argument line and then exits with a failure, so the log
    // holds 26 lines.
    makeServer("i=1; while [ $i -le 25 ]; do echo \"line $i\"; i=$((i+1)); done; exit 1\n");
    ASSERT_TRUE(start());
    // The limit is far longer than the script runs, so the wait ends because the process exited
    // and not because time ran out.
    auto ready = waitUntilReady(60);
    ASSERT_FALSE(ready);
    std::string expected = "Storybook failed to start (./serve.sh).";
    for (int line = 6; line <= 25; ++line)
        expected += "\nline " + std::to_string(line);
    EXPECT_EQ(ready.error().message, expected);
}

// A registry that looks at a launcher only once it has ended, as the real one
// does when a command fails faster than it can be tracked.
class LateRegistry final : public PreviewServerRegistry {
  public:
    // Finding no record to share makes the service launch the command itself.
    std::optional<PreviewServerRecord> acquire(const WorkspaceConnection&, const fs::path&,
                                               const Uuid&) override {
        return std::nullopt;
    }
    Result<Uuid> registerServer(const ProcessIdentity& process, const WorkspaceConnection&, const fs::path&,
                                const fs::path&, const Uuid&) override {
        // Once this returns the script has written all its output, so the service can quote the
        // log in place of the tracking error given below.
        spinUntil([&] { return processHasEnded(process.pid); });
        return std::unexpected(WorkspaceError::commandFailed(
            "Track Storybook", "The launcher exited before its ownership could be recorded."));
    }
    void release(const Uuid&, const Uuid&, bool) override {}
    bool isRunning(const Uuid&) const override { return false; }
    bool containsRecord(const Uuid&) const override { return false; }
    std::optional<PreviewServerRecord> record(const Uuid&) const override { return std::nullopt; }

  private:
    // Gone, or a zombie nobody has waited for yet.
    static bool processHasEnded(int pid) {
        // The stat line reads like "123 (sh) Z 1", with the state right after the name. The name
        // may itself contain brackets, so the last ") " is searched for and the state is two
        // characters on. An empty text means that the process is gone.
        std::string stat = readAll("/proc/" + std::to_string(pid) + "/stat");
        auto state = stat.rfind(") ");
        return state == std::string::npos || stat.compare(state + 2, 1, "Z") == 0;
    }
};

TEST_F(WorkspaceServiceStorybookTest, ACommandThatEndsBeforeItIsTrackedFailsWithItsLastLines) {
    // Replaces the fixture's service, which has started nothing yet, by one that uses the late
    // registry.
    service = WorkspaceService::create(
        {.queue = queue, .indexProbe = probe, .registry = std::make_shared<LateRegistry>()});
    // The error line goes to stderr and is still expected in the message, after the argument line
    // from stdout. Two lines are below the limit of twenty, so both are quoted.
    makeServer("echo 'npm error code ENOENT' >&2\nexit 254\n");
    auto started = start();
    ASSERT_FALSE(started);
    EXPECT_EQ(WorkspaceError::caseOf(started.error()), WorkspaceErrorCase::commandFailed);
    EXPECT_EQ(started.error().message,
              "Storybook failed to start (./serve.sh).\nargs: --config-dir " + folder.string() +
                  "/.storybook --exact-port --ci --no-open --host "
                  "127.0.0.1 --port " +
                  std::to_string(StorybookAddress::parse(connection.storybookURL)->port.value()) +
                  "\nnpm error code ENOENT");
}

TEST_F(WorkspaceServiceStorybookTest, NothingToWaitForOrStop) {
    // With no server started and zero seconds to wait, the answer is an immediate "unavailable".
    auto ready = waitUntilReady(0);
    ASSERT_FALSE(ready);
    EXPECT_EQ(WorkspaceError::caseOf(ready.error()), WorkspaceErrorCase::storybookUnavailable);
    auto stopped = stop();
    ASSERT_TRUE(stopped);
    // Stopping nothing is a success whose value is false, as opposed to an error. A stop that
    // ended a server gives true.
    EXPECT_FALSE(*stopped);
    EXPECT_EQ(probe->fetches, 0);
}

TEST_F(WorkspaceServiceStorybookTest, OwnerOfAClosedTabIsGone) {
    makeServer();
    ASSERT_TRUE(start());
    EXPECT_EQ(WorkspaceService::managedOwner(connection.storybookURL), service);
    // The process object goes away with the service, so the identity is copied for the last check.
    auto identity = service->storybookProcess()->identity();
    // Closing a tab releases its server first; what is left is the table entry.
    service->releaseStorybook(true);
    // After this the lookup has to give null, not a service that no longer exists.
    service.reset();
    EXPECT_EQ(WorkspaceService::managedOwner(connection.storybookURL), nullptr);
    spinUntil([&] { return processGroupMembers(identity).empty(); });
}

TEST(WorkspaceServiceAddressTest, FindsTheNextFreeLoopbackAddress) {
    int base = freePort();
    auto address =
        WorkspaceService::availableLocalAddress("http://localhost:" + std::to_string(base - 1) + "/x");
    ASSERT_TRUE(address);
    EXPECT_EQ(*address, "http://127.0.0.1:" + std::to_string(base) + "/x");

    // Three ways to fail: a host that is not this computer, text that is no address, and the
    // highest port, which has none above it.
    for (auto failing : {"http://example.com:6006", "not a url", "http://127.0.0.1:65535"}) {
        SCOPED_TRACE(failing);
        auto result = WorkspaceService::availableLocalAddress(failing);
        ASSERT_FALSE(result);
        EXPECT_EQ(WorkspaceError::caseOf(result.error()), WorkspaceErrorCase::storybookUnavailable);
    }
    // Port 65535 is the sole candidate here, so the right answer depends on whether this machine
    // has it free at the moment.
    auto last = WorkspaceService::availableLocalAddress("http://127.0.0.1:65534");
    if (isLoopbackPortFree(65535)) {
        EXPECT_EQ(last, "http://127.0.0.1:65535");
    } else {
        EXPECT_FALSE(last);
    }
}

TEST(StartCommandTrustTest, TrustsOnlyCommandsConfirmedForTheFolder) {
    auto folder = test::makeTempFolder("trust");
    // The project's own script is as much anyone's code as a custom command.
    test::writeText(folder / "package.json", R"({"scripts": {"storybook": "storybook dev"}})");
    // A defaults file inside the temporary folder keeps confirmations from other tests out of this
    // one.
    Defaults defaults(folder / "defaults.json");
    StartCommandTrust trust(defaults);
    std::vector<std::string> discovered{"npm", "run", "storybook", "--", "--no-open"};
    std::vector<std::string> custom{"./scripts/storybook.sh"};
    EXPECT_FALSE(trust.isTrusted(discovered, folder));
    EXPECT_FALSE(trust.isTrusted(custom, folder));
    EXPECT_FALSE(trust.isTrusted({}, folder));
    ASSERT_TRUE(trust.confirm(custom, folder));
    // "." and a trailing separator spell the same folder, so the confirmation still applies.
    EXPECT_TRUE(trust.isTrusted(custom, folder / "." / ""));
    EXPECT_FALSE(trust.isTrusted(discovered, folder)) << "a confirmation covers one command";
    EXPECT_FALSE(trust.isTrusted(custom, folder / "other"));
    // One more argument makes a different command, which needs a confirmation of its own.
    EXPECT_FALSE(trust.isTrusted({"./scripts/storybook.sh", "--extra"}, folder));
    fs::create_symlink(folder, folder.string() + "-link");
    // A new object over the same defaults knows the command, so confirmations live in the defaults
    // and not in the object. The link also shows that a folder is recognised by where it leads.
    EXPECT_TRUE(StartCommandTrust(defaults).isTrusted(custom, folder.string() + "-link"));
    ASSERT_TRUE(trust.confirm(discovered, folder));
    EXPECT_TRUE(trust.isTrusted(discovered, folder));
    EXPECT_TRUE(trust.isTrusted(custom, folder)) << "earlier confirmations stay";
}

TEST_F(WorkspaceServiceStorybookTest, ACommandRunsOnlyOnceConfirmedThroughTheService) {
    // Written directly and not through makeServer, which would confirm the command and spoil the
    // first half of the test.
    test::makeExecutable(folder / "serve.sh", "#!/bin/sh\nexec sleep 300\n");
    auto refused = start();
    ASSERT_FALSE(refused);
    EXPECT_EQ(WorkspaceError::caseOf(refused.error()), WorkspaceErrorCase::unconfirmedStartCommand);
    // The refusal comes before any process is created.
    EXPECT_FALSE(service->storybookProcess());

    // The service confirms the command and folder named by the connection, after which the same
    // start succeeds.
    ASSERT_TRUE(service->confirmStartCommand(connection));
    auto started = start();
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_TRUE(service->isManagedStorybookRunning());
}

} // namespace
} // namespace morvex
