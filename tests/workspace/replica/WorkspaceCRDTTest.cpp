/*
 * Tests the collaboration replica, which holds a canvas in a JavaScript CRDT runtime and answers
 * requests with a document, state, vector, update and change count. Most tests use the real
 * runtime: one replica edits against a known vector, the update goes to another replica, and both
 * must end with the same encoded document. Others swap in a tiny script whose native function
 * echoes the request or the value of an expression, which opens the context and its error paths to
 * inspection. The last test adds a Node.js process as a third peer.
 */
#include "platform/ProcessRunner.h"
#include "tests/support/SourceTree.h"
#include "tests/workspace/replica/ReplicaFixtures.h"

#include <filesystem>
#include <fstream>
#include <set>

namespace morvex {
namespace {

using namespace test;

// Expected in full for unreadable states, and also when the runtime lacks its native function or
// that function throws.
constexpr const char* kCannotRead =
    "Live collaboration couldn’t read this canvas. Your local recovery copy is safe.";

TEST(WorkspaceCRDTTest, EditStateAndLoadRoundTripTheDocument) {
    auto writer = newCRDT();
    const auto document = sampleDocument();
    const auto written = valueOf(writer->edit(document, ""));
    EXPECT_EQ(encoded(written.document), encoded(document));
    EXPECT_EQ(written.update, written.state) << "an empty vector asks for everything";

    // The reader is already loaded with this state, so merging it again is just a way to get the
    // document and vector back.
    auto reader = newCRDT(written.state);
    const auto loaded = valueOf(reader->merge(written.state));
    EXPECT_EQ(encoded(loaded.document), encoded(document));
    EXPECT_EQ(loaded.vector, written.vector);
}

TEST(WorkspaceCRDTTest, MergingKnownStatesChangesNothing) {
    auto crdt = newCRDT();
    const auto written = valueOf(crdt->edit(sampleDocument(), ""));
    // A full state, an update and empty text are all accepted by merge. Nothing in them is new to
    // this replica, so the change count stays 0 and the vector stands still.
    for (const std::string& text : {written.state, written.update, std::string()}) {
        const auto merged = valueOf(crdt->merge(text));
        EXPECT_EQ(merged.changes, 0);
        EXPECT_EQ(merged.vector, written.vector);
        EXPECT_EQ(encoded(merged.document), encoded(written.document));
    }
}

TEST(WorkspaceCRDTTest, AnEmptyLoadGivesABlankDocumentWithAFreshIdentifier) {
    auto crdt = newCRDT();
    // A missing state and an empty one must be treated alike.
    const std::vector<nlohmann::json> requests = {{{"action", "load"}}, {{"action", "load"}, {"state", ""}}};
    std::set<Uuid> ids;
    for (const auto& request : requests) {
        SCOPED_TRACE(request.dump());
        const auto blank = valueOf(crdt->call(request));
        EXPECT_TRUE(blank.document.items.empty());
        EXPECT_EQ(blank.document.title, "");
        EXPECT_TRUE(blank.document.hadPersistentID);
        EXPECT_EQ(blank.document.pages, std::vector<CanvasPage>{CanvasPage::initial()});
        EXPECT_TRUE(blank.state.empty() && blank.vector.empty() && blank.update.empty());
        ids.insert(blank.document.id);
    }
    // Ids in a set collapse when equal, so two requests must leave two entries: each blank load
    // makes its own id.
    EXPECT_EQ(ids.size(), requests.size());
}

TEST(WorkspaceCRDTTest, TwoContextsConvergeOnConcurrentEdits) {
    auto a = newCRDT();
    // Both replicas start from this one state. Had each written the sample on its own, they would
    // not share a common history to merge on.
    const auto base = valueOf(a->edit(sampleDocument(), ""));
    auto b = newCRDT(base.state);

    auto fromA = sampleDocument();
    fromA.items[0].x = 999;                           // A moves the first item
    fromA.items.push_back(story("New from A", 5, 5)); // and adds one
    auto fromB = sampleDocument();
    fromB.items[1].title = "Renamed by B";
    // Removes the third item, Badge, which A's document still contains.
    fromB.items.erase(fromB.items.begin() + 2);
    fromB.title = "B's title";

    // Both edits name the shared base vector, so each update holds what its replica added since
    // then. Neither replica has seen the other's edit until the merges below.
    const auto editA = valueOf(a->edit(fromA, base.vector));
    const auto editB = valueOf(b->edit(fromB, base.vector));
    const auto endA = valueOf(a->merge(editB.update));
    const auto endB = valueOf(b->merge(editA.update));

    EXPECT_EQ(encoded(endA.document), encoded(endB.document));
    EXPECT_EQ(endA.vector, endB.vector);
    // Button, Card and Badge become Button, Renamed by B and New from A: B's rename and removal
    // hold, and A's addition follows. A still listed Badge but hadn't changed it, so the removal
    // isn't undone.
    EXPECT_EQ(titles(endA.document.items),
              (std::vector<std::string>{"Button", "Renamed by B", "New from A"}));
    EXPECT_EQ(endA.document.items[0].x, 999);
    EXPECT_EQ(endA.document.title, "B's title");
}

TEST(WorkspaceCRDTTest, UndoAndRedoActOnLocalWritesOnly) {
    auto local = newCRDT();
    const auto base = valueOf(local->edit(sampleDocument(), ""));
    auto remote = newCRDT(base.state);
    auto remoteDocument = sampleDocument();
    remoteDocument.globals["theme"] = "light";
    ASSERT_TRUE(local->merge(valueOf(remote->edit(remoteDocument, base.vector)).update));

    // Built on the remote document so that it carries the light theme. Starting from the sample
    // would bring the dark theme along as a local change.
    auto edited = remoteDocument;
    edited.title = "Local title";
    ASSERT_TRUE(local->stage(edited));

    // The flag picks the direction: false undoes, true redoes. One undo takes back the staged
    // title and nothing before it.
    const auto undone = valueOf(local->undo(false));
    EXPECT_EQ(undone.document.title, "Team canvas");
    EXPECT_EQ(undone.document.globals.at("theme"), "light") << "the remote change stays";
    const auto redone = valueOf(local->undo(true));
    EXPECT_EQ(encoded(redone.document), encoded(edited));
    EXPECT_EQ(valueOf(local->undo(true)).changes, 0) << "nothing left to redo";
}

TEST(WorkspaceCRDTTest, PatchAppliesOnlyTheDifference) {
    auto crdt = newCRDT();
    const auto base = valueOf(crdt->edit(sampleDocument(), ""));
    auto concurrent = sampleDocument();
    concurrent.items[2].title = "Changed meanwhile";
    // The replica now differs from the "before" document that the patch will name.
    ASSERT_TRUE(crdt->stage(concurrent));

    auto after = sampleDocument();
    after.items[0].title = "Patched";
    // The two documents differ in the first title alone, so that is all the patch writes. They
    // agree on the third item's old title, and the newer title in the replica therefore survives.
    const auto patched = valueOf(crdt->patch(sampleDocument(), after));
    EXPECT_EQ(titles(patched.document.items),
              (std::vector<std::string>{"Patched", "Card", "Changed meanwhile"}));
    EXPECT_NE(patched.state, base.state);
}

TEST(WorkspaceCRDTTest, MalformedStatesFailWithTheReadError) {
    EXPECT_EQ(WorkspaceCRDT::create(std::string("////////")).error().message, kCannotRead);
    auto crdt = newCRDT();
    EXPECT_EQ(crdt->merge("not base64").error().message, kCannotRead);
    // A failed merge must not spoil the replica, so an edit on the same one still has to succeed.
    EXPECT_TRUE(crdt->edit(sampleDocument(), "")) << "the context stays usable";
}

// A runtime whose native answers with a document titled by what `expression`
// gives for the request text `t`, so a test can look inside the context.
std::string echoRuntime(const std::string& expression) {
    // The expression is pasted in as code, not as a quoted string, so it runs inside the context.
    // The reply carries all five keys, as a reply that lacks one would be refused, and String()
    // makes a title of any value.
    return "var MorvexCRDT = { native: function (t) { return JSON.stringify({changes: 0, state: 's', "
           "vector: 'v', update: 'u', document: {title: String(" +
           expression + "), items: []}}) } }";
}

std::string echoed(const std::string& expression, const nlohmann::json& request = {{"action", "merge"}}) {
    // Passing no state still makes creation call the native function once. The title returned
    // comes from the second call, made with the given request.
    auto crdt = valueOf(WorkspaceCRDT::create(std::nullopt, echoRuntime(expression)));
    return valueOf(crdt->call(request)).document.title;
}

TEST(WorkspaceCRDTTest, RequestsAreSortedCompactJson) {
    // The expression is the request text itself, so each reply's title shows exactly what was sent
    // to the runtime.
    auto crdt = valueOf(WorkspaceCRDT::create(std::nullopt, echoRuntime("t")));
    MorvexDocument document;
    document.id = *Uuid::parse("ABCDEF00-0000-4000-8000-000000000001");
    document.pages = {CanvasPage::initial()};
    const std::string documentJson = encoded(document);

    EXPECT_EQ(valueOf(crdt->edit(document, "V")).document.title,
              R"({"action":"edit","document":)" + documentJson + R"(,"vector":"V"})");
    // Keys are in alphabetical order, which puts "after" ahead of "before". Documents are embedded
    // as objects, not as quoted text.
    EXPECT_EQ(valueOf(crdt->patch(document, document)).document.title,
              R"({"action":"patch","after":)" + documentJson + R"(,"before":)" + documentJson + "}");
    EXPECT_EQ(valueOf(crdt->merge("S")).document.title, R"({"action":"merge","state":"S"})");
    // The flag doesn't travel as a field; it selects the action name.
    EXPECT_EQ(valueOf(crdt->undo(true)).document.title, R"({"action":"redo"})");
}

TEST(WorkspaceCRDTTest, TheRandomSourceGivesAtMost65536BytesAndNeverZeros) {
    struct Case {
        const char* count;
        const char* length;
    };
    // Counts that are zero, negative or not a number give an empty result, and 100000 is cut to
    // 65536 instead of failing.
    for (const auto& c :
         std::vector<Case>{{"0", "0"}, {"-4", "0"}, {"NaN", "0"}, {"16", "16"}, {"100000", "65536"}}) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(echoed(std::string("morvexRandom(") + c.count + ").length"), c.length);
    }
    // Single random bytes may well be zero, so the check asks only that some byte of the 64 is
    // not. All of them being zero by chance is out of the question.
    EXPECT_EQ(
        echoed(
            "Array.prototype.some.call(crypto.getRandomValues(new Uint8Array(64)), function (b) { return b "
            "!== 0 })"),
        "true");
    // The view covers 2 bytes from offset 4 of an 8-byte buffer. The result must keep the length
    // of the view, not that of the buffer.
    EXPECT_EQ(echoed("crypto.getRandomValues(new Uint8Array(new ArrayBuffer(8), 4, 2)).length"), "2");
}

TEST(WorkspaceCRDTTest, ThePreludeCodesUtf8AndRefusesBrokenText) {
    EXPECT_EQ(echoed("new TextDecoder().decode(new TextEncoder().encode('é👍'))"), "é👍");
    // The accented letter takes 2 bytes in UTF-8 and the emoji 4, which makes 6.
    EXPECT_EQ(echoed("new TextEncoder().encode('é👍').length"), "6");
    // The doubled backslash reaches the script as one, giving a lone surrogate. It has no UTF-8
    // form, so encoding must throw rather than put in a replacement character.
    EXPECT_EQ(
        echoed("(function () { try { new TextEncoder().encode('\\ud800') } catch (e) { return e.name } })()"),
        "URIError");
    // The byte 0xff never occurs in UTF-8, so decoding must throw as well.
    EXPECT_EQ(
        echoed("(function () { try { new TextDecoder().decode([0xff]) } catch (e) { return e.name } })()"),
        "URIError");
    // The two type names are joined: console.log is a function and btoa is not defined in this
    // context.
    EXPECT_EQ(echoed("typeof console.log + typeof btoa"), "functionundefined");
}

TEST(WorkspaceCRDTTest, ProtocolFailuresAreReportedAsTheirKind) {
    struct Case {
        const char* name;
        std::string script;
        std::optional<std::string> state;
        std::string message; // the start of the expected message; empty for success
    };
    const std::string fullReply = echoRuntime("'x'");
    // Without a state, or with an empty one, a missing or partial reply is tolerated, but a script
    // that throws or has no native function is not. Once there is a state to load, the reply has
    // to be complete.
    const std::vector<Case> cases = {
        {"script throws while evaluated", "throw new Error('boom')", std::nullopt,
         "Couldn’t load collaboration: Error: boom"},
        {"no MorvexCRDT", "var x = 1", std::nullopt, kCannotRead},
        {"no native", "var MorvexCRDT = {}", std::nullopt, kCannotRead},
        {"native throws", "var MorvexCRDT = { native: function () { throw new Error('no') } }", std::nullopt,
         kCannotRead},
        {"native returns nothing, empty load", "var MorvexCRDT = { native: function () {} }", std::nullopt,
         ""},
        {"partial reply, empty load", "var MorvexCRDT = { native: function () { return '{}' } }", "", ""},
        {"partial reply, loaded state",
         "var MorvexCRDT = { native: function () { return '{\"changes\":0}' } }", "AAAA",
         "The collaboration reply lacks “document”."},
        {"native returns nothing, loaded state", "var MorvexCRDT = { native: function () {} }", "AAAA",
         "The text is not valid JSON."},
        {"full reply, loaded state", fullReply, "AAAA", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto crdt = WorkspaceCRDT::create(c.state, c.script);
        if (c.message.empty()) {
            // The streamed message is evaluated only when the check fails, so the error isn't
            // touched on success.
            EXPECT_TRUE(crdt.has_value()) << crdt.error().message;
        } else {
            ASSERT_FALSE(crdt.has_value());
            // Comparing just the start leaves room for details after it, such as those a script
            // engine adds to an exception.
            EXPECT_EQ(crdt.error().message.substr(0, c.message.size()), c.message) << crdt.error().message;
        }
    }
    // The script argument can itself be a failure, and creation passes its message on unchanged.
    auto missing =
        WorkspaceCRDT::create(std::nullopt, fail("The collaboration runtime is missing.", "cloud"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "The collaboration runtime is missing.");
}

TEST(WorkspaceCRDTTest, RepliesMustCarryAllFiveKeysWithTheirTypes) {
    // A minimal document that decodes, so a refused row is refused for the part it changes.
    const std::string document = R"({"title":"","items":[]})";
    struct Case {
        const char* name;
        std::string reply;
        bool decodes;
    };
    // The change count must be a whole number, so 1.5 is refused instead of being rounded.
    const std::vector<Case> cases = {
        {"complete", R"({"changes":1,"document":)" + document + R"(,"state":"s","update":"u","vector":"v"})",
         true},
        {"no update", R"({"changes":1,"document":)" + document + R"(,"state":"s","vector":"v"})", false},
        {"changes not whole",
         R"({"changes":1.5,"document":)" + document + R"(,"state":"s","update":"u","vector":"v"})", false},
        {"state not text",
         R"({"changes":1,"document":)" + document + R"(,"state":1,"update":"u","vector":"v"})", false},
        {"document not an object", R"({"changes":1,"document":[],"state":"s","update":"u","vector":"v"})",
         false},
        {"not an object", "[]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Decodes the reply text directly, with no runtime involved.
        EXPECT_EQ(decodeWorkspaceCRDTResult(c.reply).has_value(), c.decodes);
    }
}

TEST(WorkspaceCRDTTest, DocumentsDifferByTheirEncodedBytes) {
    const auto document = sampleDocument();
    auto retitled = document;
    retitled.title += " ";
    auto moved = document;
    moved.items[1].y += 0.5;
    // A second sample is equal because its ids are fixed. By contrast, one trailing space in a
    // title, or a y of -39.5 in place of -40, is enough to differ.
    EXPECT_FALSE(documentsDiffer(document, sampleDocument()));
    EXPECT_TRUE(documentsDiffer(document, retitled));
    EXPECT_TRUE(documentsDiffer(document, moved));
}

// A Node.js peer running the same runtime over Node's Yjs: two replicas and the
// peer exchange states and end with the same document and vector.
nlohmann::json runNodePeer(const nlohmann::json& requests) {
    // The random part of the name keeps test runs at the same time from overwriting each other's
    // requests.
    const auto file =
        std::filesystem::temp_directory_path() / ("morvex-peer-" + Uuid::random().toString() + ".json");
    // The stream is a temporary that ends with this statement, so the file is flushed and closed
    // before the peer starts reading it.
    std::ofstream(file) << requests.dump();
    ProcessRequest request;
    request.executable = MORVEX_NODE_PROGRAM;
    request.arguments = {sourcePath("tests/workspace/replica/runtime/peer.mjs").string(), file.string()};
    auto output = ProcessRunner::runBlocking(request);
    // Removed before the outcome is looked at, so a failed run leaves no file behind either.
    std::filesystem::remove(file);
    if (!output || !output->succeeded()) {
        // If the process couldn't be run there is only an error to show; if it ran and failed, its
        // error output says more. The null value returned next isn't an object, which callers can
        // test for.
        ADD_FAILURE() << (output ? output->standardError : output.error().message);
        return {};
    }
    return nlohmann::json::parse(output->standardOutput);
}

TEST(WorkspaceCRDTTest, ANodePeerAndTwoContextsConverge) {
    auto a = newCRDT();
    const auto base = valueOf(a->edit(sampleDocument(), ""));
    auto b = newCRDT(base.state);

    auto peerDocument = sampleDocument();
    peerDocument.items[2].title = "Renamed in Node";
    // The peer must load the base state first, so that its edit builds on the same history as the
    // edits of the two replicas here.
    const auto peerEdit =
        runNodePeer(nlohmann::json::array({{{"action", "load"}, {"state", base.state}},
                                           {{"action", "edit"},
                                            {"document", nlohmann::json::parse(encoded(peerDocument))},
                                            {"vector", base.vector}}}));
    ASSERT_TRUE(peerEdit.is_object());

    auto documentA = sampleDocument();
    documentA.items.erase(documentA.items.begin());
    const auto editA = valueOf(a->edit(documentA, base.vector));
    auto documentB = sampleDocument();
    documentB.title = "Title from B";
    const auto editB = valueOf(b->edit(documentB, base.vector));

    const std::string peerUpdate = peerEdit.at("update");
    // The updates reach each side in a different order: A takes the peer's and then B's, while B
    // takes A's and then the peer's. The result must not depend on that order.
    ASSERT_TRUE(a->merge(peerUpdate));
    const auto endA = valueOf(a->merge(editB.update));
    ASSERT_TRUE(b->merge(editA.update));
    const auto endB = valueOf(b->merge(peerUpdate));
    // This is a new process that remembers nothing of the first run, so it loads the base again
    // and merges its own earlier update back in. From B it gets the full state instead of an
    // update, which must lead to the same end.
    const auto endPeer = runNodePeer(nlohmann::json::array({{{"action", "load"}, {"state", base.state}},
                                                            {{"action", "merge"}, {"state", peerUpdate}},
                                                            {{"action", "merge"}, {"state", editA.update}},
                                                            {{"action", "merge"}, {"state", editB.state}}}));

    EXPECT_EQ(encoded(endA.document), encoded(endB.document));
    EXPECT_EQ(endA.vector, endB.vector);
    EXPECT_EQ(endPeer.value("vector", ""), endA.vector);
    // The peer's document is decoded and encoded again here, so differences in how Node writes
    // JSON don't count.
    EXPECT_EQ(encoded(valueOf(documentFromJson(endPeer.at("document")))), encoded(endA.document));
    // A removed Button and the peer renamed Badge, which leaves Card and the renamed item.
    EXPECT_EQ(titles(endA.document.items), (std::vector<std::string>{"Card", "Renamed in Node"}));
    EXPECT_EQ(endA.document.title, "Title from B");
}

} // namespace
} // namespace morvex
