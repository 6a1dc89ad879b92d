/*
 * Tests the terminal session in two layers. The static functions that build the script, choose the
 * shell and assemble the launch are checked as text, and the script is also run by a real /bin/sh
 * to prove that its quoting holds. The session itself is given a factory of recording terminals,
 * so its starts, ends and view changes can be counted without opening a window. Those records live
 * in the fixture and outlast the terminals that write to them.
 */
#include "agent/AgentTerminalSession.h"

#include "tests/agent/AgentTestSupport.h"
#include "tests/support/TempHome.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace morvex {
namespace {

namespace fs = std::filesystem;

// What a script printed and how its shell ended, run by /bin/sh as the
// terminal's shell would run it.
struct ScriptRun {
    std::string output;
    int exitCode = -1;
};

ScriptRun runScript(const std::string& script) {
    // The script travels in an environment variable, so the shell that popen starts does not parse
    // its quotes or dollar signs. That shell expands the variable as one word, and the inner
    // /bin/sh is the first to read it as code.
    setenv("MORVEX_TEST_SCRIPT", script.c_str(), 1);
    ScriptRun run;
    FILE* pipe = popen("/bin/sh -c \"$MORVEX_TEST_SCRIPT\" 2>/dev/null", "r");
    if (!pipe) return run;
    char buffer[512];
    while (auto read = fread(buffer, 1, sizeof buffer, pipe))
        run.output.append(buffer, read);
    int status = pclose(pipe);
    // pclose waits for the shell and returns a wait status, not an exit code. A shell ended by a
    // signal has no exit code and stays at -1, as does a pipe that could not be opened.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    unsetenv("MORVEX_TEST_SCRIPT");
    return run;
}

TEST(AgentTerminalScriptTest, ReadsAsTheShellWillRunIt) {
    struct Case {
        std::string directory;
        std::string shell;
        std::string expected;
    };
    // The directory is quoted in each case, the shell only when its path needs it, as with the
    // space in /opt/my shell/sh. A single quote cannot stand inside single quotes, so the text
    // closes them, adds the quote in double quotes and opens them again.
    const std::vector<Case> cases = {
        {"/home/ada/project", "/bin/zsh", "cd '/home/ada/project' || exit; exec /bin/zsh -l"},
        {"/tmp/it's", "/bin/zsh", "cd '/tmp/it'\"'\"'s' || exit; exec /bin/zsh -l"},
        {"/srv/a b", "/usr/bin/bash", "cd '/srv/a b' || exit; exec /usr/bin/bash -l"},
        {"/p", "/opt/my shell/sh", "cd '/p' || exit; exec '/opt/my shell/sh' -l"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory);
        EXPECT_EQ(AgentTerminalSession::command(c.directory, c.shell), c.expected);
    }
}

// The script enters every folder literally, whatever its name holds, and
// ends there when the folder cannot be entered; the "shell" it becomes here
// prints where it started.
TEST(AgentTerminalScriptTest, EntersAnyFolderLiterallyOrExits) {
    test::TempHome home;
    auto shell = home.root() / "print where";
    // The space in this program's name makes the run depend on the shell path being quoted too.
    // The -l it receives is an argument that the script ignores.
    test::writeExecutable(shell, "#!/bin/sh\npwd\n");
    for (const std::string name :
         {"plain", "with space", "it's", "$HOME", "semi;colon && echo hacked", "`id`"}) {
        SCOPED_TRACE(name);
        auto folder = home.root() / name;
        fs::create_directories(folder);
        auto run = runScript(AgentTerminalSession::command(folder.string(), shell.string()));
        // A name that the shell expanded would give another folder or none: an expanded $HOME, for
        // example, would lead to the home directory instead of the folder of that name.
        EXPECT_EQ(run.output, folder.string() + "\n");
        EXPECT_EQ(run.exitCode, 0);
    }
    auto run = runScript(AgentTerminalSession::command((home.root() / "missing").string(), shell.string()));
    EXPECT_EQ(run.output, "") << "the shell never started";
    EXPECT_NE(run.exitCode, 0);
}

TEST(AgentTerminalScriptTest, ChoosesZshThenTheLoginShell) {
    struct Case {
        bool zshPresent;
        std::optional<std::string> loginShell;
        std::string expected;
    };
    // zsh wins whenever it is present, even over a known login shell. A login shell counts only as
    // an absolute path, so plain "bash" falls back to /bin/sh just as having none does.
    const std::vector<Case> cases = {
        {true, "/bin/bash", "/bin/zsh"},
        {false, "/bin/bash", "/bin/bash"},
        {false, std::nullopt, "/bin/sh"},
        {false, "bash", "/bin/sh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loginShell.value_or("none"));
        EXPECT_EQ(AgentTerminalSession::chooseShell(c.zshPresent, c.loginShell), c.expected);
    }
}

TEST(AgentTerminalScriptTest, LaunchesAnInteractiveLoginShellOnTheAgentsSearchList) {
    Environment environment{{"PATH", "/usr/bin"}, {"LANG", "C.UTF-8"}, {"HOME", "/home/ada"}};
    auto launch = AgentTerminalSession::launch("/work/app", "/bin/bash", environment,
                                               {"/usr/bin", "/home/ada/.local/bin", "/opt/adapters/bin"});
    EXPECT_EQ(launch.executable, "/bin/bash");
    EXPECT_EQ(launch.arguments,
              (std::vector<std::string>{"-lic", "cd '/work/app' || exit; exec /bin/bash -l"}));
    // The search list replaces PATH and is not appended to it: /usr/bin appears once because it is
    // in the list, not because the old value was kept.
    EXPECT_EQ(launch.environment.at("PATH"), "/usr/bin:/home/ada/.local/bin:/opt/adapters/bin");
    EXPECT_EQ(launch.environment.at("LANG"), "C.UTF-8");
    EXPECT_EQ(launch.environment.at("HOME"), "/home/ada");
    // Three variables went in and three come out, so the launch adds none of its own.
    EXPECT_EQ(launch.environment.size(), 3u);

    auto bare = AgentTerminalSession::launch("/work/app", "/bin/bash", environment, {});
    EXPECT_EQ(bare.environment.at("PATH"), "/usr/bin") << "no search list keeps the PATH given";
}

// A terminal that only records what it was asked, standing in for the
// desktop's emulator widget.
struct RecordedTerminal {
    std::vector<AgentTerminalLaunch> starts;
    int terminations = 0;
    bool running = false;
};

class RecordingTerminal : public AgentTerminal {
  public:
    explicit RecordingTerminal(std::shared_ptr<RecordedTerminal> record) : m_record(std::move(record)) {}
    void start(const AgentTerminalLaunch& launch) override {
        m_record->starts.push_back(launch);
        m_record->running = true;
    }
    bool isRunning() const override { return m_record->running; }
    void terminate() override {
        ++m_record->terminations;
        m_record->running = false;
    }

  private:
    // Shared with the fixture, so a test can still read the counts after this terminal has been
    // destroyed.
    std::shared_ptr<RecordedTerminal> m_record;
};

class AgentTerminalSessionTest : public testing::Test {
  protected:
    std::unique_ptr<AgentTerminalSession> makeSession() {
        // The factory adds one record per call, which makes terminals.size() the number of
        // terminals the session has asked for. It captures the fixture, so a session must not
        // outlive it; the tests keep theirs as locals.
        return std::make_unique<AgentTerminalSession>([this] {
            terminals.push_back(std::make_shared<RecordedTerminal>());
            return std::make_unique<RecordingTerminal>(terminals.back());
        });
    }

    std::vector<std::shared_ptr<RecordedTerminal>> terminals;
};

TEST_F(AgentTerminalSessionTest, StartsOneShellUntilEndedAndKeepsAnEndedOneOnScreen) {
    auto session = makeSession();
    int viewChanges = 0;
    auto subscription = session->observeView([&] { ++viewChanges; });
    EXPECT_EQ(session->view(), nullptr);
    session->end();
    EXPECT_EQ(session->view(), nullptr) << "ending without a terminal changes nothing";
    EXPECT_EQ(viewChanges, 0);

    session->start("/work/app");
    ASSERT_NE(session->view(), nullptr);
    ASSERT_EQ(terminals.size(), 1u);
    ASSERT_EQ(terminals[0]->starts.size(), 1u);
    EXPECT_EQ(terminals[0]->starts[0].arguments.at(0), "-lic");
    EXPECT_NE(terminals[0]->starts[0].arguments.at(1).find("cd '/work/app' || exit; exec "),
              std::string::npos);
    EXPECT_EQ(viewChanges, 1);

    auto* first = session->view();
    session->start("/elsewhere");
    EXPECT_EQ(session->view(), first) << "a running terminal is left alone";
    // Clearing the flag by hand plays a shell that exits by itself, without a call to terminate().
    terminals[0]->running = false;
    session->start("/elsewhere");
    EXPECT_EQ(session->view(), first) << "so is one whose shell has exited";
    EXPECT_EQ(terminals.size(), 1u);
    EXPECT_EQ(terminals[0]->terminations, 0);

    session->end();
    EXPECT_EQ(session->view(), nullptr);
    EXPECT_EQ(terminals[0]->terminations, 0) << "an exited shell is not signalled";
    session->start("/work/app");
    ASSERT_EQ(terminals.size(), 2u) << "a start after an end opens a new shell";
    EXPECT_NE(session->view(), nullptr);
    session->end();
    EXPECT_EQ(terminals[1]->terminations, 1) << "ending stops a running shell";
    // The two starts that opened a terminal and the two ends that closed one make four. The first
    // end() and both starts for /elsewhere changed no view and so notified nobody.
    EXPECT_EQ(viewChanges, 4);
}

TEST_F(AgentTerminalSessionTest, ARunningShellEndsWithTheSession) {
    auto session = makeSession();
    session->start("/work/app");
    session.reset();
    ASSERT_EQ(terminals.size(), 1u);
    EXPECT_EQ(terminals[0]->terminations, 1);
}

TEST(AgentTerminalSessionWithoutEmulatorTest, StartsNothingWithoutATerminal) {
    // The factory may return null, as it would where no emulator is available; start() must then
    // leave the session without a view.
    AgentTerminalSession session([] { return std::unique_ptr<AgentTerminal>(); });
    session.start("/work/app");
    EXPECT_EQ(session.view(), nullptr);
}

} // namespace
} // namespace morvex
