/*
 * Runs the application inside the test's own process, so that what an agent script is told over
 * the endpoint can be compared directly with the canvas model. The script runs three times, to
 * build a frame, to race an edit against another change and to rearrange layers, and the later
 * runs use ids taken from the receipts of the first. Between them the test undoes and redoes the
 * agent's last edit. Revisions tie the two sides together: the one computed from the model must
 * equal the one in the receipt that describes that state.
 */
#include "app/MorvexDocumentContext.h"
#include "document/CanvasModel.h"
#include "mcp/McpServer.h"
#include "mcp/tools/ItemRevision.h"
#include "store/AppStore.h"
#include "tests/app/AppTestSupport.h"
#include "tests/mcp/LoopbackClient.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/SourceTree.h"
#include "tests/support/ui/MainLoopWait.h"

#include <filesystem>
#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

const fs::path kAgentPeer = sourcePath("tests/peers/mcp-client");

// The answers of one run of the agent script against the running endpoint.
nlohmann::json runAgent(std::uint16_t port, const std::string& arguments) {
    std::string output;
    int status = -1;
    // The endpoint answers from this process, so its loop has to keep turning while the command
    // blocks; otherwise the script would wait for answers that cannot come.
    serveWhile([&] {
        output = commandOutput("node '" + (kAgentPeer / "agent-edits-html-frame.mjs").string() +
                                   "' http://127.0.0.1:" + std::to_string(port) + "/mcp " + arguments,
                               status);
    });
    EXPECT_EQ(status, 0) << output;
    auto report = nlohmann::json::parse(output, nullptr, false);
    EXPECT_FALSE(report.is_discarded()) << output;
    return report;
}

// An error result is recorded as a test failure, but its text is still returned; a result without
// content gives an empty string.
std::string textOf(const nlohmann::json& result) {
    EXPECT_FALSE(result.value("isError", false)) << result.dump();
    return result.contains("content") ? result["content"][0].value("text", "") : "";
}

// Empty text or text that is not JSON gives a discarded value, not an exception. Callers therefore
// check is_object before they read fields.
nlohmann::json receiptOf(const nlohmann::json& result) {
    return nlohmann::json::parse(textOf(result), nullptr, false);
}

// Returns a copy, so a result keeps the state it was taken in while the model changes; look the
// item up again to see later edits.
std::optional<CanvasNode> itemNamed(const CanvasModel& model, const Uuid& id) {
    for (const auto& item : model.items())
        if (item.id == id) return item;
    return std::nullopt;
}

// A missing item gives an empty string, but an item of another kind makes std::get throw, so pass
// only ids of HTML frames.
std::string htmlOf(const CanvasModel& model, const Uuid& id) {
    auto item = itemNamed(model, id);
    return item ? std::get<HTMLArtboardContent>(item->content).html : std::string();
}

TEST(AppHtmlFrameAgentE2ETest, AnAgentBuildsAndEditsAFrameAndThePersonUndoesItsEdit) {
    ASSERT_TRUE(fs::exists(kAgentPeer / "node_modules/@modelcontextprotocol/sdk/package.json"))
        << "run tests/peers/install.sh first";
    gchar* node = g_find_program_in_path("node");
    ASSERT_TRUE(node) << "node is not on PATH";
    // GLib hands over a newly allocated string. When the assertion above stops the test the
    // pointer is null, so nothing is left to free.
    g_free(node);

    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto& app = running.delegate();
    McpServer& server = app.mcpServer();
    // The port is read from the server for each run of the script, so the server must be listening
    // first.
    ASSERT_TRUE(runMainLoopUntil([&] { return server.state() == McpServer::State::listening; }));
    auto tab = app.activeContext();
    ASSERT_TRUE(tab);
    CanvasModel& model = tab->model();

    auto built = runAgent(server.port(), "build");
    auto added = receiptOf(built["add"]);
    ASSERT_TRUE(added.is_object()) << built["add"].dump();
    EXPECT_EQ(added["created"], true);
    EXPECT_EQ(added["title"], "Agent frame");
    EXPECT_EQ(added["geometry"], (nlohmann::json{{"x", 80}, {"y", 80}, {"width", 640}, {"height", 360}}));
    EXPECT_FALSE(added.contains("verificationErrors")) << added.dump();
    EXPECT_GE(added["outline"]["total"].get<int>(), 3) << "the page's layers, read after the frame was made";
    auto frameID = *Uuid::parse(added["itemId"].get<std::string>());

    auto text = receiptOf(built["text"]);
    auto batch = receiptOf(built["batch"]);
    ASSERT_TRUE(text.is_object() && batch.is_object()) << built.dump();
    EXPECT_EQ(text["updatedNodes"][0]["text"], "After");
    EXPECT_EQ(text["previewRendered"], true) << text.dump();
    // The nested defaults turn a missing screenshot into width 0, which fails the comparison
    // instead of throwing.
    EXPECT_GT(text.value("screenshot", nlohmann::json::object()).value("width", 0), 0) << text.dump();
    ASSERT_EQ(built["text"]["content"].size(), 2u) << "the picture travels as an image block";
    EXPECT_EQ(built["text"]["content"][1]["type"], "image");
    // Guards the indexing below. The two node ids read there are handed to the arrange run near
    // the end.
    ASSERT_EQ(batch["results"].size(), 2u);
    auto noteID = batch["results"][0]["updatedNodes"][0]["nodeId"].get<std::string>();
    auto boxID = batch["results"][1]["updatedNodes"][0]["nodeId"].get<std::string>();
    EXPECT_EQ(batch["results"][1]["updatedNodes"][0]["name"], "Drop box");

    const auto& rolledBack = built["rolledBack"];
    EXPECT_EQ(rolledBack.value("isError", false), true) << rolledBack.dump();
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the reason after it open.
    EXPECT_EQ(rolledBack["structuredContent"]["message"].get<std::string>().rfind("Batch rolled back: ", 0),
              0u)
        << rolledBack.dump();

    // The document holds what the receipts describe, and nothing of the batch that failed.
    auto html = htmlOf(model, frameID);
    EXPECT_NE(html.find("After"), std::string::npos) << html;
    EXPECT_NE(html.find("rgb(200, 0, 0)"), std::string::npos) << html;
    EXPECT_NE(html.find("Drop box"), std::string::npos) << html;
    EXPECT_EQ(html.find("Never"), std::string::npos) << html;
    // The revision is computed afresh from the stored item, so the batch's receipt must describe
    // the frame as it now stands. The two checks after it make sure that each edit changed the
    // revision.
    EXPECT_EQ(*itemRevision(*itemNamed(model, frameID)), batch["revision"]);
    EXPECT_NE(text["revision"], batch["revision"]);
    EXPECT_NE(added["revision"], text["revision"]);

    // Edit ▸ Undo takes the agent's last edit back: the frame is again what
    // the earlier receipt described, and that later receipt is stale.
    running.command("undo");
    html = htmlOf(model, frameID);
    EXPECT_EQ(html.find("Drop box"), std::string::npos) << html;
    EXPECT_NE(html.find("After"), std::string::npos) << html;
    // One undo takes back both edits of the batch, and the revision returns to its earlier value,
    // so it cannot be a counter that only grows.
    EXPECT_EQ(*itemRevision(*itemNamed(model, frameID)), text["revision"]);
    // Puts the batch back, because the arrange run needs the note and the box it made.
    running.command("redo");
    EXPECT_EQ(*itemRevision(*itemNamed(model, frameID)), batch["revision"]);

    // An edit made against a frame that changed meanwhile is refused whole.
    auto raced = runAgent(server.port(), "race " + frameID.toString());
    const auto& attempts = raced["attempts"];
    ASSERT_FALSE(attempts.empty()) << raced.dump();
    // Only the last attempt has to end in a refusal. Its rename must have gone through while its
    // edit left no text in the frame.
    const auto& last = attempts.back();
    ASSERT_EQ(last["edit"].value("isError", false), true) << "no edit was refused: " << raced.dump();
    const auto& refusal = last["edit"]["structuredContent"];
    EXPECT_EQ(refusal["code"], "revision_conflict") << refusal.dump();
    EXPECT_EQ(refusal["retryable"], true);
    EXPECT_EQ(textOf(last["rename"]), "Updated HTML wireframe " + frameID.toString() + ".");
    EXPECT_EQ(htmlOf(model, frameID).find(last["text"].get<std::string>()), std::string::npos)
        << "nothing of the refused edit landed";

    auto arranged = runAgent(server.port(), "arrange " + frameID.toString() + " " + noteID + " " + boxID);
    const std::string loosePrefix = "Created canvas layer ";
    auto loose = textOf(arranged["loose"]);
    ASSERT_EQ(loose.rfind(loosePrefix, 0), 0u) << loose;
    // The rest of the message after the prefix must be the id alone: the prefix is 21 characters
    // long, so parsing starts at the 22nd.
    auto looseItem = itemNamed(model, *Uuid::parse(loose.substr(loosePrefix.size())));
    ASSERT_TRUE(looseItem);
    EXPECT_EQ(looseItem->canvasKind, HTMLCanvasKind::text);
    EXPECT_EQ(looseItem->x, 900);
    EXPECT_EQ(textOf(arranged["insert"]), "Inserted HTML layer in frame.");
    EXPECT_EQ(textOf(arranged["reparent"]), "Reparented HTML layer in frame.");
    EXPECT_EQ(textOf(arranged["rename"]), "Updated HTML wireframe " + frameID.toString() + ".");
    EXPECT_EQ(itemNamed(model, frameID)->title, "Renamed by agent");
    EXPECT_EQ(app.activeContext()->store().selectedItemID(), frameID) << "the frame the layers went into";

    // The frame's page takes the layer and the move on its own time, and
    // stores its document once it has.
    const std::regex noteInBox(R"re(id="box"[^>]*>\s*<p[^>]*id="note")re");
    // Reads the model again on each pass and needs both changes in the same HTML. The colour may
    // be stored in either spelling, since hexadecimal AA is 170; on a timeout the last HTML is
    // printed.
    EXPECT_TRUE(runMainLoopUntil([&] {
        auto now = htmlOf(model, frameID);
        bool shape =
            now.find("#00AA00") != std::string::npos || now.find("rgb(0, 170, 0)") != std::string::npos;
        return std::regex_search(now, noteInBox) && shape;
    })) << htmlOf(model, frameID);
}

} // namespace
} // namespace morvex::test
