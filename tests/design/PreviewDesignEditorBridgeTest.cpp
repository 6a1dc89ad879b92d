/*
 * Checks the bridge between the app and the design editor that runs inside a page, using a fake
 * browser that records scripts, a desktop that records requests and a queue whose clock the test
 * moves. The usual path is loadEnabledPage, which takes a document through loading and install,
 * then postSnapshot, which plays the page's first report and makes the editor ready. From then on
 * commands appear as scripts in page->asyncCalls, where sentCommands and installs read them back.
 * Those lists grow over a whole test unless asyncCalls is cleared. Traffic from the page goes
 * through postFromPage and has to carry the nonce of an install.
 */
#include "preview/PreviewDesignEditorBridge.h"

#include "platform/ManualMainQueue.h"
#include "tests/design/FontFixture.h"
#include "tests/preview/PreviewFakes.h"
#include "tests/support/TempHome.h"

#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace morvex::test {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// The desktop as plain records; imports and the clipboard answer when the test says.
class RecordingDesktop : public DesignEditorDesktop {
  public:
    std::vector<std::pair<std::string, std::string>> written;
    // Callbacks are kept in the order they were asked for, and the test calls them by index. That
    // lets an answer come late, after a new document has started to load.
    std::vector<std::function<void(DesignEditorClipboard)>> clipboardReads;
    std::vector<std::function<void(std::optional<std::filesystem::path>)>> chooserAnswers;
    int focusRequests = 0;
    // Files and web addresses share this list, so an index counts imports of both kinds in the
    // order they began. The first half holds the path or the address, the second the callback that
    // finishes the import.
    std::vector<std::pair<std::string, std::function<void(Result<ImportedImage>)>>> imports;

    void writeDesignLayers(const std::string& html, const std::string& text) override {
        written.emplace_back(html, text);
    }
    void readClipboard(std::function<void(DesignEditorClipboard)> done) override {
        clipboardReads.push_back(std::move(done));
    }
    void chooseImageFile(PreviewBrowser&,
                         std::function<void(std::optional<std::filesystem::path>)> done) override {
        chooserAnswers.push_back(std::move(done));
    }
    void focusWebView(PreviewBrowser&) override { ++focusRequests; }
    void importImageFile(const std::filesystem::path& file,
                         std::function<void(Result<ImportedImage>)> done) override {
        imports.emplace_back(file.string(), std::move(done));
    }
    void importRemoteImage(const std::string& url, std::function<void(Result<ImportedImage>)> done) override {
        imports.emplace_back(url, std::move(done));
    }
};

ImportedImage storedImage(std::string name) {
    ImportedImage image;
    // The source is built before the name is moved away on the next line; the other way round it
    // would end in an empty name.
    image.source = "morvex-asset://stored/" + name;
    image.name = std::move(name);
    return image;
}

// The value of `const <name> = JSON.parse("…");` in a bound script.
std::optional<Json> boundArgument(const std::string& script, const std::string& name) {
    // The search text includes the opening bracket, so a script that lacks the binding gives
    // nullopt. The helpers below use that to tell one kind of script from another.
    std::string prefix = "const " + name + " = JSON.parse(";
    auto start = script.find(prefix);
    if (start == std::string::npos) return std::nullopt;
    start += prefix.size();
    // The end is found by the bracket, semicolon and line break together. JSON writes a line break
    // inside a string as an escape, so this sequence cannot occur within the argument itself.
    auto end = script.find(");\n", start);
    // The value is encoded twice: the script holds a string literal whose content is JSON text.
    // The first parse yields the text, the second the value, so "\"move\"" becomes "move" with its
    // quotes and then the plain string.
    Json literal = Json::parse(script.substr(start, end - start));
    return Json::parse(literal.get<std::string>());
}

struct SentCommand {
    std::string action;
    Json values;
};

class BridgeTest : public testing::Test {
  protected:
    // The bridge starts out attached to the fake page but with no document configured. Tests that
    // want an editor call loadEnabledPage themselves, and a few rely on its absence.
    BridgeTest() : page(std::make_shared<FakeBrowser>(PreviewBrowserSettings{})), bridge(queue) {
        desktop = std::make_shared<RecordingDesktop>();
        bridge.setDesktop(desktop);
        bridge.attach(page);
        bridge.onSnapshot = [this](const DesignEditorSnapshot&) { ++snapshots; };
        bridge.onError = [this](const std::string& message) { errors.push_back(message); };
    }

    // An HTML frame whose document has loaded, selected.
    void loadEnabledPage(bool active = true, bool composition = false,
                         std::optional<std::string> edits = std::nullopt) {
        // The order is that of a real load. Settings arrive while the document is still loading,
        // and the install has to follow documentDidLoad, because a loading document refuses it.
        bridge.documentWillLoad();
        bridge.configure(true, composition, edits, active, 1);
        bridge.documentDidLoad();
        bridge.install(false);
    }

    std::vector<std::string> installs() const {
        std::vector<std::string> found;
        for (const auto& [body, done] : page->asyncCalls)
            if (boundArgument(body, "installArguments")) found.push_back(body);
        return found;
    }
    std::vector<SentCommand> sentCommands() const {
        std::vector<SentCommand> found;
        for (const auto& [body, done] : page->asyncCalls)
            if (body.ends_with("window.__morvexDesignEditor?.command(action, values);"))
                found.push_back(
                    {boundArgument(body, "action")->get<std::string>(), *boundArgument(body, "values")});
        return found;
    }
    std::vector<std::string> sentActions() const {
        std::vector<std::string> actions;
        for (const auto& command : sentCommands())
            actions.push_back(command.action);
        return actions;
    }
    std::string nonce() const {
        auto all = installs();
        // Before any install there is no nonce, and the empty text is returned. Otherwise the last
        // install counts, because a reload gives the runtime a new one.
        if (all.empty()) return {};
        // The install arguments are bound as a string that itself holds JSON, so one more parse is
        // needed here than for a command's values.
        Json arguments = Json::parse(boundArgument(all.back(), "installArguments")->get<std::string>());
        return arguments["nonce"].get<std::string>();
    }
    // Posts as the installed runtime does.
    void postFromPage(Json message, std::optional<std::string> withNonce = std::nullopt) {
        // The nonce is added last and replaces any in the message. Passing one explicitly lets a
        // test speak as an older page or as a stranger.
        message["nonce"] = withNonce ? *withNonce : nonce();
        // The page posts a text, which reaches the handler as JSON.
        page->post(Json(message.dump()).dump(), PreviewDesignEditorBridge::kMessageHandlerName);
    }
    void postSnapshot(Json extra = Json::object(), std::vector<std::string> selected = {},
                      bool editing = false) {
        DesignEditorSnapshot snapshot;
        snapshot.tool = "move";
        snapshot.selectedIDs = std::move(selected);
        snapshot.editingText = editing;
        // Extra keys such as html or edits sit beside the snapshot and not inside it. An empty {}
        // argument arrives as a JSON null, which turns into an object on the first assignment.
        Json message = extra;
        message["snapshot"] = encode(snapshot);
        postFromPage(message);
    }

    // The queue has to stay above the bridge. Members are built in this order and destroyed in
    // reverse, so the queue exists before the bridge receives it and outlives it.
    ManualMainQueue queue;
    std::shared_ptr<FakeBrowser> page;
    std::shared_ptr<RecordingDesktop> desktop;
    PreviewDesignEditorBridge bridge;
    int snapshots = 0;
    std::vector<std::string> errors;
};

TEST_F(BridgeTest, AWebPageNeverGetsAnEditorAndDropsEveryCommand) {
    bridge.documentWillLoad();
    bridge.configure(false, false, std::nullopt, true, 1);
    bridge.documentDidLoad();
    // Even a forced install does nothing when the page is not an editable frame, and the command
    // that follows is dropped instead of being queued for later.
    bridge.install(true);
    bridge.command("select", {{"id", "n-0"}});
    EXPECT_TRUE(page->asyncCalls.empty());
    EXPECT_EQ(bridge.pendingCommandCount(), 0u);
}

TEST_F(BridgeTest, InstallsOnlyOnceTheDocumentHasLoadedWithTheItemsSettings) {
    bridge.documentWillLoad();
    bridge.isLooseCanvasItem = true;
    bridge.configure(true, true, R"({"version":1,"nodes":[],"removed":["n-0"]})", true, 1.5);
    bridge.install(true);
    EXPECT_TRUE(installs().empty()) << "a loading document blocks even a forced install";

    bridge.documentDidLoad();
    bridge.install(false);
    ASSERT_EQ(installs().size(), 1u);
    Json arguments = Json::parse(boundArgument(installs()[0], "installArguments")->get<std::string>());
    EXPECT_EQ(arguments["active"], true);
    EXPECT_EQ(arguments["zoom"], 1.5);
    EXPECT_EQ(arguments["composition"], true);
    EXPECT_EQ(arguments["edits"], R"({"version":1,"nodes":[],"removed":["n-0"]})");
    EXPECT_EQ(arguments["looseCanvasItem"], true);
    // The fixture sets no onHistoryTransaction, and that is what makes the bridge leave the
    // history to the page.
    EXPECT_EQ(arguments["managedHistory"], false) << "nobody takes history transactions";
    EXPECT_FALSE(arguments["nonce"].get<std::string>().empty());
}

TEST_F(BridgeTest, ADeferredInactiveEditorWaitsUntilACommandArrives) {
    bridge.setDefersInactiveInstallation(true);
    loadEnabledPage(false);
    EXPECT_TRUE(installs().empty());

    // The install goes out during this call, but the command itself stays queued, since a runtime
    // that has been installed has not yet reported a snapshot.
    bridge.command("hover", {{"id", "n-0"}});
    EXPECT_EQ(installs().size(), 1u) << "the queued command makes the deferral give way";
    EXPECT_TRUE(sentCommands().empty());
}

TEST_F(BridgeTest, CommandsQueuedBeforeTheFirstSnapshotAreSentOnceInOrder) {
    loadEnabledPage();
    bridge.command("select", {{"id", "n-0"}});
    bridge.command("styles", {{"left", "24px"}});
    EXPECT_TRUE(sentCommands().empty());

    postSnapshot();
    // A second snapshot must find the queue empty; if the commands were kept after the first, four
    // scripts would be counted below.
    postSnapshot();
    auto sent = sentCommands();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].action, "select");
    EXPECT_EQ(sent[0].values, (Json{{"id", "n-0"}}));
    EXPECT_EQ(sent[1].action, "styles");
    EXPECT_EQ(desktop->focusRequests, 1) << "only a focus action takes the keyboard";
}

TEST_F(BridgeTest, QueuedCommandsSurviveALoadAndMessagesDuringItAreIgnored) {
    loadEnabledPage();
    std::string oldNonce = nonce();
    bridge.command("select", {{"id", "n-0"}});
    bridge.documentWillLoad();
    // This message carries the nonce of the latest install, so the nonce alone would let it pass.
    // It is refused because the document is loading.
    postSnapshot({}, {}, false);
    EXPECT_EQ(snapshots, 0) << "a message while loading counts for nothing";
    EXPECT_TRUE(sentCommands().empty());

    bridge.documentDidLoad();
    bridge.install(false);
    // Here loading is over and only the nonce is out of date, which tests the other half of the
    // rule.
    postFromPage({{"snapshot", encode(DesignEditorSnapshot{})}}, oldNonce);
    EXPECT_EQ(snapshots, 0) << "the old page's late message is not the new runtime's";

    postSnapshot();
    EXPECT_EQ(snapshots, 1);
    EXPECT_EQ(sentActions(), (std::vector<std::string>{"select"}));
}

TEST_F(BridgeTest, AWebViewTakenBackStillHearsTheRuntimeItsPageRuns) {
    loadEnabledPage();
    // The nonce is taken before the web view is exchanged. Another view is attached and starts
    // loading in between, yet the page that comes back still runs its first runtime and goes on
    // using this nonce.
    std::string livePageNonce = nonce();
    auto still = std::make_shared<FakeBrowser>(PreviewBrowserSettings{});
    bridge.attach(still);
    bridge.documentWillLoad();
    bridge.attach(page);
    bridge.documentDidLoad();
    postFromPage({{"snapshot", encode(DesignEditorSnapshot{})}}, livePageNonce);
    EXPECT_EQ(snapshots, 1);
}

TEST_F(BridgeTest, DisablingDropsQueuedCommandsForGood) {
    loadEnabledPage();
    bridge.command("select", {{"id", "n-0"}});
    bridge.configure(false, false, std::nullopt, true, 1);
    EXPECT_EQ(page->evaluated.back(), "window.__morvexDesignEditor?.destroy()");
    // Enabling the editor again must not bring the old selection back: the queue was emptied when
    // it was disabled, and the snapshot that follows finds nothing to send.
    bridge.configure(true, false, std::nullopt, true, 1);
    postSnapshot();
    EXPECT_TRUE(sentCommands().empty());
}

TEST_F(BridgeTest, NewEditsOnAReadyCompositionAreReplacedNotReinstalled) {
    loadEnabledPage(true, true, R"({"version":1,"nodes":[],"removed":["a"]})");
    postSnapshot();
    std::size_t installed = installs().size();

    // Edits, activation and zoom all change in this one call. A composition that is ready takes
    // the edits as a command and keeps its runtime, so the number of installs stays the same.
    bridge.configure(true, true, R"({"version":1,"nodes":[],"removed":["b"]})", false, 2);
    // Having no edits is a state too. It reaches the page as a version 1 document with empty
    // lists, which clears the removal of "b".
    bridge.configure(true, true, std::nullopt, false, 2);
    auto sent = sentCommands();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].action, "replaceEdits");
    EXPECT_EQ(sent[0].values["edits"], R"({"version":1,"nodes":[],"removed":["b"]})");
    EXPECT_EQ(sent[1].values["edits"], R"({"version":1,"nodes":[],"removed":[]})");
    EXPECT_EQ(installs().size(), installed) << "even with activation and zoom changed in the same update";

    // The page's own edits come back through configure unchanged: nothing is sent.
    postSnapshot({{"edits", R"({"version":1,"nodes":[],"removed":["c"]})"}});
    bridge.configure(true, true, R"({"version":1,"nodes":[],"removed":["c"]})", false, 2);
    EXPECT_EQ(sentCommands().size(), 2u);
}

TEST_F(BridgeTest, OnlyAChangedActivationOrZoomNeedsTheRuntime) {
    loadEnabledPage();
    postSnapshot();
    std::size_t installed = installs().size();
    // These are the values loadEnabledPage already used, active at zoom 1, so there is nothing to
    // tell the page.
    bridge.configure(true, false, std::nullopt, true, 1);
    EXPECT_EQ(installs().size(), installed);
    // Activation stays as it was and only the zoom differs. The change is delivered by sending the
    // install script again with the new arguments.
    bridge.setActive(true, 0.5);
    EXPECT_EQ(installs().size(), installed + 1);
}

TEST_F(BridgeTest, SnapshotMessagesKeepTheBridgesBookkeeping) {
    std::vector<std::string> calls;
    bridge.onCommit = [&](const std::string& html) { calls.push_back("commit " + html); };
    bridge.onEdits = [&](const std::string&) { calls.push_back("edits"); };
    bridge.onTextEditingChanged = [&](bool editing) { calls.push_back(editing ? "editing" : "not editing"); };
    loadEnabledPage();

    postSnapshot({}, {"n-0"});
    EXPECT_TRUE(bridge.hasSnapshot());
    EXPECT_TRUE(bridge.hasSelection());
    EXPECT_TRUE(calls.empty()) << "neither html nor edits: only the snapshot";

    postSnapshot({{"html", "<p>a</p>"}}, {"n-0"}, true);
    // The same HTML a second time is still reported as a commit, while the editing state is
    // reported only when it changes, so "editing" appears once. This snapshot also has no selected
    // ids, which clears hasSelection.
    postSnapshot({{"html", "<p>a</p>"}}, {}, true);
    EXPECT_EQ(calls, (std::vector<std::string>{"editing", "commit <p>a</p>", "commit <p>a</p>"}));
    EXPECT_EQ(bridge.lastCommittedHTML, "<p>a</p>");
    EXPECT_FALSE(bridge.hasSelection());
    EXPECT_EQ(desktop->focusRequests, 1) << "typing goes to the page once editing starts";
}

TEST_F(BridgeTest, RowsThePageLeavesOutAreTheLastOnesItSent) {
    std::vector<std::vector<std::string>> reported;
    bridge.onSnapshot = [&](const DesignEditorSnapshot& snapshot) {
        std::vector<std::string> ids;
        for (const auto& layer : snapshot.layers)
            ids.push_back(layer.id);
        reported.push_back(ids);
        // Whoever listens gets complete rows or an empty list, and never has to handle the flag
        // itself.
        EXPECT_FALSE(snapshot.layersUnchanged);
    };
    loadEnabledPage();
    // Builds the short form of a snapshot: the layers key is removed, not left empty, and the flag
    // tells the bridge to use the rows it remembers.
    auto unchangedRows = [&] {
        DesignEditorSnapshot empty;
        empty.tool = "move";
        Json snapshot = encode(empty);
        snapshot.erase("layers");
        snapshot["layersUnchanged"] = true;
        postFromPage({{"snapshot", snapshot}});
    };

    // Rows the bridge never received cannot be filled in: the page is asked for all of them.
    unchangedRows();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_TRUE(reported[0].empty());
    EXPECT_EQ(sentActions(), std::vector<std::string>{"refresh"});

    DesignEditorSnapshot full;
    full.tool = "move";
    full.layers = {
        DesignEditorLayer{.id = "n-0", .name = "Card", .tag = "div"},
        DesignEditorLayer{.id = "n-1", .name = "Title", .tag = "h1", .depth = 1, .parentID = "n-0"}};
    postFromPage({{"snapshot", encode(full)}});
    unchangedRows();
    // Three reports have come in by now: the one without rows, the full one and the short one. The
    // last must have been filled in from the full one before it.
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_EQ(reported[2], (std::vector<std::string>{"n-0", "n-1"}));
    EXPECT_EQ(sentActions().size(), 1u) << "nothing more is asked for";

    // A new document starts without rows again.
    loadEnabledPage();
    unchangedRows();
    EXPECT_TRUE(reported.back().empty());
}

TEST_F(BridgeTest, EventsReachTheirCallbacks) {
    std::vector<std::string> calls;
    bridge.onHover = [&](const std::optional<std::string>& id) {
        calls.push_back("hover " + id.value_or("none"));
    };
    bridge.onPan = [&](double dx, double dy) {
        // The casts to int keep the text short; std::to_string on a double would write 3.000000.
        calls.push_back("pan " + std::to_string(int(dx)) + "," + std::to_string(int(dy)));
    };
    bridge.onActivate = [&] { calls.push_back("activate"); };
    bridge.onDeleteFrame = [&] { calls.push_back("deleteFrame"); };
    bridge.onCanvasCommand = [&](const std::string& command) { calls.push_back("canvas " + command); };
    bridge.onHistoryRequest = [&](const std::string& action) { calls.push_back("history " + action); };
    bridge.onHistoryTransaction = [&](const DesignHistoryTransaction& t) {
        calls.push_back("step " + t.name);
    };
    bridge.onLayerDrop = [&](const HTMLLayerTransfer& transfer) { calls.push_back("drop " + transfer.id); };
    loadEnabledPage();

    DesignHistoryTransaction transaction;
    transaction.name = "Edit layer";
    HTMLLayerTransfer transfer;
    transfer.id = "n-0-1";
    postFromPage({{"kind", "hover"}, {"id", "n-0"}});
    // A null id means that the pointer has left every layer, and it reaches the callback as an
    // empty optional.
    postFromPage({{"kind", "hover"}, {"id", nullptr}});
    postFromPage({{"kind", "pan"}, {"dx", 3}, {"dy", -4}});
    postFromPage({{"kind", "activate"}});
    postFromPage({{"kind", "deleteFrame"}});
    postFromPage({{"kind", "canvasCommand"}, {"command", "duplicate"}});
    postFromPage({{"kind", "historyRequest"}, {"action", "undo"}});
    postFromPage({{"kind", "historyTransaction"}, {"transaction", encode(transaction)}});
    postFromPage({{"kind", "layerDrop"}, {"payload", encode(transfer)}});
    // This kind has no callback of its own. It comes out through onError with a fixed message,
    // which is why it is missing from the list of calls.
    postFromPage({{"kind", "transferError"}});
    // With a wrong nonce the message must vanish without an error. Had it been accepted,
    // "activate" would stand in the list twice.
    postFromPage({{"kind", "activate"}}, "forged");
    // A posted object rather than a text is not the runtime's either.
    page->post(Json{{"kind", "activate"}, {"nonce", nonce()}}.dump(),
               PreviewDesignEditorBridge::kMessageHandlerName);
    EXPECT_EQ(calls, (std::vector<std::string>{"hover n-0", "hover none", "pan 3,-4", "activate",
                                               "deleteFrame", "canvas duplicate", "history undo",
                                               "step Edit layer", "drop n-0-1"}));
    EXPECT_EQ(errors, (std::vector<std::string>{"Could not move this layer"}));
}

TEST_F(BridgeTest, CopyWritesTheClipboardAndPasteSendsItInOrder) {
    loadEnabledPage();
    postSnapshot();
    postFromPage({{"kind", "copy"}, {"html", "<p>a</p><p>b</p>"}, {"text", "a\nb"}});
    ASSERT_EQ(desktop->written.size(), 1u);
    EXPECT_EQ(desktop->written[0], (std::pair<std::string, std::string>{"<p>a</p><p>b</p>", "a\nb"}));

    postFromPage({{"kind", "paste"}});
    // The page is ready, so this command could be sent at once. It has to wait all the same,
    // because overtaking the paste would change what is selected when the content arrives.
    bridge.command("select", {{"id", "n-0"}});
    EXPECT_TRUE(sentCommands().empty()) << "the command after the paste waits for the clipboard";
    ASSERT_EQ(desktop->clipboardReads.size(), 1u);
    desktop->clipboardReads[0]({"<p>a</p>", "a"});
    auto sent = sentCommands();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].action, "paste");
    EXPECT_EQ(sent[0].values, (Json{{"html", "<p>a</p>"}})) << "design layers win over plain text";
    EXPECT_EQ(sent[1].action, "select");
}

TEST_F(BridgeTest, APasteWhoseClipboardArrivesAfterTheDocumentWentWaitsForTheNextPage) {
    loadEnabledPage();
    postSnapshot();
    bridge.command("paste", {});
    bridge.command("select", {{"id", "n-0"}});
    bridge.documentWillLoad();
    // The clipboard answers between two documents. The content is kept with the queued paste, so
    // the next page gets what was on the clipboard when the user pasted, and both commands stay
    // pending.
    desktop->clipboardReads.at(0)({std::nullopt, "plain"});
    EXPECT_TRUE(sentCommands().empty());
    EXPECT_EQ(bridge.pendingCommandCount(), 2u);

    bridge.documentDidLoad();
    bridge.install(false);
    postSnapshot();
    auto sent = sentCommands();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].action, "paste");
    // With no design layers on the clipboard, the plain text goes out under the key text instead
    // of html.
    EXPECT_EQ(sent[0].values, (Json{{"text", "plain"}}));
    EXPECT_EQ(sent[1].action, "select");
}

TEST_F(BridgeTest, APasteTheEditorDidNotAskForWhileInactiveReadsNothing) {
    loadEnabledPage(false);
    // The editor has reported and is ready, so being inactive is the only reason left for ignoring
    // the paste.
    postSnapshot();
    postFromPage({{"kind", "paste"}});
    EXPECT_TRUE(desktop->clipboardReads.empty());
}

TEST_F(BridgeTest, OnlyTheNewestImageImportIsApplied) {
    loadEnabledPage();
    postSnapshot();
    bridge.command("embedImage", {{"url", "https://example.com/a.png"}, {"targetID", "n-0"}});
    bridge.command("embedImage", {{"url", "https://example.com/b.png"}, {"targetID", "n-0"}});
    ASSERT_EQ(desktop->imports.size(), 2u);
    // The answers come in the opposite order to the requests. The second import is applied, and
    // the first, finishing later, must not put its older picture over it.
    desktop->imports[1].second(storedImage("b.png"));
    desktop->imports[0].second(storedImage("a.png"));
    auto sent = sentCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].action, "image");
    EXPECT_EQ(sent[0].values, (Json{{"url", "morvex-asset://stored/b.png"}, {"targetID", "n-0"}}));
}

TEST_F(BridgeTest, ImageSourcesAreImportedOrPassedAsTheyAre) {
    loadEnabledPage();
    postSnapshot();
    // A file address is turned into a plain path and imported before the page hears of it. With
    // the same command, the web address further down goes to the page unchanged; embedImage is
    // what makes the app import such an address.
    bridge.command("image", {{"url", "file:///tmp/photo.png"}});
    ASSERT_EQ(desktop->imports.size(), 1u);
    EXPECT_EQ(desktop->imports[0].first, "/tmp/photo.png");
    desktop->imports[0].second(storedImage("photo.png"));
    bridge.command("image", {{"url", "https://example.com/c.png"}});
    auto sent = sentCommands();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].values["url"], "morvex-asset://stored/photo.png");
    EXPECT_EQ(sent[1].values["url"], "https://example.com/c.png");

    bridge.command("embedImage", {{"url", "https://example.com/d.png"}});
    bridge.documentWillLoad();
    // This import began under the old document, so its success is dropped without a message. The
    // next one starts after documentWillLoad, and its failure is reported, because it belongs to
    // the document now loading.
    desktop->imports[1].second(storedImage("d.png"));
    bridge.command("embedImage", {{"url", "https://example.com/e.png"}});
    desktop->imports[2].second(
        std::unexpected(Error{"The linked image couldn’t be downloaded, or exceeds 50 MB.", "download"}));
    EXPECT_EQ(sentCommands().size(), 2u) << "an import finishing after a new document does nothing";
    EXPECT_EQ(errors,
              (std::vector<std::string>{"The linked image couldn’t be downloaded, or exceeds 50 MB."}));
}

TEST_F(BridgeTest, AChosenImageIsImportedAndSentAsTheImage) {
    loadEnabledPage();
    postSnapshot();
    // The target layer has to survive two waits, first for the chooser and then for the import,
    // and still be in the command that is finally sent.
    bridge.command("chooseImage", {{"targetID", "n-0"}});
    ASSERT_EQ(desktop->chooserAnswers.size(), 1u);
    desktop->chooserAnswers[0](std::filesystem::path("/tmp/chosen.jpg"));
    ASSERT_EQ(desktop->imports.size(), 1u);
    desktop->imports[0].second(storedImage("chosen.jpg"));
    auto sent = sentCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].values, (Json{{"url", "morvex-asset://stored/chosen.jpg"}, {"targetID", "n-0"}}));

    bridge.command("chooseImage", {});
    desktop->chooserAnswers[1](std::nullopt);
    EXPECT_EQ(desktop->imports.size(), 1u) << "a cancelled chooser imports nothing";
}

TEST_F(BridgeTest, ToolChangesReachThePageEvenWhenDisabled) {
    // The new bridge has no script to send for "move", while "text" produces one although
    // configure was never called. The tool is therefore not held back until an editor exists.
    bridge.setTool("move");
    EXPECT_TRUE(page->asyncCalls.empty());
    bridge.setTool("text");
    ASSERT_EQ(page->asyncCalls.size(), 1u);
    EXPECT_EQ(boundArgument(page->asyncCalls[0].first, "tool"), "text");
    EXPECT_EQ(bridge.selectedTool(), "text");
}

TEST_F(BridgeTest, RestoringHistoryAdoptsTheStateAsThePagesOwn) {
    loadEnabledPage(true, true, R"({"version":1,"nodes":[],"removed":[]})");
    postSnapshot();
    DesignHistoryState state;
    state.edits = R"({"version":1,"nodes":[],"removed":["x"]})";
    state.ids = {"n-0"};
    bridge.restoreHistory(state);
    // The app hands the restored edits back through configure, as it does with any edits. If the
    // bridge had not remembered them in restoreHistory, this would send them again as
    // replaceEdits.
    bridge.configure(true, true, state.edits, true, 1);
    auto sent = sentCommands();
    ASSERT_EQ(sent.size(), 1u) << "the restored edits are not sent back as replaceEdits";
    EXPECT_EQ(sent[0].action, "restoreHistory");
    // The state travels as JSON text inside the command's values, so it is parsed before it is
    // decoded.
    EXPECT_EQ(decodeDesignHistoryState(Json::parse(sent[0].values["state"].get<std::string>())), state);
}

TEST_F(BridgeTest, ThePageIsGivenThreeSecondsToBecomeReadyAndOneForcedInstall) {
    // With installs deferred and the editor inactive, loading sends no install. The single one
    // counted further down is thus the one the waiting request forced.
    bridge.setDefersInactiveInstallation(true);
    loadEnabledPage(false);
    // Two layers of answer: the optional tells whether the callback has run at all, and the result
    // inside it whether it succeeded. The same shape is used by the tests below.
    std::optional<Result<void>> outcome;
    bridge.prepareForLayerImport([&](Result<void> result) { outcome = std::move(result); });
    EXPECT_FALSE(outcome);
    queue.advance(2980ms);
    EXPECT_FALSE(outcome);
    // The clock goes from 2980 to 3020 ms, so the limit of three seconds is crossed between the
    // two checks with 20 ms to spare on either side.
    queue.advance(40ms);
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error().code, "Morvex.FrameAgent");
    EXPECT_EQ(outcome->error().message, PreviewDesignEditorBridge::kNotReadyMessage);
    EXPECT_EQ(installs().size(), 1u);

    outcome.reset();
    bridge.prepareForLayerImport([&](Result<void> result) { outcome = std::move(result); });
    queue.advance(100ms);
    // The page now reports within the wait, using the nonce of the earlier install, and the
    // request succeeds soon after rather than at the end of the three seconds.
    postSnapshot();
    queue.advance(20ms);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(*outcome);
}

TEST_F(BridgeTest, APageCallWhoseArgumentsJSONCannotCarryFailsBeforeThePage) {
    loadEnabledPage();
    postSnapshot();
    page->asyncCalls.clear();
    std::optional<Result<HTMLLayerImport>> outcome;
    // JSON has no NaN, and the library would write null in its place. The call must fail instead
    // of giving the page a position that is not a number.
    bridge.prepareImport(HTMLLayerTransfer{}, {std::nan(""), 0}, {0, 0}, false,
                         [&](Result<HTMLLayerImport> result) { outcome = std::move(result); });
    EXPECT_FALSE(outcome) << "never answered during the call";
    // The failure is delivered through the queue, so a caller can finish its own work before the
    // callback runs.
    queue.runPending();
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(*outcome);
    EXPECT_TRUE(page->asyncCalls.empty());
}

TEST_F(BridgeTest, LayerExportsNeedAReadyEditorAndDecodeThePagesAnswer) {
    std::optional<Result<HTMLLayerTransfer>> outcome;
    auto record = [&](Result<HTMLLayerTransfer> result) { outcome = std::move(result); };
    // No document has been configured yet, so the export is refused without asking the page.
    bridge.exportLayer("n-0", record);
    queue.runPending();
    ASSERT_TRUE(outcome && !*outcome);
    EXPECT_EQ(outcome->error().code, "featureUnsupported");

    loadEnabledPage();
    postSnapshot();
    page->asyncCalls.clear();
    bridge.exportLayer("n-0", record);
    HTMLLayerTransfer transfer;
    transfer.id = "n-0";
    transfer.html = "<p>x</p>";
    // The page answers with a text that contains JSON. Dumping that text once more gives the form
    // in which a browser hands back a string.
    std::string pageAnswer = encode(transfer).dump();
    ASSERT_TRUE(page->answerAsync(Json(pageAnswer).dump()));
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_EQ(**outcome, transfer);

    bridge.exportLayer("locked", record);
    ASSERT_TRUE(page->answerAsync(std::unexpected(Error{"This layer cannot be moved", "script-failed"})));
    ASSERT_TRUE(outcome && !*outcome);
    EXPECT_EQ(outcome->error().message, "This layer cannot be moved");

    bridge.exportLayer("n-0", record);
    // 42 is valid JSON but not a text, so there is no transfer to decode. The code differs from
    // that of the previous refusal, which shows that a new answer has replaced it.
    ASSERT_TRUE(page->answerAsync(std::string("42")));
    EXPECT_EQ(outcome->error().code, "coderInvalidValue");
}

// A catalog font's CSS is read on a worker the first time: the styles
// command goes with it, and what was given after it waits, so the page sees
// the commands in order; a font that cannot be loaded is reported and dropped.
TEST_F(BridgeTest, ACatalogFontTravelsWithItsCSSAndKeepsTheCommandsInOrder) {
    TempHome home;
    FontFixture fixture(home.root() / "BundledFonts");
    fonts::BundledFontCatalog catalog(fixture.folder);
    bridge.setFontCatalog(catalog);
    loadEnabledPage();
    postSnapshot();
    // The font is read on a real thread, so moving the manual clock is not enough. The loop runs
    // the queue and sleeps for a millisecond, up to 5000 times, and ends early once enough
    // commands have been sent or an error has come in.
    auto runUntilSent = [&](std::size_t count) {
        for (int turn = 0; turn < 5000 && sentCommands().size() < count && errors.empty(); ++turn) {
            queue.runPending();
            std::this_thread::sleep_for(1ms);
        }
    };

    // The value is a CSS list with a quoted name and a fallback. The bridge has to find the
    // catalog font in it to add fontID and fontCSS.
    bridge.command("styles", {{"font-family", "\"Fixture Sans\", sans-serif"}});
    bridge.command("select", {{"id", "n-0"}});
    EXPECT_TRUE(sentCommands().empty()) << "the font is read off the main loop";
    runUntilSent(2);
    auto sent = sentCommands();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].action, "styles");
    EXPECT_EQ(sent[0].values["fontID"], "fixture-sans");
    EXPECT_NE(sent[0].values["fontCSS"].get<std::string>().find("url(data:font/ttf;base64,"),
              std::string::npos);
    EXPECT_EQ(sent[1].action, "select");

    // A second catalog is needed because the first has already read this font's CSS. It is made
    // before the face file is deleted, and the load then fails on the missing file.
    fonts::BundledFontCatalog broken(fixture.folder);
    std::filesystem::remove(fixture.facePath());
    bridge.setFontCatalog(broken);
    page->asyncCalls.clear();
    bridge.command("styles", {{"font-family", "Fixture Sans"}});
    bridge.command("select", {{"id", "n-1"}});
    runUntilSent(1);
    EXPECT_EQ(errors, std::vector<std::string>{std::string(DesignEditorFontStyles::kUnloadableMessage)});
    runUntilSent(1);
    EXPECT_EQ(sentActions(), std::vector<std::string>{"select"});
}

// An agent request waits for the editor like a layer import, then hands the
// page's JSON text back as it is; the page's refusals come back with the
// page's own words, and a request whose bridge goes away still answers.
TEST_F(BridgeTest, AgentRequestsWaitForTheEditorAndAnswerThePagesTextOrRefusal) {
    std::vector<Result<std::string>> answers;
    auto record = [&](Result<std::string> answer) { answers.push_back(std::move(answer)); };
    auto agentCalls = [&] {
        std::vector<Json> requests;
        // Agent requests are called directly and their answer is awaited, so they are not among
        // sentCommands and need their own search.
        for (const auto& [body, done] : page->asyncCalls)
            if (body.find("__morvexDesignEditor.agentRequest(request)") != std::string::npos)
                requests.push_back(*boundArgument(body, "request"));
        return requests;
    };

    bridge.agentRequest({{"operation", "outline"}}, record);
    queue.runPending();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].error().code, "Morvex.FeatureUnsupported") << "no editor in a disabled page";

    bridge.setDefersInactiveInstallation(true);
    loadEnabledPage(false);
    page->asyncCalls.clear();
    const Json outline{{"operation", "outline"}, {"depth", 2}, {"selector", "a\"b"}};
    bridge.agentRequest(outline, record);
    queue.advance(100ms);
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_TRUE(agentCalls().empty()) << "nothing reaches the page before its editor reports";
    EXPECT_EQ(installs().size(), 1u) << "the wait installs the editor";
    postSnapshot();
    queue.advance(20ms);
    ASSERT_EQ(agentCalls(), std::vector<Json>{outline}) << "the request reaches the page unchanged";
    // Everything but the newest call is removed, so the answer given next goes to the agent
    // request and not to the install before it.
    page->asyncCalls.erase(page->asyncCalls.begin(), page->asyncCalls.end() - 1);
    ASSERT_TRUE(page->answerAsync(Json(R"({"z":1,"a":2})").dump()));
    ASSERT_EQ(answers.size(), 2u);
    // The keys stand in the order z, a on purpose. Parsing the text and writing it again with this
    // JSON library would sort them, so an unchanged order shows that the text was passed through.
    EXPECT_EQ(answers[1].value(), R"({"z":1,"a":2})");

    // The first message loses its leading "Error: " and the second, which has none, stays whole. A
    // null is readable JSON but no text, so it counts as an unreadable answer and gets a different
    // code.
    const std::pair<Result<std::string>, std::pair<std::string, std::string>> pageOutcomes[] = {
        {std::unexpected(Error{"Error: Selector matched 2 nodes. Supply a unique selector or nodeId.", "x"}),
         {"Selector matched 2 nodes. Supply a unique selector or nodeId.", "Morvex.NodeEdit"}},
        {std::unexpected(Error{"Node no longer exists; refresh the frame outline.", "x"}),
         {"Node no longer exists; refresh the frame outline.", "Morvex.NodeEdit"}},
        {std::string("null"), {"The page editor's answer could not be read.", "coderInvalidValue"}},
    };
    for (const auto& [pageAnswer, expected] : pageOutcomes) {
        page->asyncCalls.clear();
        answers.clear();
        bridge.agentRequest({{"operation", "bounds"}}, record);
        queue.runPending();
        ASSERT_TRUE(page->answerAsync(pageAnswer));
        ASSERT_EQ(answers.size(), 1u);
        ASSERT_FALSE(answers[0].has_value());
        EXPECT_EQ(answers[0].error().message, expected.first);
        EXPECT_EQ(answers[0].error().code, expected.second);
    }

    answers.clear();
    {
        // The bridge is destroyed at the end of the block, before the queue runs. A living bridge
        // without an editor answered FeatureUnsupported at the top of this test; this request has
        // to come back as cancelled.
        PreviewDesignEditorBridge doomed(queue);
        doomed.attach(page);
        doomed.agentRequest({{"operation", "outline"}}, record);
    }
    // The clock goes past the three-second wait, so any timer of the destroyed bridge would have
    // run by now. Exactly one answer may have arrived.
    queue.advance(3100ms);
    ASSERT_EQ(answers.size(), 1u) << "a request never waits forever";
    EXPECT_EQ(answers[0].error().code, "cancelled");
}

} // namespace
} // namespace morvex::test
