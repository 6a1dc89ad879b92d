/*
 * Gives the Storybook tests real surroundings: a running GLib loop, temporary folders, executable
 * scripts and Git repositories made by git itself. The repository helpers go through git(), which
 * runs the program and waits for it to end. Problems are reported with non-fatal checks, so a
 * helper still returns to its caller after a failed step and the test goes on.
 */
#include "tests/storybook/ProjectTestSupport.h"

#include "platform/AppPaths.h"
#include "platform/ProcessRunner.h"
#include "storybook/StartCommandTrust.h"
#include "storybook/StoryIndexFetcher.h"

#include <cstdlib>
#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace morvex::test {

namespace fs = std::filesystem;

void spinUntil(const std::function<bool()>& done) {
    // Some conditions change outside the loop (a process ends, a file grows),
    // so the loop wakes now and then to look again.
    guint wake = g_timeout_add(
        10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    // The condition is checked first, so one that already holds runs no iteration. TRUE blocks
    // until a source is ready, which the timer guarantees. There is no time limit: the condition
    // has to come true in the end.
    while (!done())
        g_main_context_iteration(nullptr, TRUE);
    // The callback asks to continue each time, so without this the timer would go on waking later
    // loops.
    g_source_remove(wake);
}

fs::path makeTempFolder(const std::string& name) {
    // mkdtemp needs the six X at the end and replaces them in place, so pattern then holds the
    // real folder name. Links are resolved first so that paths compare equal to those a tool
    // reports after resolving them.
    std::string pattern = (fs::canonical(AppPaths::home()) / (name + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "cannot make " << pattern;
    return pattern;
}

void makeExecutable(const fs::path& file, const std::string& text) {
    writeText(file, text);
    // A newly written file has no executable bit, so the mode is set after the write.
    chmod(file.c_str(), 0755);
}

void makeStorybookHost(const fs::path& folder, const std::string& extension) {
    writeText(folder / ".storybook" / ("main." + extension), "export default {};\n");
}

std::string git(const fs::path& folder, const std::vector<std::string>& arguments) {
    ProcessRequest request;
    request.executable = "/usr/bin/git";
    request.arguments = {"-C", folder.string()};
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    // A commit needs a name and an address, which a fresh home does not provide; the last entry
    // keeps the computer's system-wide git settings out.
    request.environment = {{"GIT_AUTHOR_NAME", "Test"},
                           {"GIT_AUTHOR_EMAIL", "test@example.invalid"},
                           {"GIT_COMMITTER_NAME", "Test"},
                           {"GIT_COMMITTER_EMAIL", "test@example.invalid"},
                           {"GIT_CONFIG_NOSYSTEM", "1"}};
    auto output = ProcessRunner::runBlocking(request);
    // Shows git's own error text when it ran and the runner's message when it could not be
    // started. In the second case the caller gets empty text.
    EXPECT_TRUE(output && output->succeeded()) << (output ? output->standardError : output.error().message);
    return output ? output->standardOutput : std::string();
}

void makeRepository(const fs::path& folder) {
    fs::create_directories(folder);
    // Naming the branch makes the result independent of git's configured default.
    git(folder, {"init", "-q", "-b", "main"});
    writeText(folder / "README.md", "hello\n");
    git(folder, {"add", "README.md"});
    git(folder, {"commit", "-q", "-m", "First"});
}

void confirmStartCommand(const WorkspaceConnection& connection, Defaults& settings) {
    // The confirmation covers the command together with its folder, so the folder is taken from
    // WorkspaceService instead of being worked out again here.
    auto confirmed = StartCommandTrust(settings).confirm(connection.startCommand,
                                                         WorkspaceService::startFolder(connection));
    EXPECT_TRUE(confirmed) << confirmed.error().message;
}

// Members are built in the order of their declaration, so queue is ready when the service and the
// index fetcher receive it.
ServiceFixture::ServiceFixture()
    : service(WorkspaceService::create(
          {.queue = queue, .indexProbe = std::make_shared<StoryIndexFetcher>(queue)})) {}

fs::path makePeerRepository(const fs::path& peer) {
    auto repository = makeTempFolder("storybook-peer");
    // Entries that the peer project lacks are skipped without failing.
    for (const char* entry : {"package.json", "package-lock.json", ".storybook", "src", "postcss.config.mjs"})
        if (fs::exists(peer / entry)) fs::copy(peer / entry, repository / entry, fs::copy_options::recursive);
    fs::create_directory_symlink(peer / "node_modules", repository / "node_modules");
    // No slash at the end: node_modules is a link here, and a pattern ending in a slash matches
    // only real folders. It must be written before everything is added.
    writeText(repository / ".gitignore", "node_modules\n");
    git(repository, {"init", "-q", "-b", "main"});
    git(repository, {"add", "."});
    git(repository, {"commit", "-q", "-m", "Storybook project"});
    return repository;
}

} // namespace morvex::test
