/*
 * Checks how processes and listening sockets are read, first with the text parsers on fixed input,
 * then with snapshots of real children. Child starts such a process and returns once its command
 * line can be read, or after a limited wait. The last two tests give the snapshot to a
 * PreviewServers registry, which has to find a server nobody recorded and to stop one that is
 * recorded. A process is identified by its pid together with its start time, since the system
 * hands out pids again.
 */
#include "preview/ProcProcessSnapshot.h"

#include "platform/AtomicFile.h"
#include "platform/ProcessRunner.h"
#include "preview/PreviewServers.h"
#include "tests/preview/PreviewServersFixture.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace morvex {
namespace {

// Sets TZ for the life of the object.
class TimeZone {
  public:
    // The old value is copied before setenv, which may invalidate the pointer that getenv
    // returned. tzset makes the C library's local time functions take up the change.
    explicit TimeZone(const char* zone) {
        if (const char* current = std::getenv("TZ")) m_previous = current;
        setenv("TZ", zone, 1);
        tzset();
    }
    // A TZ that was unset is unset again, not made empty, because an empty value means UTC instead
    // of the system's zone.
    ~TimeZone() {
        if (m_previous)
            setenv("TZ", m_previous->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::optional<std::string> m_previous;
};

TEST(ProcProcessSnapshotTest, StartTimesReadAsTheLedgerWritesThem) {
    TimeZone utc("UTC");
    struct Case {
        std::time_t boot;
        unsigned long long ticks;
        std::string text;
    };
    // Each case adds ticks / 100 seconds to the boot time. 199 ticks make 1 second, so 05:25:27
    // becomes 05:25:28. 86'400 * 100 * 20 ticks make 20 days, from 16 December to 5 January, and
    // the day has no padding.
    const std::vector<Case> cases{
        {0, 0, "Thu Jan 1 00:00:00 1970"},
        // Ticks count whole seconds only.
        {1797398727, 199, "Wed Dec 16 05:25:28 2026"},
        {1797398727, 86'400 * 100 * 20, "Tue Jan 5 05:25:27 2027"},
    };
    for (const auto& [boot, ticks, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(processStartText(boot, ticks, 100), text);
    }

    // Saves "UTC" as its previous value. Locals are destroyed in reverse order, so this one
    // restores UTC and the first then restores the original zone.
    TimeZone berlin("Europe/Berlin");
    EXPECT_EQ(processStartText(1797398727), "Wed Dec 16 06:25:27 2026");
}

TEST(ProcProcessSnapshotTest, ReadsListeningRowsOfTheTcpTables) {
    // Ports are hexadecimal: 1776 is 7 * 256 + 7 * 16 + 6 above 4096, which gives 6006. State 0A
    // means listening and 01 established. Of the four rows only the first counts: the second is
    // established, the third has inode 0 and the fourth cannot be parsed and has to be passed
    // over.
    const std::string tcp =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:1776 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 4711 1 0 "
        "100 0 0 10 0\n"
        "   1: 0100007F:9C40 0100007F:1776 01 00000000:00000000 00:00000000 00000000     0        0 4712 1\n"
        "   2: 00000000:2710 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 0 1\n"
        "   3: garbage\n";
    // Addresses are 32 digits long here instead of 8, yet the port still follows the colon and the
    // inode stands in the same column.
    const std::string tcp6 =
        "  sl  local_address                         remote_address                        st tx_queue "
        "rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000001000000:1776 00000000000000000000000000000000:0000 0A "
        "00000000:00000000 00:00000000 00000000  1000        0 5120 1 0\n";

    // Established connections and rows without an inode are no listeners.
    EXPECT_EQ(listeningSocketPorts(tcp), (std::vector<std::pair<std::uint64_t, int>>{{4711, 6006}}));
    EXPECT_EQ(listeningSocketPorts(tcp6), (std::vector<std::pair<std::uint64_t, int>>{{5120, 6006}}));
    EXPECT_TRUE(listeningSocketPorts("").empty());
}

TEST(ProcProcessSnapshotTest, CommandLinesJoinTheirArguments) {
    using namespace std::string_literals;
    // The s suffix keeps the whole literal with its null characters; a plain C string would end
    // after "node".
    EXPECT_EQ(commandLineText("node\0/srv/shop/node_modules/.bin/storybook\0dev\0"s, "node"),
              "node /srv/shop/node_modules/.bin/storybook dev");
    // Written as two literals because "\030" in one would be read as a single octal escape, not as
    // a null followed by 30.
    EXPECT_EQ(commandLineText("sleep\0"s
                              "30\0"s,
                              "sleep"),
              "sleep 30");
    // Kernel threads have an empty command line, so the process name stands in for it, in brackets
    // as ps prints it.
    EXPECT_EQ(commandLineText("", "kthreadd"), "[kthreadd]");
}

// A child of the test, reaped by the test.
class Child {
  public:
    // The arguments are taken by value because posix_spawnp wants writable strings. The pointers
    // in argv point into this copy, which lives until the constructor ends.
    explicit Child(std::vector<std::string> arguments, bool captureOutput = false) {
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int pipe[2] = {-1, -1};
        if (captureOutput && ::pipe(pipe) == 0) {
            posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
            posix_spawn_file_actions_addclose(&actions, pipe[0]);
        }
        // A failed spawn leaves pid at -1. The tests check for that, and the destructor and
        // waitUntilExecuted then leave the process alone.
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent gives up its copy of the write end. While it held one, reading would never
        // reach end of file, and firstLine could block after the child had ended without a
        // newline.
        if (pipe[1] >= 0) close(pipe[1]);
        output = pipe[0];
        waitUntilExecuted();
    }
    // Kills and reaps only a child not yet reaped by endingSignal. After that the pid is free, and
    // a signal could hit an unrelated process.
    ~Child() {
        if (output >= 0) close(output);
        if (pid > 0 && !reaped) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // The first line the child writes.
    std::string firstLine() const {
        // Reads byte by byte so as to stop right at the newline. End of file or an error also ends
        // the line, which may then be empty.
        std::string line;
        char character = 0;
        while (read(output, &character, 1) == 1 && character != '\n')
            line += character;
        return line;
    }
    // The signal that ended the child; waits for it.
    int endingSignal() {
        // Blocks until the child ends, and gives 0 for one that exited by itself.
        int status = 0;
        waitpid(pid, &status, 0);
        reaped = true;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    bool isRunning() const { return !reaped && waitpid(pid, nullptr, WNOHANG) == 0; }

    // The spawn returns while the new program may still be setting up its
    // arguments, when the kernel shows an empty command line; what the
    // tests look at is the program once it runs.
    void waitUntilExecuted() const {
        if (pid <= 0) return;
        auto file = "/proc/" + std::to_string(pid) + "/cmdline";
        // Tries for about 10 seconds, 1000 times 10 ms, then returns without an error. A file that
        // cannot be opened looks empty here and is tried again.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            std::ifstream cmdline(file, std::ios::binary);
            if (cmdline.peek() != std::ifstream::traits_type::eof()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    pid_t pid = -1;
    int output = -1;
    bool reaped = false;
};

std::optional<PreviewProcessInfo> listed(const std::vector<PreviewProcessInfo>& snapshot, pid_t pid) {
    auto found = std::find_if(snapshot.begin(), snapshot.end(),
                              [&](const PreviewProcessInfo& info) { return info.identity.pid == pid; });
    return found == snapshot.end() ? std::nullopt : std::optional(*found);
}

// Compares a snapshot entry with what the test knows about its own child, converts between the two
// forms of identity, and checks the start time against ps.
TEST(ProcProcessSnapshotTest, FindsALiveChildWithTheFactsPsPrints) {
    Child child({"sleep", "30"});
    ASSERT_GT(child.pid, 0);
    ProcProcessSnapshot machine;
    auto snapshot = machine.processes();
    auto info = listed(snapshot, child.pid);

    ASSERT_TRUE(info);
    EXPECT_EQ(info->parent, getpid());
    EXPECT_EQ(info->command, "sleep 30");
    ASSERT_TRUE(listed(snapshot, getpid()));
    EXPECT_TRUE(std::is_sorted(snapshot.begin(), snapshot.end(), [](const auto& first, const auto& second) {
        return first.identity.pid < second.identity.pid;
    }));
    // The snapshot gives the start time as text, the exact identity as a number. Each conversion
    // is checked with the right start time and with a wrong one for the same pid, which must give
    // nothing.
    auto identity = machine.exactIdentity(info->identity);
    ASSERT_TRUE(identity);
    EXPECT_EQ(*identity, ProcessIdentity::of(child.pid));
    EXPECT_FALSE(machine.exactIdentity({child.pid, "Mon Jan 1 00:00:00 2001"}));
    EXPECT_EQ(machine.listedIdentity(*identity), info->identity);
    EXPECT_FALSE(machine.listedIdentity({child.pid, identity->startTime + 1})) << "a pid taken by another";

    // Where ps is installed, its start-time column reads the same once its padding is gone.
    if (!std::filesystem::exists("/bin/ps")) GTEST_SKIP() << "no /bin/ps to compare with";
    ProcessRequest request;
    request.executable = "/bin/ps";
    // The empty heading after "lstart=" keeps ps from printing a header line.
    request.arguments = {"-o", "lstart=", "-p", std::to_string(child.pid)};
    auto ps = ProcessRunner::runBlocking(std::move(request));
    ASSERT_TRUE(ps && ps->succeeded());
    std::string collapsed;
    // Turns each run of spaces and newlines into one space and drops leading ones, so "Thu Jan  1"
    // becomes "Thu Jan 1". The newline at the end leaves one space, removed after the loop.
    for (char character : ps->standardOutput) {
        bool blank = character == ' ' || character == '\n';
        if (blank && (collapsed.empty() || collapsed.back() == ' ')) continue;
        collapsed += blank ? ' ' : character;
    }
    if (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
    EXPECT_EQ(info->identity.started, collapsed);
}

TEST(ProcProcessSnapshotTest, FindsTheChildsListeningPortAndListsItAsUntracked) {
    // Named like a Storybook so that the registry counts it as one.
    Child server({"node", "-e",
                  "const s = require('net').createServer().listen(0, '127.0.0.1', "
                  "() => console.log(s.address().port)); setTimeout(() => {}, 60000)",
                  "storybook-stand-in"},
                 true);
    ASSERT_GT(server.pid, 0);
    // The child prints its port from the listen callback, so once this line has been read the
    // socket is listening and the snapshot below can find it. Port 0 lets the system pick a free
    // one.
    int port = std::stoi(server.firstLine());
    auto machine = std::make_shared<ProcProcessSnapshot>();
    auto listeners = machine->listeners();

    EXPECT_NE(std::find(listeners.begin(), listeners.end(), PreviewListener{server.pid, port}),
              listeners.end());

    test::PreviewServersFixture fixture;
    // Nothing has been registered for this server, so its address has to turn up among the
    // untracked ones.
    auto registry = PreviewServers::create(fixture.ledger, fixture.queue, machine);
    fixture.refresh(*registry);
    auto address = "http://127.0.0.1:" + std::to_string(port);
    const auto& untracked = registry->untrackedAddresses();
    EXPECT_NE(std::find(untracked.begin(), untracked.end(), address), untracked.end());
}

TEST(ProcProcessSnapshotTest, StopEndsARecordedServerButNeverAProcessThatOnlySharesItsPid) {
    test::PreviewServersFixture fixture;
    auto machine = std::make_shared<ProcProcessSnapshot>();

    Child stranger({"sleep", "30"});
    ASSERT_GT(stranger.pid, 0);
    std::filesystem::create_directories(fixture.ledger.parent_path());
    PreviewServers::Ledger ledger;
    // The record names the stranger's real pid with an invented start time, as if the recorded
    // server had ended and its pid had gone to another process.
    ledger.records.push_back({Uuid::random(),
                              "shop",
                              "/srv/shop",
                              "/srv/shop/.morvex",
                              "http://127.0.0.1:6006",
                              "/tmp/server.log",
                              {{stranger.pid, "Mon Jan 1 00:00:00 2001"}},
                              false});
    ASSERT_TRUE(writeFileAtomically(fixture.ledger, *encodePreviewServerLedger(ledger)));
    auto registry = PreviewServers::create(fixture.ledger, fixture.queue, machine);
    fixture.stop(*registry, ledger.records.front().id, false);
    EXPECT_TRUE(stranger.isRunning());

    // Runs the same command as the stranger, so only the recorded identity can decide which of the
    // two is stopped.
    Child server({"sleep", "30"});
    ASSERT_GT(server.pid, 0);
    auto id = registry->registerServer(*ProcessIdentity::of(server.pid), fixture.connection(),
                                       fixture.designRoot, fixture.folder / "server.log", Uuid::random());
    ASSERT_TRUE(id);
    EXPECT_TRUE(registry->isRunning(*id));
    registry->stop(*id, false);
    // Waits for the child to end. SIGTERM as the cause shows that the server was asked to stop and
    // not killed outright.
    EXPECT_EQ(server.endingSignal(), SIGTERM);
    EXPECT_TRUE(stranger.isRunning());
}

} // namespace
} // namespace morvex
