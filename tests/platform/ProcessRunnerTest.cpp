/*
 * Runs real child processes through the three ways in: run, which reports to a callback on the
 * main loop, runBlocking, which returns its result on the calling thread, and launch, which hands
 * back a live process writing to a file. The helpers shell and runOnMainLoop build a request and
 * turn the callback form into a plain return value. The cases cover output, arguments,
 * environment, launch failures, time-outs and the ending of whole process groups.
 */
#include "platform/ProcessRunner.h"

#include "tests/storybook/ProjectTestSupport.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace morvex {
namespace {

using test::spinUntil;

ProcessRequest shell(std::string script) {
    ProcessRequest request;
    request.executable = "/bin/sh";
    request.arguments = {"-c", std::move(script)};
    return request;
}

// The callback writes into a local through a reference, so this function has to stay on the stack
// until the result arrives; spinning the loop here does that and also lets the callback run at
// all.
Result<ProcessOutput> runOnMainLoop(ProcessRequest request) {
    std::optional<Result<ProcessOutput>> result;
    ProcessRunner::run(std::move(request), [&](Result<ProcessOutput> output) { result = std::move(output); });
    spinUntil([&] { return result.has_value(); });
    return std::move(*result);
}

TEST(ProcessRunnerTest, KeepsStandardOutputAndStandardErrorApart) {
    auto output = runOnMainLoop(shell("echo out; echo err >&2; echo more; exit 3"));
    ASSERT_TRUE(output) << output.error().message;
    EXPECT_EQ(output->standardOutput, "out\nmore\n");
    EXPECT_EQ(output->standardError, "err\n");
    EXPECT_EQ(output->exitStatus, 3);
    EXPECT_FALSE(output->succeeded());
    EXPECT_FALSE(output->timedOut);
}

TEST(ProcessRunnerTest, PassesArgumentsUnchangedWithoutAShell) {
    ProcessRequest request;
    request.executable = "/usr/bin/printf";
    // printf repeats its format for each remaining argument, so every argument comes back followed
    // by a bar. A shell in between would have expanded $HOME, stripped the quotes and run the
    // echo.
    request.arguments = {"%s|", "a b", "$HOME", "'quoted'", "; echo no"};
    auto output = runOnMainLoop(request);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->standardOutput, "a b|$HOME|'quoted'|; echo no|");
}

TEST(ProcessRunnerTest, SetsEnvironmentAndWorkingFolder) {
    auto folder = test::makeTempFolder("cwd");
    // The last echo prints its words only if HOME is set and not empty, which shows that
    // request.environment adds to the inherited variables instead of replacing them.
    auto request = shell("pwd; echo \"$MORVEX_PROBE\"; echo \"${HOME:+home kept}\"");
    request.workingDirectory = folder;
    request.environment["MORVEX_PROBE"] = "set";
    auto output = runOnMainLoop(request);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->standardOutput, folder.string() + "\nset\nhome kept\n");
}

TEST(ProcessRunnerTest, CompletesOnALaterTurnEvenWhenTheLaunchFails) {
    struct Case {
        const char* name;
        std::filesystem::path executable;
    };
    // The bare name "sh" would be found through a PATH search; it has to fail just as the missing
    // file does.
    for (const auto& item : {Case{"missing", "/nonexistent/program"}, Case{"relative", "sh"}}) {
        SCOPED_TRACE(item.name);
        bool called = false;
        std::optional<Error> error;
        ProcessRequest request;
        request.executable = item.executable;
        ProcessRunner::run(request, [&](Result<ProcessOutput> output) {
            called = true;
            if (!output) error = output.error();
        });
        EXPECT_FALSE(called);
        spinUntil([&] { return called; });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, "process.launch");
    }
}

TEST(ProcessRunnerTest, TimeOutKillsTheChildAndWhatItStarted) {
    auto folder = test::makeTempFolder("timeout");
    auto pidFile = folder / "grandchild";
    // The grandchild holds the pipes open: the run must still end.
    auto request = shell("sleep 300 & echo $! > '" + pidFile.string() + "'; wait");
    request.timeout = std::chrono::milliseconds(300);
    auto output = runOnMainLoop(request);
    ASSERT_TRUE(output);
    EXPECT_TRUE(output->timedOut);
    // A killed run has no exit status of its own, so callers must look at timedOut before they use
    // the status.
    EXPECT_FALSE(output->exitStatus);

    int grandchild = 0;
    std::ifstream(pidFile) >> grandchild;
    ASSERT_GT(grandchild, 0);
    // The sleep is a child of the shell, not of this test, so it can't be waited for directly; its
    // id is polled until no process answers to it.
    spinUntil([&] { return !ProcessIdentity::of(grandchild); });
}

TEST(ProcessRunnerTest, BlockingRunWorksOffTheMainLoop) {
    auto request = shell("echo done");
    request.timeout = std::chrono::milliseconds(60'000);
    // Only a starting value, which the worker overwrites. Joining before the read keeps the two
    // threads from touching it at once.
    Result<ProcessOutput> output = fail("not run");
    std::thread worker([&] { output = ProcessRunner::runBlocking(request); });
    worker.join();
    ASSERT_TRUE(output);
    EXPECT_EQ(output->standardOutput, "done\n");
    EXPECT_TRUE(output->succeeded());
}

TEST(ProcessRunnerTest, LaunchedProcessWritesToItsFileAndEndsWithEverythingItStarted) {
    auto folder = test::makeTempFolder("launch");
    auto log = folder / "out.log";
    test::writeText(log, "");
    auto request = shell("echo started; echo problem >&2; sleep 300 & wait");
    auto launched = ProcessRunner::launch(request, log);
    ASSERT_TRUE(launched) << launched.error().message;
    auto& process = **launched;
    EXPECT_TRUE(process.isRunning());
    EXPECT_TRUE(process.identity().isAlive());

    // The two members are the shell and its sleep. The script starts the sleep after both echoes,
    // so once two are seen the log already holds both lines and terminate can't cut them off.
    spinUntil([&] { return processGroupMembers(process.identity()).size() == 2; });
    bool exited = false;
    process.setExitHandler([&] { exited = true; });
    process.terminate();
    // The handler tells of the launched process alone; the group has to be checked too, since the
    // sleep could outlive the shell.
    spinUntil([&] { return exited && processGroupMembers(process.identity()).empty(); });
    EXPECT_FALSE(process.isRunning());

    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    EXPECT_NE(text.str().find("started\n"), std::string::npos);
    EXPECT_NE(text.str().find("problem\n"), std::string::npos);
}

TEST(ProcessRunnerTest, LaunchNeedsAnExistingOutputFile) {
    auto launched = ProcessRunner::launch(shell("true"), "/nonexistent/folder/out.log");
    ASSERT_FALSE(launched);
    EXPECT_EQ(launched.error().code, "process.output");
}

} // namespace
} // namespace morvex
