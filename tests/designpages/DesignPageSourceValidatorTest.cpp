/*
 * Checks that a design page's source is tested for syntax before it is saved, using the compiler
 * found in the project. The first tests cover the pure ends of that path: which files go into the
 * request, and how the exit status and output become a result. The others run validate with real
 * Node.js and the peers' compilers, with TypeScript preferred, esbuild next, and "unavailable" as
 * a success when neither can run. Shell scripts posing as node then test the time and output
 * limits, and one test covers the asynchronous check.
 */
#include "designpages/DesignPageSourceValidator.h"

#include "platform/AtomicFile.h"
#include "platform/GLibMainQueue.h"
#include "platform/ProcessIdentity.h"
#include "storybook/DeveloperPath.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/support/SourceTree.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace morvex {
namespace {

namespace fs = std::filesystem;
using Validator = DesignPageSourceValidator;

// Installed by tests/peers/install.sh: one project carries TypeScript 5 and
// esbuild, the other TypeScript 7 (no compiler interface for Node.js) and esbuild.
const fs::path kTypeScriptProject = test::sourcePath("tests/peers/storybook-tailwind");
const fs::path kPeer = test::sourcePath("tests/peers/storybook");

// An empty string means that Node.js was not found; the compiler fixture skips its tests on that.
std::string nodeFolder() {
    auto node = DeveloperPath::resolveExecutable("node", DeveloperPath::resolvedBlocking(), std::nullopt);
    return node ? fs::path(*node).parent_path().string() : std::string();
}

// Starts without fork files; a test that needs them sets the files member afterwards.
Validator::Request pageRequest(std::string source, fs::path root) {
    return {.source = std::move(source), .files = {}, .root = std::move(root)};
}

// Node.js found where the test's PATH has it, or `folder` searched alone.
Validator::Options searching(std::string folder = nodeFolder()) {
    Validator::Options options;
    options.developerPath = std::move(folder);
    return options;
}

// The source always takes the name Page.tsx, so a file of that name among the others is
// overridden: "stale" gives way to "page". Declarations are dropped although they end in .ts, and
// the extension must match in lower case, so Shout.TSX is left out. In fork.v2/README the dot
// belongs to the folder, so the file has no extension.
TEST(DesignPageSourceValidatorTest, SendsThePageAndOnlyTheScriptFilesCompiledAlone) {
    EXPECT_EQ(Validator::requestObject("page", {}), nlohmann::json({{"Page.tsx", "page"}}));
    auto request = Validator::requestObject("page", {{"Page.tsx", "stale"},
                                                     {"fork/Card.tsx", "card"},
                                                     {"fork/util.js", "util"},
                                                     {"fork/types.d.ts", "declarations"},
                                                     {"fork/theme.css", "css"},
                                                     {"fork/data.json", "{}"},
                                                     {"fork/Shout.TSX", "upper"},
                                                     {"fork.v2/README", "text"}});
    EXPECT_EQ(request,
              nlohmann::json({{"Page.tsx", "page"}, {"fork/Card.tsx", "card"}, {"fork/util.js", "util"}}));
}

// A reply counts only with exit status 0 and a JSON object as output; anything else is refused as
// incomplete, even a clean reply with status 1. An object without a compiler name reads as
// "unavailable", which is a success. Errors are joined under the lead, one to a line.
TEST(DesignPageSourceValidatorTest, ReadsTheCompilersReply) {
    struct Case {
        std::optional<int> exitStatus;
        std::string output;
        Result<std::string> expected;
    };
    auto refused = [](std::string message) { return Result<std::string>(fail(std::move(message))); };
    const std::string incomplete(Validator::kIncompleteMessage);
    const Case cases[] = {
        {0,
         R"({"compiler":"typescript","errors":[]})"
         "\n",
         "typescript"},
        {0, R"({"compiler":"esbuild","errors":[]})", "esbuild"},
        {0, R"({"compiler":"unavailable"})", "unavailable"},
        {0, R"({"errors":[]})", "unavailable"},
        {0, R"({"compiler":"typescript","errors":["Page.tsx:1:5: ')' expected.","fork/A.tsx:2:1: x"]})",
         refused(
             "Source syntax check failed before saving:\nPage.tsx:1:5: ')' expected.\nfork/A.tsx:2:1: x")},
        {1, R"({"compiler":"typescript","errors":[]})", refused(incomplete)},
        {std::nullopt, "", refused(incomplete)},
        {0, "", refused(incomplete)},
        {0, "[]", refused(incomplete)},
        {0, "Warning: something", refused(incomplete)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        auto result = Validator::interpretReply(c.exitStatus, c.output);
        // Fatal on a mismatch, because the branches below read the value or the error of both
        // results.
        ASSERT_EQ(result.has_value(), c.expected.has_value());
        if (result) {
            EXPECT_EQ(*result, *c.expected);
        } else {
            EXPECT_EQ(result.error().message, c.expected.error().message);
            EXPECT_EQ(result.error().code, Validator::kErrorCode);
        }
    }
}

class ProjectCompilerTest : public testing::Test {
  protected:
    void SetUp() override {
        // A missing Node.js skips these tests, but peers that were not installed fail them, so a
        // forgotten install step is noticed.
        if (nodeFolder().empty()) GTEST_SKIP() << "Node.js is not installed";
        for (const auto& project : {kPeer, kTypeScriptProject})
            ASSERT_TRUE(fs::exists(project / "node_modules/typescript"))
                << project << " is not installed: run tests/peers/install.sh";
    }
};

TEST_F(ProjectCompilerTest, TypeScriptRefusesBrokenSyntaxWithItsPlaceAndAcceptsTypeErrors) {
    // No options are passed here, so this also covers the default search for Node.js.
    auto valid = Validator::validate(pageRequest(
        "import { Button } from '@morvex/project/src/Button';\n"
        "export default function Page(): JSX.Element { return <main><Button label=\"Hi\" /></main>; }\n",
        kTypeScriptProject));
    ASSERT_TRUE(valid) << valid.error().message;
    EXPECT_EQ(*valid, "typescript");

    // The text assigned to a number is a type error in sound syntax. The check must let it
    // through, since it looks at syntax alone.
    auto typeError = Validator::validate(
        pageRequest("const count: number = 'three';\nexport default count;\n", kTypeScriptProject));
    ASSERT_TRUE(typeError) << typeError.error().message;

    auto request = pageRequest("export default function Page() {\n  return <main>;\n}\n", kTypeScriptProject);
    request.files = {{"fork/Card.tsx", "export const Card = () => <div>{</div>;\n"},
                     {"fork/theme.css", "{{{"}};
    auto broken = Validator::validate(request, searching());
    ASSERT_FALSE(broken);
    const auto& message = broken.error().message;
    EXPECT_TRUE(message.starts_with(Validator::kSyntaxErrorsLead)) << message;
    EXPECT_NE(message.find("\nPage.tsx:2:"), std::string::npos) << message;
    EXPECT_NE(message.find("\nfork/Card.tsx:1:"), std::string::npos) << message;
    EXPECT_EQ(message.find("theme.css"), std::string::npos) << message;
    // Grouped file by file: no page error after the first error of the fork file.
    EXPECT_EQ(message.find("Page.tsx", message.find("fork/Card.tsx")), std::string::npos) << message;

    // The page is now valid while both fork files are broken. Success shows that declarations and
    // upper-case extensions are not compiled, not merely that their errors go unreported.
    request.source = "export default () => <main />;\n";
    request.files = {{"fork/bad.d.ts", "declare const = ;"}, {"fork/Upper.TSX", "<"}};
    auto skipped = Validator::validate(request, searching());
    ASSERT_TRUE(skipped) << skipped.error().message;
}

TEST_F(ProjectCompilerTest, EsbuildChecksWhenTheProjectHasNoUsableTypeScript) {
    // This peer's TypeScript is present but has no interface to call, so finding the package is
    // not enough: the check has to move on to esbuild.
    auto withTypeScript7 = Validator::validate(pageRequest("export default () => <main>;\n", kPeer));
    ASSERT_FALSE(withTypeScript7);
    EXPECT_NE(withTypeScript7.error().message.find("\nPage.tsx:"), std::string::npos)
        << withTypeScript7.error().message;
    auto valid7 = Validator::validate(pageRequest("export default () => <main />;\n", kPeer));
    ASSERT_TRUE(valid7) << valid7.error().message;
    EXPECT_EQ(*valid7, "esbuild");

    // Builds a project with esbuild and no TypeScript at all, by linking to the peer's installed
    // packages.
    auto project = test::makeTempFolder("esbuild-only");
    test::writeText(project / "package.json", R"({"name":"esbuild-only"})");
    // A real folder filled with links, because esbuild keeps its platform binary in a separate
    // package under this scope and cannot run without it.
    fs::create_directories(project / "node_modules/@esbuild");
    fs::create_directory_symlink(kPeer / "node_modules/esbuild", project / "node_modules/esbuild");
    for (const auto& entry : fs::directory_iterator(kPeer / "node_modules/@esbuild"))
        fs::create_directory_symlink(entry.path(),
                                     project / "node_modules/@esbuild" / entry.path().filename());

    auto valid = Validator::validate(pageRequest("export default () => <main />;\n", project));
    ASSERT_TRUE(valid) << valid.error().message;
    EXPECT_EQ(*valid, "esbuild");

    auto broken = Validator::validate(pageRequest("export default () => <main>;\nconst = 1;\n", project));
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().message.starts_with(Validator::kSyntaxErrorsLead)) << broken.error().message;
    EXPECT_NE(broken.error().message.find("\nPage.tsx:"), std::string::npos) << broken.error().message;
}

// Both sources leave main unclosed, so a check that ran would refuse them. Passing with
// "unavailable" shows that a missing tool does not block saving.
TEST_F(ProjectCompilerTest, WithoutEitherCompilerOrNodeTheCheckIsSkipped) {
    auto project = test::makeTempFolder("no-compilers");
    test::writeText(project / "package.json", R"({"name":"plain"})");
    auto withoutCompilers = Validator::validate(pageRequest("export default () => <main>;", project));
    ASSERT_TRUE(withoutCompilers) << withoutCompilers.error().message;
    EXPECT_EQ(*withoutCompilers, "unavailable");

    // The peer does have esbuild, but the only folder searched holds no node, so nothing can start
    // it.
    auto withoutNode =
        Validator::validate(pageRequest("export default () => <main>;", kPeer), searching(project.string()));
    ASSERT_TRUE(withoutNode) << withoutNode.error().message;
    EXPECT_EQ(*withoutNode, "unavailable");
}

// A "node" that never answers, or floods its output, ends the check as
// incomplete within its bounds and leaves nothing running.
TEST(DesignPageSourceValidatorBoundsTest, AHungOrFloodingCompilerIsCutOff) {
    struct Case {
        std::string name;
        std::string script;
    };
    // The hanging script starts a second sleep, writes that child's process ID to node.pid beside
    // itself, and then becomes a sleep too. Ending only the direct process would leave the child
    // running. The flooding script prints without end.
    const Case cases[] = {
        {"hangs", "#!/bin/sh\n/bin/sleep 30 &\necho $! > \"$0.pid\"\nexec /bin/sleep 30\n"},
        {"floods", "#!/bin/sh\nexec /usr/bin/yes 'Page.tsx:1:1: again'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bin = test::makeTempFolder("fake-node");
        test::makeExecutable(bin / "node", c.script);
        // Half a mebibyte of source that neither script reads, so handing over the request must
        // not block beyond the time limit either.
        auto request = pageRequest(std::string(512 * 1024, 'x'), bin);
        auto options = searching(bin.string());
        options.timeLimit = std::chrono::milliseconds(1500);
        // 64 KiB is reached almost at once by endless output, so the flood can be cut off long
        // before the 1.5 seconds are up.
        options.outputLimit = 64 * 1024;
        auto started = std::chrono::steady_clock::now();
        auto result = Validator::validate(request, options);
        auto elapsed = std::chrono::steady_clock::now() - started;
        // Well under the 30 seconds of the sleeps, so waiting for the script to end by itself
        // would fail here.
        EXPECT_LT(elapsed, std::chrono::seconds(10));
        // The hang can end only through the time limit, so it must last at least 1500 ms; the
        // flood may end at any earlier moment.
        EXPECT_GE(elapsed, c.name == "hangs" ? options.timeLimit : std::chrono::milliseconds(0));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, Validator::kIncompleteMessage);
        // Only the hanging script writes this file, so the flooding case passes over the block.
        if (auto pid = readFile(bin / "node.pid")) {
            auto identity = ProcessIdentity::of(std::stoi(*pid));
            // A killed process may take a moment to disappear, so it is given up to 300 waits of
            // 10 ms, about 3 seconds. A process with no identity to find counts as gone.
            for (int wait = 0; identity && identity->isAlive() && wait < 300; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_FALSE(identity && identity->isAlive()) << "the compiler's own child outlived the check";
        }
    }
}

TEST_F(ProjectCompilerTest, CheckAnswersOnTheMainQueue) {
    GLibMainQueue queue;
    std::optional<Result<std::string>> answer;
    Validator::check(
        pageRequest("export default () => <main>;", kPeer), queue,
        [&](Result<std::string> result) { answer = std::move(result); }, searching());
    // The callback may not run inside check(): the answer arrives only once the main loop turns,
    // which the wait below does.
    EXPECT_FALSE(answer.has_value());
    test::spinUntil([&] { return answer.has_value(); });
    ASSERT_FALSE(*answer);
    EXPECT_NE(answer->error().message.find("Page.tsx:1:"), std::string::npos) << answer->error().message;
}

// The script answers and exits without reading its input, so the rest of the 1 MiB request meets a
// closed pipe. That failed write must not count against a complete reply with exit status 0.
TEST(DesignPageSourceValidatorBoundsTest, ACompilerThatAnswersWithoutReadingEverythingIsHeard) {
    auto bin = test::makeTempFolder("early-node");
    test::makeExecutable(bin / "node", "#!/bin/sh\necho '{\"compiler\":\"typescript\",\"errors\":[]}'\n");
    auto result =
        Validator::validate(pageRequest(std::string(1024 * 1024, 'x'), bin), searching(bin.string()));
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(*result, "typescript");
}

} // namespace
} // namespace morvex
