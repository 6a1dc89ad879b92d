/*
 * Tests the capture without a web view, from finding Node.js through pruning an extraction to
 * choosing between the two roads. AuthoredStyleCaptureTest calls pruneBlocking() directly, with
 * the real prune.mjs or a script written by the test. CaptureRoadsTest adds a page whose runAsync
 * answers at once with prepared results, and runs the ManualMainQueue by hand until capture()
 * calls back. Both fixtures skip their tests where Node.js is not found.
 */
#include "designpages/AuthoredStyleCapture.h"

#include "platform/JsonWriter.h"
#include "platform/ManualMainQueue.h"
#include "tests/storybook/ProjectTestSupport.h"

#include <gtest/gtest.h>
#include <thread>

namespace morvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Looked up once, during static initialisation. An empty path stands for no Node.js, which SetUp()
// turns into a skip.
const fs::path kNode = AuthoredStyleCapture::nodeExecutable().value_or("");

// What the extraction script answers for a page with one styled element.
const std::string kExtraction = R"json({"version":1,"title":"Card","html":{"attributes":{"lang":"en"}},
 "body":{"attributes":{"class":"sb-show-main","onload":"x()"},"html":"<div class=\"card\">Hi</div>"},
 "rules":[{"type":"group","rules":[
   {"type":"style","used":true,"css":".card { color: rgb(1, 2, 3); }"},
   {"type":"style","used":false,"css":".unused { color: red; }"},
   {"type":"group","prelude":"@media (min-width: 600px)","rules":[
     {"type":"style","used":true,"css":".card { padding: 4px; }"}]},
   {"type":"group","prelude":"@media print","rules":[{"type":"style","used":false,"css":".unused { top: 0; }"}]},
   {"type":"font-face","family":"inter","css":"@font-face { font-family: Inter; }"},
   {"type":"font-face","family":"roboto","css":"@font-face { font-family: Roboto; }"},
   {"type":"keyframes","name":"spin","css":"@keyframes spin { }"},
   {"type":"style","used":true,"css":".x::after { content: \"</style><script>\"; }"}]}],
 "fontFamilies":["inter"],"animationNames":[]})json";

fs::path pruneScript() {
    return AuthoredStyleCapture::resources().value_or("") / "prune.mjs";
}

class AuthoredStyleCaptureTest : public testing::Test {
  protected:
    void SetUp() override {
        if (kNode.empty()) GTEST_SKIP() << "no Node.js";
    }
    // A pruning script of the test's own.
    fs::path script(const std::string& text) {
        // The file name is fixed, so another call replaces the previous script; the table of
        // failing scripts below relies on that.
        auto file = folder / "prune.mjs";
        test::writeText(file, text);
        return file;
    }
    fs::path folder = test::makeTempFolder("capture-scripts");
};

TEST_F(AuthoredStyleCaptureTest, NodeIsFoundOnThePathFirstThenInTheSystemFolders) {
    auto bin = test::makeTempFolder("node-bin");
    test::makeExecutable(bin / "node", "#!/bin/sh\n");
    test::writeText(folder / "node", "not executable");
    struct Case {
        std::string path;
        fs::path expected;
    };
    // The leading colons in the first case make two empty entries, and the folder after them holds
    // a node file that is not executable, so three entries must be passed over before bin is
    // reached. The last two cases offer nothing usable and must end at the same Node.js as the
    // default lookup.
    const std::vector<Case> cases = {
        {"::" + folder.string() + ":" + bin.string(), bin / "node"},
        {bin.string() + ":/usr/bin", bin / "node"},
        {folder.string(), kNode},
        {"", kNode},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        EXPECT_EQ(AuthoredStyleCapture::nodeExecutable(test.path).value_or(""), test.expected);
    }
}

TEST_F(AuthoredStyleCaptureTest, PruningKeepsTheAuthoredRulesThatApplyInOneMarkedStyleElement) {
    auto html = AuthoredStyleCapture::pruneBlocking(kExtraction, kNode, pruneScript());
    ASSERT_TRUE(html) << html.error().message;
    // Rules marked used stay in their order and the .unused ones go. The print group is left with
    // no rules and disappears with its prelude, while the min-width group keeps its one rule.
    // Roboto is missing from fontFamilies and spin from animationNames, so both are dropped. The
    // closing tag inside the content string becomes <\/style>: CSS reads the same text, but the
    // HTML parser no longer sees the end of the style element.
    EXPECT_EQ(*html, "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                     "content=\"width=device-width,initial-scale=1\"><title>Card</title><style "
                     "data-morvex-authored-css>\n"
                     ".card { color: rgb(1, 2, 3); }\n"
                     "@media (min-width: 600px) {\n.card { padding: 4px; }\n}\n"
                     "@font-face { font-family: Inter; }\n"
                     ".x::after { content: \"<\\/style><script>\"; }\n"
                     "</style></head><body class=\"sb-show-main\" onload=\"x()\" data-morvex-design-root>"
                     "<div class=\"card\">Hi</div></body></html>\n");
}

TEST_F(AuthoredStyleCaptureTest, ThePrunerSeesOnlyPathAndItsFolderAndAnythingOddIsUnreadable) {
    // Writes its environment and folder as the design, then the folder must be gone.
    auto environment = script(R"(import {writeFileSync} from 'node:fs';
writeFileSync(process.argv[3], JSON.stringify({env: process.env, cwd: process.cwd(),
  input: process.argv[2]}) + ' data-morvex-design-root data-morvex-authored-css');
)");
    // An answer is accepted only with both data-morvex markers in it, which is why the script
    // appends them to its JSON report.
    auto answer = AuthoredStyleCapture::pruneBlocking("{}", kNode, environment);
    ASSERT_TRUE(answer) << answer.error().message;
    // Cuts the markers off again, leaving the JSON alone.
    auto report = parseJson(answer->substr(0, answer->find(" data-morvex")));
    ASSERT_TRUE(report);
    // The folder name differs from run to run, so HOME is taken from the report and put into the
    // expected environment. The comparison is still exact: a third variable would fail it.
    auto home = (*report)["env"].value("HOME", "");
    EXPECT_EQ((*report)["env"], nlohmann::json({{"PATH", "/usr/bin:/bin"}, {"HOME", home}}));
    EXPECT_TRUE(fs::path(home).filename().string().starts_with("morvex-capture-")) << home;
    EXPECT_EQ((*report)["input"], (fs::path(home) / "input.json").string());
    EXPECT_FALSE(fs::exists(home)) << "the working folder is removed";

    struct Case {
        std::string name;
        std::string text;
    };
    // Each script fails at another point: output that lacks one marker, a non-zero exit code, a
    // normal exit without an output file, and a process that never ends because its timer keeps it
    // alive.
    const std::vector<Case> cases = {
        {"no authored-css marker", "import {writeFileSync} from 'node:fs'; writeFileSync(process.argv[3], "
                                   "'<body data-morvex-design-root>');"},
        {"fails", "process.exit(3);"},
        {"writes nothing", ""},
        {"hangs", "setInterval(() => {}, 1000);"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto started = std::chrono::steady_clock::now();
        // The limit of 1.5 s is there for the hanging script. The 10 s bound below leaves room for
        // a slow machine and still shows that the call did not wait for the script to end.
        auto result = AuthoredStyleCapture::pruneBlocking("{}", kNode, script(test.text), 1500ms);
        ASSERT_FALSE(result);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
        // For a script that exits normally without output the test asks for a failure but leaves
        // its code open.
        if (test.name != "writes nothing") {
            EXPECT_EQ(result.error().code, AuthoredStyleCapture::kCorruptCode);
        }
    }
}

// The page as the capture sees it: the extraction script and the built-in
// capture each answer what the test says; every run is recorded.
class CaptureRoadsTest : public AuthoredStyleCaptureTest {
  protected:
    Result<std::string> capture() {
        AuthoredStyleCapturePage page;
        // Shows that the zoom reaches the built-in capture, whose script then begins with const
        // capturePageZoom = 2.0;.
        page.pageZoom = 2;
        page.runAsync = [this](std::string body, AuthoredStyleCapturePage::Answer done) {
            // Any script other than the extractor counts as the built-in capture and is recorded
            // by its first line, enough to see the zoom without repeating the whole script.
            bool extraction = body == AuthoredStyleCapture::extractor();
            runs.push_back(extraction ? "extract" : body.substr(0, body.find('\n')));
            done(extraction ? extractionAnswer : fallbackAnswer);
        };
        std::optional<Result<std::string>> outcome;
        AuthoredStyleCapture::capture(page, "return 'built-in';", queue,
                                      [&](Result<std::string> result) { outcome = std::move(result); });
        // No main loop runs in this test, so the queue is emptied by hand. The counter grows by 10
        // ms a round, which gives up after about 20 s of sleeping.
        for (auto waited = 0ms; !outcome && waited < 20s; waited += 10ms) {
            queue.runPending();
            std::this_thread::sleep_for(10ms);
        }
        return outcome.value_or(fail("no answer"));
    }

    ManualMainQueue queue;
    // Page scripts answer in JSON, so the extraction, itself JSON text, is encoded once more as a
    // JSON string. The fallback answer below carries its own quotes for the same reason.
    Result<std::string> extractionAnswer = writeJson(nlohmann::json(kExtraction)).value();
    Result<std::string> fallbackAnswer = R"("<!doctype html><body data-morvex-design-root></body>")";
    std::vector<std::string> runs;
};

TEST_F(CaptureRoadsTest, TheAuthoredRoadComesFirstAndTheBuiltInCaptureCatchesItsFailures) {
    ASSERT_TRUE(AuthoredStyleCapture::extractor()) << "the capture runtime's extraction script is missing";
    auto preferred = capture();
    ASSERT_TRUE(preferred) << preferred.error().message;
    EXPECT_NE(preferred->find("data-morvex-authored-css"), std::string::npos);
    // A single run means the built-in capture was not started at all when the authored road
    // succeeded.
    EXPECT_EQ(runs, std::vector<std::string>{"extract"});

    struct Case {
        std::string name;
        Result<std::string> extraction;
    };
    // The three cases break successive stages: the page script fails, it answers an object where a
    // string is expected, and it answers a string that the pruner cannot use.
    const std::vector<Case> cases = {
        {"extraction throws", fail("Wait for the story preview to finish loading.")},
        {"extraction answers no text", "{\"v\":1}"},
        {"pruning fails on what it was given", "\"not a capture\""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // runs collects over all calls of capture(), so it is emptied to show this case alone.
        runs.clear();
        extractionAnswer = test.extraction;
        auto result = capture();
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(*result, "<!doctype html><body data-morvex-design-root></body>");
        EXPECT_EQ(runs, (std::vector<std::string>{"extract", "const capturePageZoom = 2.0;"}));
    }
}

TEST_F(CaptureRoadsTest, ACancelledCaptureEndsAndAnEmptyBuiltInCaptureIsUnreadable) {
    // Cancelling is the one extraction failure here that must not lead to the built-in capture;
    // the single recorded run proves it.
    extractionAnswer = fail("The preview was closed.", std::string(AuthoredStyleCapture::kCancelledCode));
    auto cancelled = capture();
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().code, AuthoredStyleCapture::kCancelledCode);
    EXPECT_EQ(runs, std::vector<std::string>{"extract"});

    extractionAnswer = fail("page error");
    // This is valid JSON for an empty string, so the script itself succeeded and the emptiness of
    // the design is what gets reported.
    fallbackAnswer = "\"\"";
    auto empty = capture();
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().code, AuthoredStyleCapture::kCorruptCode);
    // When both roads fail, the caller sees the message of the built-in capture and not the page
    // error from the extraction.
    fallbackAnswer = fail("Wait for the story preview to finish loading.");
    auto loading = capture();
    ASSERT_FALSE(loading);
    EXPECT_EQ(loading.error().message, "Wait for the story preview to finish loading.");
}

} // namespace
} // namespace morvex
