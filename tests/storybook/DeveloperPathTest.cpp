/*
 * Pins down how a developer's search path is put together and used: joining PATH strings, finding
 * Node folders, choosing and asking a login shell, and looking a command up on the result.
 * Discovery and lookup run against real files, so folder layout and the executable bit decide the
 * outcome. The shell test runs small scripts through ProcessRunner and hands the outcome to
 * loginShellPath. One test changes the process's PATH and adds a Node folder under HOME, and it
 * undoes both before it checks anything.
 */
#include "storybook/DeveloperPath.h"

#include "tests/storybook/ProjectTestSupport.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

namespace fs = std::filesystem;

void makeNode(const fs::path& binFolder) {
    test::makeExecutable(binFolder / "node", "#!/bin/sh\n");
}

TEST(DeveloperPathTest, ComposeKeepsEachFolderOnceAtItsFirstPlace) {
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> sources;
        std::string expected;
    };
    // In the first row /a and /usr/bin come from the first source, the second adds only /b, the
    // missing one adds nothing and the last adds only /c. Empty pieces must go, because a shell
    // reads an empty PATH entry as the current folder. Folders are compared as text, so /a/ and /a
    // both stay.
    std::vector<Case> cases{
        {"repeated /usr/bin",
         {"/a:/usr/bin", "/usr/bin:/b", std::nullopt, "/b:/usr/bin:/c"},
         "/a:/usr/bin:/b:/c"},
        {"empty pieces and sources", {"", "::/a::", std::nullopt, "/a"}, "/a"},
        {"nothing", {std::nullopt, ""}, ""},
        {"exact text only", {"/a/", "/a"}, "/a/:/a"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(DeveloperPath::compose(item.sources), item.expected);
    }
}

TEST(DeveloperPathTest, DiscoversNodeFoldersInSearchOrder) {
    auto home = test::makeTempFolder("home");
    auto brew = home / "brew-opt";
    // Created out of order, so the expected node, node@18, node@20 comes from sorting by name. The
    // nodejs folder holds a node too but is left out: its name is neither node nor starts with
    // node@.
    for (auto name : {"node@20", "node", "nodejs", "node@18"})
        makeNode(brew / name / "bin");
    // The expected order is descending by text, not by version number: 9 sorts above 2 and 2 above
    // 1, which puts v9.11.2 before v20.11.1 and v18.19.0 last.
    for (auto version : {"v18.19.0", "v20.11.1", "v9.11.2"})
        makeNode(home / ".nvm/versions/node" / version / "bin");
    // Holds a working node, yet a version folder whose name starts with a dot is not listed.
    makeNode(home / ".nvm/versions/node/.hidden/bin");
    fs::create_directories(home / ".nvm/versions/node/v16.0.0/bin"); // no node inside
    makeNode(home / ".fnm/node-versions/v20.0.0/installation/bin");
    makeNode(home / ".local/share/fnm/node-versions/v21.0.0/installation/bin");
    makeNode(home / ".volta/bin");
    // Without the executable bit the file does not count as a node, so .asdf/shims is missing from
    // the expected list.
    test::writeText(home / ".asdf/shims/node", "not executable");

    // A root that does not exist is skipped without an error, and a root given twice contributes
    // its folders once.
    auto folders = DeveloperPath::discoveredNodeBinDirectories(home, {brew, home / "missing-root", brew});
    std::vector<std::string> expected{
        (brew / "node/bin").string(),
        (brew / "node@18/bin").string(),
        (brew / "node@20/bin").string(),
        (home / ".nvm/versions/node/v9.11.2/bin").string(),
        (home / ".nvm/versions/node/v20.11.1/bin").string(),
        (home / ".nvm/versions/node/v18.19.0/bin").string(),
        (home / ".fnm/node-versions/v20.0.0/installation/bin").string(),
        (home / ".local/share/fnm/node-versions/v21.0.0/installation/bin").string(),
        (home / ".volta/bin").string(),
    };
    EXPECT_EQ(folders, expected);
}

TEST(DeveloperPathTest, ResolvedPathPutsSourcesInOrder) {
    auto home = fs::path(std::getenv("HOME"));
    makeNode(home / ".volta/bin");
    std::string original = std::getenv("PATH") ? std::getenv("PATH") : "";
    // A known PATH that shares /app/bin with the login path, so the result shows which of the two
    // places is kept.
    setenv("PATH", "/app/bin:/usr/bin", 1);
    auto path = DeveloperPath::resolved("/login/bin:/app/bin");
    // The environment belongs to the whole test process, so PATH goes back before the checks.
    setenv("PATH", original.c_str(), 1);
    fs::remove_all(home / ".volta");

    // Node folders come first, then the login path, then the process's own PATH, then the fixed
    // folders. /app/bin stays at its place in the login path, so only /usr/bin is left to come
    // from PATH. Just the two ends are compared; what lies between them is left open.
    auto expectedStart =
        (home / ".volta/bin").string() + ":/login/bin:/app/bin:/usr/bin:/home/linuxbrew/.linuxbrew/bin";
    EXPECT_TRUE(path.starts_with(expectedStart)) << path;
    EXPECT_TRUE(path.ends_with(":/bin:/usr/sbin:/sbin")) << path;
}

TEST(DeveloperPathTest, ChoosesTheLoginShell) {
    struct Case {
        const char* name;
        std::optional<std::string> shellVariable;
        bool zshInstalled;
        std::optional<std::string> accountShell;
        std::string expected;
    };
    // The order of preference is a non-empty SHELL, an installed zsh, the account's shell, then
    // /bin/sh. The second row shows that zsh beats the account's bash once it is installed.
    std::vector<Case> cases{
        {"SHELL wins", "/usr/bin/fish", true, "/bin/bash", "/usr/bin/fish"},
        {"zsh when SHELL is unset", std::nullopt, true, "/bin/bash", "/bin/zsh"},
        {"empty SHELL is unset", "", true, std::nullopt, "/bin/zsh"},
        {"account shell without zsh", std::nullopt, false, "/bin/bash", "/bin/bash"},
        {"sh as the last resort", std::nullopt, false, std::nullopt, "/bin/sh"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(DeveloperPath::loginShell(item.shellVariable, item.zshInstalled, item.accountShell),
                  item.expected);
    }
}

TEST(DeveloperPathTest, AsksTheLoginShellForItsPath) {
    auto folder = test::makeTempFolder("shell");
    struct Case {
        const char* name;
        std::string script;
        std::optional<std::string> expected;
    };
    // The first script prints only when called with -l and -c, so that row also checks the
    // request's arguments; the blanks and newline around its answer are trimmed. The second prints
    // a path but exits with 1, and the exit status outweighs the output.
    std::vector<Case> cases{
        {"answers", "#!/bin/sh\n[ \"$1 $2\" = '-l -c' ] && printf '  /from/login:/usr/bin\\n'\n",
         "/from/login:/usr/bin"},
        {"fails", "#!/bin/sh\necho /ignored; exit 1\n", std::nullopt},
        {"says nothing", "#!/bin/sh\necho '   '\n", std::nullopt},
        {"waits for input forever", "#!/bin/sh\nexec sleep 300\n", std::nullopt},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        auto shell = folder / item.name;
        test::makeExecutable(shell, item.script);
        auto request = DeveloperPath::loginShellPathRequest(shell.string());
        EXPECT_EQ(request.timeout, DeveloperPath::kLoginShellTimeout);
        // The real timeout has been checked by now; the short one lets the sleeping script end
        // after half a second instead of 300 seconds.
        request.timeout = std::chrono::milliseconds(500);
        EXPECT_EQ(DeveloperPath::loginShellPath(ProcessRunner::runBlocking(request)), item.expected);
    }
    // A shell that cannot be started gives no path, just like one that fails, so loginShellPath
    // has to accept a failed run as well as a finished one.
    EXPECT_EQ(DeveloperPath::loginShellPath(ProcessRunner::runBlocking(
                  DeveloperPath::loginShellPathRequest((folder / "missing").string()))),
              std::nullopt);
}

TEST(DeveloperPathTest, ResolvesExecutables) {
    auto folder = test::makeTempFolder("tools");
    test::makeExecutable(folder / "first/tool", "#!/bin/sh\n");
    test::makeExecutable(folder / "second/tool", "#!/bin/sh\n");
    test::writeText(folder / "plain/tool", "not executable");
    // A folder normally carries the executable bit as well, so a check of that bit alone would
    // take this one for a tool.
    fs::create_directories(folder / "dir/tool");
    // The same relative command exists under the project and under a path folder, so the result
    // tells which of the two was searched.
    test::makeExecutable(folder / "project/node_modules/.bin/storybook", "#!/bin/sh\n");
    test::makeExecutable(folder / "first/node_modules/.bin/storybook", "#!/bin/sh\n");

    auto first = (folder / "first").string();
    auto second = (folder / "second").string();
    auto plain = (folder / "plain").string();
    auto dir = (folder / "dir").string();
    auto project = folder / "project";
    struct Case {
        const char* name;
        std::string command;
        std::string path;
        std::optional<fs::path> base;
        std::optional<std::string> expected;
    };
    // A bare name takes the first path folder with a runnable file, here second before first. With
    // a base, a relative command is looked up there alone: folder/second has no node_modules, so
    // the answer is nothing although first has a match. Without a base it is joined to the path
    // folders instead. The project has no folder x, so ./x/.. must be collapsed in the text before
    // the file is looked up.
    std::vector<Case> cases{
        {"first folder on the path", "tool", second + ":" + first, std::nullopt, second + "/tool"},
        {"skips files that do not run", "tool", plain + ":" + dir + "::" + first, std::nullopt,
         first + "/tool"},
        {"not found", "tool", plain, std::nullopt, std::nullopt},
        {"absolute, whatever the path", "/bin/sh", "", std::nullopt, "/bin/sh"},
        {"absolute but not executable", plain + "/tool", first, std::nullopt, std::nullopt},
        {"relative with a base", "node_modules/.bin/storybook", first, project,
         (project / "node_modules/.bin/storybook").string()},
        {"relative with a base, standardized", "./x/../node_modules/.bin/storybook", first, project,
         (project / "node_modules/.bin/storybook").string()},
        {"relative with a base never searches the path", "node_modules/.bin/storybook", first,
         folder / "second", std::nullopt},
        {"relative without a base searches the path", "node_modules/.bin/storybook", first, std::nullopt,
         first + "/node_modules/.bin/storybook"},
        {"empty name", "", first, std::nullopt, std::nullopt},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(DeveloperPath::resolveExecutable(item.command, item.path, item.base), item.expected);
    }
}

} // namespace
} // namespace morvex
