/*
 * Checks the session codec first and then the store that keeps its text on disk. Small builders
 * make tabs and sessions, which are encoded, decoded and compared field by field, or encoded and
 * then damaged one key at a time to see what the decoder still takes. The store tests run in a
 * temporary home and cover reading, saving, moving an unreadable file aside and writing in the
 * background. Callbacks of background writes arrive through a queue the test runs by hand, so
 * waiting for the writes and running the queue are two separate steps.
 */
#include "document/DocumentSession.h"

#include "document/DocumentSessionStore.h"
#include "platform/AtomicFile.h"
#include "platform/ManualMainQueue.h"
#include "tests/support/TempHome.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

using namespace morvex;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Fixed ids let the JSON test compare against literal text, including the upper case in which ids
// are written.
const Uuid kGroup = *Uuid::parse("6A2F0C1E-0000-4000-8000-00000000000A");
const Uuid kTab = *Uuid::parse("6A2F0C1E-0000-4000-8000-00000000000B");

// Each call draws a new document id, so two tabs built from the same title still hold different
// documents.
MorvexDocument documentTitled(const std::string& title) {
    MorvexDocument document;
    document.id = Uuid::random();
    document.title = title;
    document.pages = {CanvasPage::initial()};
    document.items = {CanvasNode::make("Button", 80, 80, 320, 200, WebPageContent{"https://example.com"})};
    // The length is given because the bytes contain a zero; built from the literal alone, the
    // string would end after four bytes instead of ten.
    document.frameAssets = {{"a1.png", std::string("\x89PNG\0bytes", 10)}};
    return document;
}

// A tab with no file, no references and no selected page, so that the optional keys have something
// to be missing from. It is dirty and hidden, the opposite visibility to fileTab.
DocumentSession::Tab untitledTab() {
    DocumentSession::Tab tab;
    tab.document = documentTitled("Sketch");
    tab.isDirty = true;
    tab.groupID = kGroup;
    tab.isVisible = false;
    tab.tabID = kTab;
    return tab;
}

// A tab with its file, both references and a selected page filled in. The path has a space and a
// "#" on purpose, since both must be escaped in a file URL.
DocumentSession::Tab fileTab() {
    DocumentSession::Tab tab;
    tab.document = documentTitled("Board");
    tab.fileURL = "/home/ana/My Canvases/Board #1.morvex";
    tab.workspaceReference = WorkspaceReference{Uuid::random(), "https://ws.example.com", 7, "c3RhdGU="};
    tab.cloudReference = CloudReference{Uuid::random(), 3, "https://cloud.example.com", Uuid::random()};
    tab.groupID = kGroup;
    tab.isVisible = true;
    tab.tabID = Uuid::random();
    tab.selectedPageID = Uuid::random();
    return tab;
}

// The first tab's document becomes the active one, and an empty list leaves it unset. The active
// tab id is kTab whether or not a tab carries it; untitledTab does, fileTab does not.
DocumentSession sessionOf(std::vector<DocumentSession::Tab> tabs) {
    DocumentSession session;
    session.tabs = std::move(tabs);
    session.activeDocumentID =
        session.tabs.empty() ? std::nullopt : std::optional(session.tabs[0].document.id);
    session.activeTabID = kTab;
    // An empty list, not an absent one: it has to be written as [] and must not be dropped like a
    // missing value.
    session.homeGroups = std::vector<Uuid>{};
    // A quarter of a second is exact in binary, so the tests can compare the time with plain
    // equality after a trip through text.
    session.capturedAt = Date{789'012'345.25};
    return session;
}

// Uses EXPECT because a fatal assertion cannot stand in a function that returns a value. After a
// failure the empty text goes on to the caller, where it does not parse.
std::string encoded(const DocumentSession& session) {
    auto text = encodeDocumentSession(session);
    EXPECT_TRUE(text) << text.error().message;
    return text.value_or("");
}

// Items are compared by count alone, while the frame assets are compared byte for byte.
void expectSameTab(const DocumentSession::Tab& actual, const DocumentSession::Tab& expected) {
    EXPECT_EQ(actual.document.id, expected.document.id);
    EXPECT_EQ(actual.document.title, expected.document.title);
    EXPECT_EQ(actual.document.items.size(), expected.document.items.size());
    EXPECT_EQ(actual.document.frameAssets, expected.document.frameAssets);
    EXPECT_EQ(actual.fileURL, expected.fileURL);
    EXPECT_EQ(actual.workspaceReference, expected.workspaceReference);
    EXPECT_EQ(actual.cloudReference, expected.cloudReference);
    EXPECT_EQ(actual.isDirty, expected.isDirty);
    EXPECT_EQ(actual.groupID, expected.groupID);
    EXPECT_EQ(actual.isVisible, expected.isVisible);
    EXPECT_EQ(actual.tabID, expected.tabID);
    EXPECT_EQ(actual.selectedPageID, expected.selectedPageID);
}

TEST(DocumentSessionTest, ReadsBackEveryFieldItWrote) {
    auto session = sessionOf({fileTab(), untitledTab()});
    // Replaces the empty list from sessionOf, so that the ids inside it are compared as well.
    session.homeGroups = std::vector<Uuid>{kGroup, Uuid::random()};

    auto decoded = decodeDocumentSession(encoded(session));

    ASSERT_TRUE(decoded) << decoded.error().message;
    ASSERT_EQ(decoded->tabs.size(), 2u);
    expectSameTab(decoded->tabs[0], session.tabs[0]);
    expectSameTab(decoded->tabs[1], session.tabs[1]);
    EXPECT_EQ(decoded->activeDocumentID, session.activeDocumentID);
    EXPECT_EQ(decoded->activeTabID, session.activeTabID);
    EXPECT_EQ(decoded->homeGroups, session.homeGroups);
    EXPECT_EQ(decoded->capturedAt, session.capturedAt);
}

TEST(DocumentSessionTest, WritesCompactJsonInCodingOrderLeavingOutWhatIsMissing) {
    auto session = sessionOf({untitledTab(), fileTab()});
    // Unset here so that the session itself, and not just a tab, has an optional key to leave out.
    session.activeDocumentID.reset();

    auto text = encoded(session);
    auto object = json::parse(text);

    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find(": "), std::string::npos);
    // Order is checked in the raw text because the parsed object keeps its keys sorted by name and
    // cannot show how they were written.
    EXPECT_LT(text.find("\"tabs\""), text.find("\"activeTabID\""));
    EXPECT_LT(text.find("\"homeGroups\""), text.find("\"capturedAt\""));
    EXPECT_FALSE(object.contains("activeDocumentID"));
    EXPECT_EQ(object["homeGroups"], json::array());
    EXPECT_EQ(object["activeTabID"], "6A2F0C1E-0000-4000-8000-00000000000B");
    EXPECT_EQ(object["capturedAt"], 789'012'345.25);

    const auto& untitled = object["tabs"][0];
    // Asked with contains, since indexing a const JSON object with a missing key is undefined.
    for (const char* key : {"fileURL", "workspaceReference", "cloudReference", "selectedPageID"})
        EXPECT_FALSE(untitled.contains(key)) << key;
    EXPECT_EQ(untitled["groupID"], "6A2F0C1E-0000-4000-8000-00000000000A");
    EXPECT_EQ(untitled["isDirty"], true);
    // The ten asset bytes, the zero among them, become sixteen base64 characters, the last two
    // being padding.
    EXPECT_EQ(untitled["document"]["frameAssets"]["a1.png"], "iVBORwBieXRlcw==");

    const auto& withFile = object["tabs"][1];
    // The space becomes %20 and the "#" becomes %23; left bare, the "#" would start a fragment and
    // cut the path short.
    EXPECT_EQ(withFile["fileURL"], "file:///home/ana/My%20Canvases/Board%20%231.morvex");
    EXPECT_EQ(withFile["workspaceReference"]["revision"], 7);
    EXPECT_EQ(withFile["cloudReference"]["origin"], "https://cloud.example.com");
}

TEST(DocumentSessionTest, ANumberThatIsNotFiniteWritesNothing) {
    auto tab = untitledTab();
    // JSON has no notation for infinity, so the encoder has to answer an error instead of text
    // that could not be read back.
    tab.document.items[0].x = std::numeric_limits<double>::infinity();

    EXPECT_FALSE(encodeDocumentSession(sessionOf({tab})));
}

TEST(DocumentSessionTest, DecodesWholeOrNotAtAll) {
    // Every case changes a copy of this one session, so the differing result can come from nothing
    // but the named change.
    const json valid = json::parse(encoded(sessionOf({fileTab()})));
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        bool decodes;
    };
    // The flag tells what may be missing. A tab can lack its tabID, and the session its home
    // groups and active ids, but a wrong type or malformed id fails the whole decode, even deep
    // inside one tab's document.
    const Case cases[] = {
        {"as written", [](json&) {}, true},
        {"no capturedAt", [](json& s) { s.erase("capturedAt"); }, false},
        {"no tabs", [](json& s) { s.erase("tabs"); }, false},
        {"tab without tabID", [](json& s) { s["tabs"][0].erase("tabID"); }, true},
        {"a shown page that is no id", [](json& s) { s["tabs"][0]["selectedPageID"] = "Page 2"; }, false},
        {"no homeGroups or active ids",
         [](json& s) {
             s.erase("homeGroups");
             s.erase("activeTabID");
             s.erase("activeDocumentID");
         },
         true},
        {"unknown keys",
         [](json& s) {
             // Unknown keys are tried at both levels, the session and the tab, and neither stops
             // the decode.
             s["future"] = 1;
             s["tabs"][0]["pinned"] = true;
         },
         true},
        {"tab without document", [](json& s) { s["tabs"][0].erase("document"); }, false},
        {"tab without isDirty", [](json& s) { s["tabs"][0].erase("isDirty"); }, false},
        {"tab without groupID", [](json& s) { s["tabs"][0].erase("groupID"); }, false},
        {"tab without isVisible", [](json& s) { s["tabs"][0].erase("isVisible"); }, false},
        {"isDirty as text", [](json& s) { s["tabs"][0]["isDirty"] = "yes"; }, false},
        {"groupID not a UUID", [](json& s) { s["tabs"][0]["groupID"] = "window-1"; }, false},
        {"fileURL not a file URL", [](json& s) { s["tabs"][0]["fileURL"] = "https://example.com/a.morvex"; },
         false},
        {"capturedAt as text", [](json& s) { s["capturedAt"] = "2024-01-01"; }, false},
        {"home group not a UUID", [](json& s) { s["homeGroups"] = {"home"}; }, false},
        {"reference without revision", [](json& s) { s["tabs"][0]["cloudReference"].erase("revision"); },
         false},
        {"item of the document broken", [](json& s) { s["tabs"][0]["document"]["items"][0]["x"] = "left"; },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json changed = valid;
        c.change(changed);
        auto decoded = decodeDocumentSession(changed.dump());
        EXPECT_EQ(decoded.has_value(), c.decodes) << (decoded ? "" : decoded.error().message);
        // The name is turned into a string so that the text is compared and not two pointers. This
        // case also has to show that the missing id stays empty and is not filled with a new one.
        if (decoded && c.name == std::string("tab without tabID")) {
            EXPECT_FALSE(decoded->tabs[0].tabID);
        }
    }
    // Text that breaks off is not JSON at all, so this fails in parsing, before any key is looked
    // at.
    EXPECT_FALSE(decodeDocumentSession("{\"tabs\": ["));
}

class DocumentSessionStoreTest : public testing::Test {
  protected:
    // Declared before the store, so the temporary home is in place while the store is built and
    // outlasts it.
    test::TempHome home;
    DocumentSessionStore store;
};

TEST_F(DocumentSessionStoreTest, LivesInTheApplicationDataFolderAndMakesItWhenMissing) {
    EXPECT_EQ(store.url(), home.root() / ".local/share/Morvex/DocumentSession.json");
    // A missing file is a successful read that holds nothing; failure is kept for a file that is
    // there but cannot be used.
    auto read = store.read();
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->has_value());

    ASSERT_TRUE(store.save(sessionOf({untitledTab()})));

    read = store.read();
    ASSERT_TRUE(read && read->has_value());
    EXPECT_EQ((*read)->tabs.size(), 1u);
}

TEST_F(DocumentSessionStoreTest, AFileThatDoesNotDecodeIsReportedAndLeftUntilMovedAside) {
    // Opening a stream for writing does not create folders, so the test makes them before it
    // plants its file.
    fs::create_directories(store.url().parent_path());
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the read. It is valid JSON whose tabs have the wrong type.
    std::ofstream(store.url()) << "{\"tabs\": 3}";

    auto read = store.read();
    EXPECT_FALSE(read);
    EXPECT_EQ(readFile(store.url()).value_or(""), "{\"tabs\": 3}");

    auto first = store.setAside();
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(first->filename(), "DocumentSession.unreadable.json");
    EXPECT_FALSE(fs::exists(store.url()));
    EXPECT_EQ(readFile(*first).value_or(""), "{\"tabs\": 3}");

    // With the first name taken, the second file gets "-2" and the one already set aside keeps its
    // content.
    std::ofstream(store.url()) << "garbage";
    auto second = store.setAside();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->filename(), "DocumentSession.unreadable-2.json");
    EXPECT_EQ(readFile(*first).value_or(""), "{\"tabs\": 3}");
}

TEST_F(DocumentSessionStoreTest, AFailedWriteKeepsThePreviousFile) {
    ASSERT_TRUE(store.save(sessionOf({untitledTab()})));
    auto before = readFile(store.url()).value_or("");
    auto broken = untitledTab();
    // A value that is not a number cannot be encoded, which makes the save fail on demand. The
    // sound tab saved beside it does not rescue the session.
    broken.document.items[0].width = std::nan("");

    EXPECT_FALSE(store.save(sessionOf({broken, untitledTab()})));

    EXPECT_EQ(readFile(store.url()).value_or(""), before);
}

TEST_F(DocumentSessionStoreTest, BackgroundWritesLeaveTheNewestSessionAndReportFailuresOnTheQueue) {
    ManualMainQueue queue;
    std::vector<std::string> failures;
    // Runs from runPending on this thread, so the list it fills needs no lock.
    auto failed = [&](const Error& error) { failures.push_back(error.message); };
    auto first = untitledTab(), second = untitledTab();
    first.document.title = "First";
    second.document.title = "Second";
    store.saveInBackground(sessionOf({first}), queue, failed);
    store.saveInBackground(sessionOf({second}), queue, failed);
    // Returns once the writes are done, without running their callbacks. Of the two sessions, the
    // one handed over last must be what the file holds.
    store.waitForBackgroundWrites();
    auto read = store.read();
    ASSERT_TRUE(read && read->has_value());
    EXPECT_EQ((*read)->tabs.at(0).document.title, "Second");

    // A write made now comes after the one still in the background.
    store.saveInBackground(sessionOf({first}), queue, failed);
    // Two tabs against the background write's one, so the count alone tells which session was
    // written last.
    ASSERT_TRUE(store.save(sessionOf({second, second})));
    read = store.read();
    ASSERT_TRUE(read && read->has_value());
    EXPECT_EQ((*read)->tabs.size(), 2u);

    // Only a session that reached the disk says so, on the main queue.
    std::vector<std::string> written;
    // Delivers whatever the earlier writes queued, so the failure counted below can come from the
    // broken session alone.
    queue.runPending();
    auto broken = untitledTab();
    broken.document.items[0].width = std::nan("");
    store.saveInBackground(sessionOf({broken}), queue, failed, [&] { written.push_back("broken"); });
    // The write has failed by now, but its report still waits in the queue; the list stays empty
    // until runPending.
    store.waitForBackgroundWrites();
    EXPECT_TRUE(failures.empty()) << "a failure is told on the main queue";
    queue.runPending();
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_TRUE(written.empty());
    store.saveInBackground(sessionOf({first, second}), queue, failed, [&] { written.push_back("both"); });
    store.waitForBackgroundWrites();
    // Success is held back in the same way as failure until the queue runs.
    EXPECT_TRUE(written.empty());
    queue.runPending();
    EXPECT_EQ(written, std::vector<std::string>{"both"});
    ASSERT_TRUE(store.save(sessionOf({second, second})));
    EXPECT_EQ(store.read().value()->tabs.size(), 2u) << "the last good session stays";
}

} // namespace
