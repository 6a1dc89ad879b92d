/*
 * Starts the application on a document holding one HTML frame, then has an agent script read that
 * frame through the endpoint, addressed by the ids of the document and the frame. The script
 * prints one JSON report with an entry for each step. Two helpers unpack the entries: one expects
 * success and parses the answer's text, the other expects an error and returns its structured
 * part. The document must be on disk before the application opens it, and the endpoint must be
 * listening before the script starts.
 */
#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "tests/app/RunningMorvex.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempHome.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace morvex {
namespace {

namespace fs = std::filesystem;

const fs::path kFrameReaderPeer = morvex::test::sourcePath("tests/peers/mcp-client");

// The expected results below hang on this markup: two visible buttons in this order, and a third
// inside a hidden block that must not appear in the outline. A button added or moved here changes
// the totals and positions checked later.
constexpr const char* kPricingPage = R"(<!DOCTYPE html><html><head><style>body{margin:0;font:16px sans-serif}
.plan{display:flex;gap:12px}</style></head><body><main style="padding:24px">
<h1>Pricing</h1><p>Pick the plan that fits.</p>
<div class="plan"><button>Start trial</button><button>Contact sales</button></div>
<div hidden><button>Secret</button></div>
</main></body></html>)";

TEST(AppFrameInspectionE2ETest, AnAgentReadsTheOutlineAndFindsNodesOfAnHTMLFrame) {
    ASSERT_TRUE(fs::exists(kFrameReaderPeer / "node_modules/@modelcontextprotocol/sdk/package.json"))
        << "run tests/peers/install.sh first";
    ASSERT_FALSE(test::loopbackPortAccepts()) << "something else already listens on 127.0.0.1:7357";
    test::TempHome home;

    MorvexDocument document;
    document.id = Uuid::random();
    document.title = "Pricing";
    document.pages = {CanvasPage::initial()};
    // Kept in a variable because its id is needed again, for the script's arguments and for the
    // check of the resolved frame.
    auto frame = CanvasNode::make("Pricing page", 80, 80, 640, 480, HTMLArtboardContent{kPricingPage});
    document.items = {frame};
    auto file = home.root() / "Pricing.morvex";
    ASSERT_TRUE(writeFileAtomically(file, *encodeMorvexDocument(document, DocumentLayout::pretty)));

    test::RunningMorvex app(home.root(), file);
    ASSERT_FALSE(app.display().empty()) << "the application's X server did not start";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Without this wait the script could try to connect while the application is still starting.
    while (!test::loopbackPortAccepts() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(test::loopbackPortAccepts());

    int status = -1;
    auto output = test::commandOutput("node '" + (kFrameReaderPeer / "agent-reads-html-frame.mjs").string() +
                                          "' http://127.0.0.1:7357/mcp " + document.id.toString() + " " +
                                          frame.id.toString(),
                                      status);
    ASSERT_EQ(status, 0) << output;
    auto report = nlohmann::json::parse(output, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << output;
    // Uses EXPECT since ASSERT cannot be used in a lambda that returns a value, so the test goes
    // on after a failed step. A missing text is read as JSON null, and text that is not JSON gives
    // a discarded value instead of an exception.
    auto answer = [&](const char* step) {
        const auto& result = report[step];
        EXPECT_FALSE(result.value("isError", false)) << step << ": " << result.dump();
        return nlohmann::json::parse(result["content"][0].value("text", "null"), nullptr, false);
    };
    // The reverse of answer: a step that succeeded is the failure here. Without structured content
    // it returns an empty object, whose message then compares unequal to the expected one.
    auto failure = [&](const char* step) {
        const auto& result = report[step];
        EXPECT_TRUE(result.value("isError", false)) << step << ": " << result.dump();
        return result.value("structuredContent", nlohmann::json::object());
    };

    auto resolved = answer("resolved");
    EXPECT_EQ(resolved["artboard"]["id"], frame.id.toString());
    EXPECT_EQ(resolved["artboard"]["type"], "html");
    EXPECT_EQ(resolved["documentPath"], file.string());

    auto outline = answer("outline");
    ASSERT_TRUE(outline["nodes"].is_array()) << outline.dump();
    std::vector<std::string> names;
    for (const auto& row : outline["nodes"])
        names.push_back(row.value("name", ""));
    EXPECT_NE(std::ranges::find(names, "Start trial"), names.end()) << outline.dump();
    EXPECT_EQ(std::ranges::find(names, "Secret"), names.end()) << "hidden nodes stay out";
    // The total agrees with the rows returned, so the list was not cut short.
    EXPECT_EQ(outline["total"], outline["nodes"].size());

    auto buttons = answer("buttons");
    // Has to stop the test when it fails, because the lines below index the first two rows.
    ASSERT_EQ(buttons["total"], 2) << buttons.dump();
    EXPECT_EQ(buttons["nodes"][0]["name"], "Start trial");
    EXPECT_EQ(buttons["nodes"][1]["role"], "button");
    EXPECT_EQ(buttons["nodes"][0]["tag"], "button");
    // A width above zero shows that the button was measured in a page that had been laid out, not
    // just read from the markup.
    EXPECT_GT(buttons["nodes"][0]["width"].get<double>(), 0);

    auto query = answer("query");
    EXPECT_GE(query["total"].get<int>(), 1) << "the query matches whatever its case";

    // maxBytes 10 counts as 1,000, too small for the node with its styles:
    // a summary comes back instead of cut HTML.
    auto node = answer("node");
    EXPECT_EQ(node["tag"], "button");
    EXPECT_EQ(node["tooLarge"], true) << node.dump();
    EXPECT_FALSE(node.contains("html"));
    EXPECT_EQ(node["message"], "Request a smaller subtree using the outline. HTML was not truncated.");

    auto ambiguous = failure("ambiguous");
    EXPECT_EQ(ambiguous["message"], "Selector matched 3 nodes. Supply a unique selector or nodeId.");
    EXPECT_EQ(ambiguous["code"], "invalid_request");
    EXPECT_EQ(failure("notAFrame")["message"], "itemId must identify an HTML frame");
    // The refused requests above must not have brought the application down.
    EXPECT_TRUE(app.isRunning());
}

} // namespace
} // namespace morvex
