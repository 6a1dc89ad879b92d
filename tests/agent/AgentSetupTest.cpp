/*
 * Checks provider setup from reading status answers up to installing, signing in and signing out.
 * The first tests feed text straight to the two status parsers. The others run a real AgentSetup
 * against shell scripts in a temporary folder, which log their calls, so a test can compare
 * published state with what was actually run. Completions arrive through a manual main queue: a
 * test starts an operation, advances the clock if a timeout matters, then pumps the queue until
 * the callback has fired.
 */
#include "agent/AgentSetup.h"

#include "agent/AgentConversation.h"
#include "platform/ManualMainQueue.h"
#include "tests/agent/AgentTestSupport.h"
#include "tests/support/TempHome.h"

#include <csignal>
#include <gtest/gtest.h>

namespace morvex {
namespace {

using Status = AgentSetup::Status;
using test::pumpUntil;

TEST(AgentSetupStatusTest, ReadsCodexsAnswer) {
    struct Case {
        std::string output;
        int exitCode;
        Status expected;
    };
    // The search for ChatGPT ignores case and wins over an API key named in the same answer, as
    // the second case shows. Exit code 0 with words that are not recognised, or with no words, is
    // unknown and not signedOut.
    const std::vector<Case> cases = {
        {"Logged in using ChatGPT\n", 0, Status::chatGPT},
        {"logged in USING chatgpt (and an API key)", 0, Status::chatGPT},
        {"Logged in using an API key - sk-...", 0, Status::apiBilling},
        {"Not logged in", 1, Status::signedOut},
        {"Something else", 0, Status::unknown},
        {"", 0, Status::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(AgentSetup::codexStatus(c.output, c.exitCode), c.expected);
    }
}

TEST(AgentSetupStatusTest, ReadsClaudeCodesAnswer) {
    struct Case {
        std::string output;
        Status expected;
    };
    // loggedIn has to be the JSON value true: the text "true" or a missing key reads as signed
    // out. After that authMethod decides, with exact case, so "console" is API billing but
    // "Console" is unknown. Output that is not a JSON object says nothing about the account and is
    // unknown too.
    const std::vector<Case> cases = {
        {R"({"loggedIn":false})", Status::signedOut},
        {R"({"loggedIn":"true","authMethod":"claude.ai"})", Status::signedOut},
        {R"({"authMethod":"claude.ai"})", Status::signedOut},
        {R"({"loggedIn":true})", Status::unknown},
        {R"({"loggedIn":true,"authMethod":"oauth"})", Status::claudeAccount},
        {R"({"loggedIn":true,"authMethod":"claudeai"})", Status::claudeAccount},
        {R"({"loggedIn":true,"authMethod":"console"})", Status::apiBilling},
        {R"({"loggedIn":true,"authMethod":"apiKey"})", Status::apiBilling},
        {R"({"loggedIn":true,"authMethod":"Console"})", Status::unknown},
        {R"({"loggedIn":true,"authMethod":7})", Status::unknown},
        {"Logged in", Status::unknown},
        {R"([{"loggedIn":true}])", Status::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(AgentSetup::claudeStatus(c.output), c.expected);
    }
}

// Setup over a search list of one folder of stand-in programs, each of which
// notes its calls. That folder is their whole PATH, so the scripts name the
// system's programs by their paths.
class AgentSetupTest : public testing::Test {
  protected:
    // The two paths are set first because tool() writes into bin and puts the path of the call log
    // into each script.
    void SetUp() override {
        bin = home.root() / "bin";
        calls = home.root() / "calls.log";
        std::filesystem::create_directories(bin);
        // A real Node.js is found through the current environment and linked in, so the fixture
        // needs one installed. If the assertion fails, GoogleTest skips the test body but still
        // runs TearDown.
        auto node =
            AgentConversation::resolve("node", AgentConversation::executablePaths(currentEnvironment()));
        ASSERT_TRUE(node.has_value());
        std::filesystem::create_symlink(*node, bin / "node");
        // The adapters only have to be found as executables, so an empty body is enough.
        tool("codex-acp", "");
        tool("claude-agent-acp", "");
        setup =
            std::make_unique<AgentSetup>(queue, [this] { return std::vector<std::string>{bin.string()}; });
        setup->setDisconnectSessions([this](AgentProvider provider) { disconnected.push_back(provider); });
    }

    void TearDown() override {
        // The setup goes first, while the queue and the folder it uses still exist.
        setup.reset();
        // A stand-in may have left a program running on purpose.
        auto stray = test::readText(home.root() / "stray.pid");
        // The file exists only if a script wrote a process id there. Killing that process keeps a
        // 1000-second sleep from outliving the test.
        if (!stray.empty()) ::kill(std::stoi(stray), SIGKILL);
    }

    // A stand-in program: notes "<name> <arguments>" and runs `body`.
    void tool(const std::string& name, const std::string& body) {
        // The log line is written before the body runs, so a call is counted even when the body
        // fails, hangs or replaces the shell with exec. The log is appended to, so counts add up
        // over a test unless the file is removed.
        test::writeExecutable(bin / name,
                              "#!/bin/sh\necho \"" + name + " $*\" >> \"" + calls.string() + "\"\n" + body);
    }
    // A Claude Code program whose sign-in state is a file.
    void claude(const std::string& loginWrites = R"({"loggedIn":true,"authMethod":"claude.ai"})",
                int loginExit = 0, int logoutExit = 0) {
        auto state = (home.root() / "claude-state").string();
        tool("claude", "case \"$1 $2\" in\n"
                       "\"auth status\") if [ -f '" +
                           state + "' ]; then /bin/cat '" + state +
                           "'; else echo '{\"loggedIn\":false}'; fi ;;\n"
                           "\"auth login\") printf '%s' '" +
                           loginWrites + "' > '" + state + "'; exit " + std::to_string(loginExit) +
                           " ;;\n"
                           "\"auth logout\") /bin/rm -f '" +
                           state + "'; exit " + std::to_string(logoutExit) +
                           " ;;\n"
                           "esac\n");
    }
    // Puts the state file in place directly, so a test can begin signed in without a login call in
    // the log.
    void signInClaude() {
        test::writeText(home.root() / "claude-state", R"({"loggedIn":true,"authMethod":"claude.ai"})");
    }

    std::vector<std::string> callLines() {
        std::vector<std::string> lines;
        std::istringstream text(test::readText(calls));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }
    // Counts by the start of the line, so a prefix without all its arguments also matches longer
    // calls.
    std::size_t callsOf(const std::string& prefix) {
        std::size_t count = 0;
        for (const auto& line : callLines())
            if (line.starts_with(prefix)) ++count;
        return count;
    }

    // Runs an operation to its end.
    template <typename Start> bool await(Start start) {
        // The callback only sets a flag, and pumpUntil runs queued work until it is set. The
        // result is false if that does not happen, so callers assert on it.
        bool done = false;
        start([&done] { done = true; });
        return pumpUntil(queue, [&] { return done; });
    }
    bool refresh() {
        return await([&](auto done) { setup->refresh(done); });
    }

    test::TempHome home;
    ManualMainQueue queue;
    std::filesystem::path bin;
    std::filesystem::path calls;
    std::unique_ptr<AgentSetup> setup;
    std::vector<AgentProvider> disconnected;
};

TEST_F(AgentSetupTest, ChecksWhatIsInstalledThenAsksEachProgram) {
    struct Case {
        std::string name;
        std::function<void()> prepare;
        Status codex;
        Status claude;
    };
    // Checks go from the runtime to the adapter and program, and only then to the account. The
    // first case has both programs signed in and still reports missingRuntime. The second removes
    // an adapter for one provider and the program for the other, and both read as missingProvider.
    const std::vector<Case> cases = {
        {"no Node.js",
         [&] {
             std::filesystem::remove(bin / "node");
             tool("codex", "echo 'Logged in using ChatGPT'");
             signInClaude();
         },
         Status::missingRuntime, Status::missingRuntime},
        {"an adapter or a program missing",
         [&] {
             std::filesystem::remove(bin / "codex-acp");
             std::filesystem::remove(bin / "claude");
         },
         Status::missingProvider, Status::missingProvider},
        {"both signed in with accounts",
         [&] {
             tool("codex", "echo 'Logged in using ChatGPT'");
             signInClaude();
         },
         Status::chatGPT, Status::claudeAccount},
        {"the answer may come on standard error",
         [&] {
             tool("codex", "echo 'Not logged in' >&2; exit 1");
             tool("claude", "echo '{\"loggedIn\":true,\"authMethod\":\"console\"}' >&2");
         },
         Status::signedOut, Status::apiBilling},
        {"only the first 64 KiB of an answer count",
         [&] {
             // 64 KiB is 65536 bytes, so 70000 filler characters push the telling words past the
             // limit. Codex's answer is then only filler, and Claude Code's JSON loses its closing
             // quote and brace and no longer parses, so both are unknown although the complete
             // answers would read as signed in.
             tool("codex", "/usr/bin/head -c 70000 /dev/zero | /usr/bin/tr '\\0' x; echo 'using ChatGPT'");
             tool("claude", "printf '{\"loggedIn\":true,\"authMethod\":\"oauth\",\"pad\":\"'; "
                            "/usr/bin/head -c 70000 /dev/zero | /usr/bin/tr '\\0' x; echo '\"}'");
         },
         Status::unknown, Status::unknown},
        {"a program that cannot start",
         [&] {
             // The file is executable and is therefore found, but its interpreter does not exist,
             // so starting it fails. That gives unknown, not missingProvider, and leaves the other
             // provider's check alone.
             test::writeExecutable(bin / "codex", "#!/nonexistent/interpreter\n");
             signInClaude();
         },
         Status::unknown, Status::claudeAccount},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from a signed-out Claude Code and a failing codex, and prepare then
        // changes only what its case is about.
        claude();
        std::filesystem::remove(home.root() / "claude-state");
        tool("codex", "exit 1");
        c.prepare();
        ASSERT_TRUE(refresh());
        EXPECT_EQ(setup->status(AgentProvider::codex), c.codex);
        EXPECT_EQ(setup->status(AgentProvider::claude), c.claude);
        // The node link and the codex adapter are not rebuilt at the top of the loop, so a case
        // that removed them has them put back here.
        if (!std::filesystem::exists(bin / "node"))
            std::filesystem::create_symlink(
                *AgentConversation::resolve("node", AgentConversation::executablePaths(currentEnvironment())),
                bin / "node");
        if (!std::filesystem::exists(bin / "codex-acp")) tool("codex-acp", "");
    }
}

TEST_F(AgentSetupTest, StatusCommandsRunInTheHomeFolderWithTheSearchListAndNoKeys) {
    // Two variables that must be stripped and one that must get through, so the test also fails if
    // the whole environment is dropped.
    setenv("CLAUDECODE", "1", 1);
    setenv("OPENAI_API_KEY", "sk-test", 1);
    setenv("MORVEX_KEPT", "yes", 1);
    auto report = home.root() / "report";
    // cat returns only at the end of its input, so INPUT-END appears only if the command's
    // standard input is empty or closed. A status command that inherited an open input would hang
    // here.
    tool("codex", "{ pwd; echo \"PATH=$PATH\"; echo \"KEYS=$CLAUDECODE$OPENAI_API_KEY$CODEX_API_KEY\"; "
                  "echo \"KEPT=$MORVEX_KEPT\"; /bin/cat; echo \"INPUT-END\"; } > '" +
                      report.string() + "'");
    claude();
    ASSERT_TRUE(refresh());
    EXPECT_EQ(test::readText(report),
              home.root().string() + "\nPATH=" + bin.string() + "\nKEYS=\nKEPT=yes\nINPUT-END\n");
    // The variables belong to the whole test process and would otherwise reach the tests that run
    // after this one.
    for (auto name : {"CLAUDECODE", "OPENAI_API_KEY", "MORVEX_KEPT"})
        unsetenv(name);
}

TEST_F(AgentSetupTest, AStatusCommandThatHangsIsKilledAfterEightSeconds) {
    // The program it leaves behind keeps the output open; setup must not wait for it.
    tool("codex",
         "/bin/sleep 1000 & echo $! > '" + (home.root() / "stray.pid").string() + "'; exec /bin/sleep 1000");
    claude();
    bool done = false;
    setup->refresh([&] { done = true; });
    // One millisecond short of the limit the check is still pending, and the next millisecond ends
    // it. The clock is advanced by hand, so no real time is waited.
    queue.advance(AgentCommand::kWatchdog - std::chrono::milliseconds(1));
    EXPECT_EQ(setup->status(AgentProvider::codex), Status::checking);
    queue.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(pumpUntil(queue, [&] { return done; }));
    // A timeout is an unknown status and not an error, and the other provider still gets its own
    // answer.
    EXPECT_EQ(setup->status(AgentProvider::codex), Status::unknown);
    EXPECT_EQ(setup->status(AgentProvider::claude), Status::signedOut);
    EXPECT_EQ(setup->error(), std::nullopt);
}

TEST_F(AgentSetupTest, RefreshesAskedTogetherRunOnce) {
    tool("codex", "echo 'Logged in using ChatGPT'");
    claude();
    int finished = 0;
    // The second request joins the check already under way. Both callbacks fire, yet each program
    // is asked once.
    setup->refresh([&] { ++finished; });
    setup->refresh([&] { ++finished; });
    ASSERT_TRUE(pumpUntil(queue, [&] { return finished == 2; }));
    EXPECT_EQ(callsOf("codex login status"), 1u);
    EXPECT_EQ(callsOf("claude auth status"), 1u);
}

TEST_F(AgentSetupTest, ConnectingInstallsWhatIsMissingThenSignsIn) {
    std::filesystem::remove(bin / "claude-agent-acp");
    auto claudeScript = home.root() / "claude-program";
    // npm "installs" the adapter and the Claude Code program into the search list.
    tool("npm", "printf '#!/bin/sh\\n' > '" + (bin / "claude-agent-acp").string() + "'; /bin/chmod +x '" +
                    (bin / "claude-agent-acp").string() + "'; /bin/cp '" + claudeScript.string() + "' '" +
                    (bin / "claude").string() + "'");
    claude();
    std::filesystem::rename(bin / "claude", claudeScript);
    tool("codex", "exit 1");
    ASSERT_TRUE(refresh());
    ASSERT_EQ(setup->status(AgentProvider::claude), Status::missingProvider);

    std::vector<std::optional<std::string>> titles;
    std::vector<bool> cancellable;
    // Subscribing after the refresh means that only changes made by connect are recorded.
    auto subscription = setup->observe([&](AgentSetup::Published change) {
        if (change == AgentSetup::Published::operationTitle) titles.push_back(setup->operationTitle());
        if (change == AgentSetup::Published::canCancel) cancellable.push_back(setup->canCancel());
    });
    ASSERT_TRUE(await([&](auto done) { setup->connect(AgentProvider::claude, done); }));

    EXPECT_EQ(setup->status(AgentProvider::claude), Status::claudeAccount);
    EXPECT_EQ(setup->error(), std::nullopt);
    EXPECT_EQ(setup->currentOperation(), std::nullopt);
    EXPECT_EQ(titles, (std::vector<std::optional<std::string>>{
                          "Installing Claude Code…", "Waiting for Claude Code sign-in…", std::nullopt}));
    // The installation and the sign-in each open and close their own cancellable span, which gives
    // two pairs of true and false.
    EXPECT_EQ(cancellable, (std::vector<bool>{true, false, true, false}));
    // The prefix spells out the complete command, so the target folder, the flags and both
    // packages are checked in one go.
    EXPECT_EQ(callsOf("npm install --prefix " + AgentConversation::adapterDirectory().string() +
                      " --no-audit --no-fund --loglevel error "
                      "@zed-industries/claude-agent-acp@0.23.1 @anthropic-ai/claude-code"),
              1u);
    EXPECT_EQ(callsOf("claude auth login"), 1u);
}

TEST_F(AgentSetupTest, ConnectingEndsWithTheSentenceOfWhatWentWrong) {
    struct Case {
        std::string name;
        std::function<void()> prepare;
        Status before;
        std::optional<std::string> error;
        Status after;
    };
    // The outcome follows the status read afterwards more than the exit codes. A login that exits
    // with 1 but left an account behind gives no error and ends as chatGPT. An installation that
    // succeeds without producing the adapter gives no error either and stays missingProvider.
    const std::vector<Case> cases = {
        {"no npm", [&] { std::filesystem::remove(bin / "codex-acp"); }, Status::missingProvider,
         "Install Node.js to continue.", Status::missingProvider},
        {"npm fails",
         [&] {
             std::filesystem::remove(bin / "codex-acp");
             tool("npm", "exit 1");
         },
         Status::missingProvider, "Installation failed. Check your network connection and try again.",
         Status::missingProvider},
        {"an installation that leaves the adapter missing",
         [&] {
             std::filesystem::remove(bin / "codex-acp");
             tool("npm", "exit 0");
         },
         Status::missingProvider, std::nullopt, Status::missingProvider},
        {"a sign-in that fails",
         [&] { tool("codex", "case \"$1\" in login) [ \"$2\" = status ] && exit 1; exit 1;; esac"); },
         Status::signedOut, "Sign-in didn’t finish. Try again or use the provider’s sign-in command.",
         Status::signedOut},
        {"a sign-in that reports failure but signed in",
         [&] {
             tool("codex",
                  "state='" + (home.root() / "codex-in").string() +
                      "'\nif [ \"$2\" = status ]; then [ -f \"$state\" ] && echo 'Logged in using ChatGPT' "
                      "&& exit 0; exit 1; fi\n/usr/bin/touch \"$state\"; exit 1");
         },
         Status::signedOut, std::nullopt, Status::chatGPT},
        {"an API key signs in again",
         [&] {
             // The script reports an API key until a login has created the state file. apiBilling
             // is not treated as connected, so connect does run the login. The file name differs
             // from the one in the case before, so that case's sign-in does not carry over.
             tool("codex",
                  "state='" + (home.root() / "codex-key").string() +
                      "'\nif [ \"$2\" = status ]; then [ -f \"$state\" ] && echo 'Logged in using ChatGPT' "
                      "&& exit 0; echo 'Logged in using an API key'; exit 0; fi\n/usr/bin/touch \"$state\"");
         },
         Status::apiBilling, std::nullopt, Status::chatGPT},
        {"already signed in runs nothing", [&] { tool("codex", "echo 'Logged in using ChatGPT'"); },
         Status::chatGPT, std::nullopt, Status::chatGPT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // npm is absent unless a case installs it, and the log is emptied so that the call counts
        // belong to this round.
        std::filesystem::remove(bin / "npm");
        std::filesystem::remove(calls);
        tool("codex", "exit 1");
        claude();
        c.prepare();
        ASSERT_TRUE(refresh());
        ASSERT_EQ(setup->status(AgentProvider::codex), c.before);
        auto runsBefore = callLines().size();
        ASSERT_TRUE(await([&](auto done) { setup->connect(AgentProvider::codex, done); }));
        EXPECT_EQ(setup->error(), c.error);
        EXPECT_EQ(setup->status(AgentProvider::codex), c.after);
        EXPECT_EQ(setup->currentOperation(), std::nullopt);
        EXPECT_EQ(setup->operationTitle(), std::nullopt);
        if (c.before == Status::chatGPT) {
            // An account that is already connected must return without even another status check,
            // so the log may not grow at all.
            EXPECT_EQ(callLines().size(), runsBefore);
        }
        if (!std::filesystem::exists(bin / "codex-acp")) tool("codex-acp", "");
    }
}

TEST_F(AgentSetupTest, ACancelledInstallationEndsQuietly) {
    std::filesystem::remove(bin / "claude-agent-acp");
    tool("npm", "exec /bin/sleep 1000");
    claude();
    tool("codex", "exit 1");
    ASSERT_TRUE(refresh());
    // Cancelling with nothing running must leave no "Cancelling…" title behind.
    setup->cancel();
    EXPECT_EQ(setup->operationTitle(), std::nullopt);

    bool done = false;
    setup->connect(AgentProvider::claude, [&] { done = true; });
    ASSERT_TRUE(setup->canCancel());
    // Counted before the cancel so that the last check can show that a cancelled installation
    // starts no further status check.
    auto checks = callsOf("claude auth status");
    setup->cancel();
    // The cancel takes effect on the published state at once, before the queue is pumped, while
    // the operation itself ends only later.
    EXPECT_FALSE(setup->canCancel());
    EXPECT_EQ(setup->operationTitle(), "Cancelling…");
    ASSERT_TRUE(pumpUntil(queue, [&] { return done; }));
    EXPECT_EQ(setup->error(), std::nullopt);
    EXPECT_EQ(setup->currentOperation(), std::nullopt);
    EXPECT_EQ(callsOf("claude auth status"), checks);
}

TEST_F(AgentSetupTest, OneOperationAtATime) {
    tool("codex", "if [ \"$2\" = status ]; then exit 1; fi; exec /bin/sleep 1000");
    claude();
    ASSERT_TRUE(refresh());
    bool first = false;
    bool second = false;
    bool refreshed = false;
    setup->connect(AgentProvider::codex, [&] { first = true; });
    ASSERT_EQ(setup->currentOperation(), AgentProvider::codex);
    // While the first operation runs, a second connect and a refresh are turned away, but their
    // callbacks still fire, and before the call returns. A caller waiting for completion is
    // therefore not left hanging.
    setup->connect(AgentProvider::claude, [&] { second = true; });
    setup->refresh([&] { refreshed = true; });
    EXPECT_TRUE(second);
    EXPECT_TRUE(refreshed);
    EXPECT_EQ(callsOf("claude auth login"), 0u);
    setup->cancel();
    // The first operation sleeps for 1000 seconds unless cancelled, and a cancelled sign-in leaves
    // no error.
    ASSERT_TRUE(pumpUntil(queue, [&] { return first; }));
    EXPECT_EQ(setup->error(), std::nullopt);
}

TEST_F(AgentSetupTest, SigningOutDisconnectsTheProvidersConversations) {
    struct Case {
        std::string name;
        std::function<void()> prepare;
        std::optional<std::string> error;
        std::vector<AgentProvider> disconnected;
        Status after;
        bool hangs = false;
    };
    // Conversations are disconnected only after a logout that succeeded. In the failing case the
    // script removes its state file and then exits with 1, so the error is shown although the
    // later check reads signedOut. In the hanging case the account is still there afterwards.
    const std::vector<Case> cases = {
        {"signed out", [] {}, std::nullopt, {AgentProvider::claude}, Status::signedOut},
        {"the program fails",
         [&] { claude(R"({})", 0, 1); },
         "Couldn’t sign out of Claude Code. Try again.",
         {},
         Status::signedOut},
        {"the program hangs",
         [&] {
             tool("claude",
                  "if [ \"$2\" = status ]; then echo '{\"loggedIn\":true,\"authMethod\":\"oauth\"}'; "
                  "exit 0; fi; exec /bin/sleep 1000");
         },
         "Couldn’t sign out of Claude Code. Try again.",
         {},
         Status::claudeAccount,
         true},
    };
    tool("codex", "exit 1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The default script has to be restored first, because a case may have replaced it, and
        // prepare must come last so that its own script stays in place.
        claude();
        signInClaude();
        c.prepare();
        disconnected.clear();
        ASSERT_TRUE(refresh());
        ASSERT_EQ(setup->status(AgentProvider::claude), Status::claudeAccount);
        bool done = false;
        setup->signOut(AgentProvider::claude, [&] { done = true; });
        // Title and cancellability are read before the queue is pumped: signing out publishes its
        // title at once and cannot be cancelled.
        EXPECT_EQ(setup->operationTitle(), "Signing out of Claude Code…");
        EXPECT_FALSE(setup->canCancel());
        // The hanging logout ends only through the watchdog, so the clock is moved by the full
        // limit.
        if (c.hangs) queue.advance(AgentCommand::kWatchdog);
        ASSERT_TRUE(pumpUntil(queue, [&] { return done; }));
        EXPECT_EQ(setup->error(), c.error);
        EXPECT_EQ(disconnected, c.disconnected);
        EXPECT_EQ(setup->status(AgentProvider::claude), c.after);
        EXPECT_EQ(setup->currentOperation(), std::nullopt);
    }
}

TEST_F(AgentSetupTest, SigningOutNeedsASignedInProviderAndItsProgram) {
    tool("codex", "exit 1");
    claude();
    ASSERT_TRUE(refresh());
    // Codex is signed out here, so the request completes without running a logout and without an
    // error.
    ASSERT_TRUE(await([&](auto done) { setup->signOut(AgentProvider::codex, done); }));
    EXPECT_EQ(callsOf("codex logout"), 0u);
    EXPECT_EQ(setup->error(), std::nullopt);

    signInClaude();
    ASSERT_TRUE(refresh());
    // Removed after the refresh, so the status still says signed in and the request gets as far as
    // looking for the program. That failure has its own sentence, and no conversation is
    // disconnected.
    std::filesystem::remove(bin / "claude");
    ASSERT_TRUE(await([&](auto done) { setup->signOut(AgentProvider::claude, done); }));
    EXPECT_EQ(setup->error(), "The Claude Code CLI could not be found.");
    EXPECT_EQ(setup->currentOperation(), std::nullopt);
    EXPECT_TRUE(disconnected.empty());
}

} // namespace
} // namespace morvex
