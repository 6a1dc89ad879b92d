/*
 * Saved agent conversations are written, damaged and loaded again in a temporary home, first
 * through AgentHistory alone and then through an AgentConversation that does this work in the
 * background. The base fixture picks a random document id and derives from it both places a thread
 * can live: one older list file, and a folder with a file per thread. The derived fixture adds a
 * conversation and a manually run main queue, so background results arrive when a test pumps that
 * queue. Tests that look at a save therefore wait for pending work first, and then run the queue
 * if they need its outcome reported.
 */
#include "agent/AgentHistory.h"

#include "agent/AgentConversation.h"
#include "agent/AgentSessions.h"
#include "platform/JsonWriter.h"
#include "platform/ManualMainQueue.h"
#include "tests/agent/AgentTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace morvex {
namespace {

using nlohmann::json;
using test::pumpUntil;
using test::writeText;

// The prompt doubles as title, as text of the single user entry and as the end of the session id,
// so one string identifies a thread in every check. Ids are random unless given; passing the same
// id twice makes two threads collide on purpose.
AgentConversationThread makeThread(const std::string& prompt, double updated,
                                   std::optional<Uuid> id = std::nullopt) {
    AgentConversationEntry entry;
    entry.kind = AgentConversationEntry::Kind::user;
    entry.title = "You";
    entry.text = prompt;
    return AgentConversationThread{id.value_or(Uuid::random()),
                                   AgentProvider::codex,
                                   prompt,
                                   Date{updated},
                                   "/project",
                                   "session-" + prompt,
                                   {entry}};
}

// Gives the permission bits alone, with the file type masked off, so results compare directly with
// values such as 0600.
unsigned mode(const std::filesystem::path& path) {
    // Zeroed so that a missing path reads as mode 0, which matches none of the expected modes.
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 0777;
}

class AgentHistoryTest : public testing::Test {
  protected:
    // Only computes paths. Nothing is created on disk, which lets a test assert that the history
    // folder does not exist yet.
    void SetUp() override {
        history = home.root() / "AgentThreads";
        url = history / (document.toString() + ".json");
        folder = history / document.toString();
    }

    // Goes through the same toJson that the tests use for the older file, so a case damages a
    // thread by editing that JSON or by writing raw text instead.
    void writeThread(const std::filesystem::path& file, const AgentConversationThread& thread) {
        writeText(file, writeJson(toJson(thread)).value());
    }

    std::vector<std::string> titles(const std::vector<AgentConversationThread>& threads) {
        std::vector<std::string> result;
        for (const auto& thread : threads)
            result.push_back(thread.title);
        return result;
    }

    // As a base class member it outlives the conversation and queue of the derived fixture, which
    // are destroyed first.
    test::TempHome home;
    Uuid document = Uuid::random();
    std::filesystem::path history;
    // The older form: one JSON array holding all threads of the document.
    std::filesystem::path url;
    // The present form: one JSON file per thread. Several tests put a plain file at this path to
    // make listing or saving fail.
    std::filesystem::path folder;
};

// Each case builds a history from nothing, then checks which threads load, in what order, and
// which sources are reported as unreadable.
TEST_F(AgentHistoryTest, ReadsTheOlderFileThenEachThreadFileSkippingOnlyWhatIsDamaged) {
    const Uuid shared = Uuid::random();
    struct Case {
        std::string name;
        std::function<void()> prepare;
        // No value means the whole load must fail; an empty list means it succeeds and finds
        // nothing.
        std::optional<std::vector<std::string>> titles;
        // File names (with the element of the older file) left unread.
        std::vector<std::string> unreadable = {};
    };
    const std::string older = document.toString() + ".json";
    const std::vector<Case> cases = {
        {"nothing saved", [] {}, std::vector<std::string>{}},
        {"newest first",
         [&] {
             // The dates 10, 30, 20 follow neither name order nor write order, so only sorting by
             // date, newest first, gives the expected list.
             writeThread(folder / "a.json", makeThread("old", 10));
             writeThread(folder / "b.json", makeThread("new", 30));
             writeThread(folder / "c.json", makeThread("middle", 20));
         },
         std::vector<std::string>{"new", "middle", "old"}},
        {"the later of two equal ids in the older file",
         [&] {
             // Id and date are both equal, so the position in the array alone decides which one
             // survives.
             json array = {toJson(makeThread("first", 10, shared)), toJson(makeThread("second", 10, shared))};
             writeText(url, array.dump());
         },
         std::vector<std::string>{"second"}},
        {"a thread's own file over the older file",
         [&] {
             // The copy in the older file has the later date, 50 against 10, and still loses:
             // where a thread is stored outranks its date. The file name is unrelated to the id,
             // so the match must come from the content.
             writeText(url, json::array({toJson(makeThread("older", 50, shared))}).dump());
             writeThread(folder / "renamed-anything.json", makeThread("own", 10, shared));
         },
         std::vector<std::string>{"own"}},
        {"other extensions are ignored",
         [&] {
             // The extension is compared with its case. The partial file contains ".json" in its
             // name but ends in another extension; since its content is broken, reading it would
             // show up in the unreadable list, which is expected to be empty.
             writeThread(folder / "upper.JSON", makeThread("upper", 10));
             writeThread(folder / "notes.txt", makeThread("text", 10));
             writeText(folder / ".partial.json.x1Y2z3", "{");
             writeThread(folder / "kept.json", makeThread("kept", 10));
         },
         std::vector<std::string>{"kept"}},
        {"a cut-off thread file hides only itself",
         [&] {
             writeThread(folder / "good.json", makeThread("good", 10));
             // Ends in the middle of an object, so parsing itself fails, unlike the next case,
             // where the JSON is valid but a required key is gone.
             writeText(folder / "bad.json", "{\"id\":");
             writeThread(folder / "later.json", makeThread("later", 20));
         },
         std::vector<std::string>{"later", "good"}, std::vector<std::string>{"bad.json"}},
        {"a thread without its folder hides only itself",
         [&] {
             auto json = toJson(makeThread("no folder", 10));
             json.erase("directory");
             writeText(folder / "x.json", json.dump());
             writeThread(folder / "y.json", makeThread("whole", 10));
         },
         std::vector<std::string>{"whole"}, std::vector<std::string>{"x.json"}},
        {"a pipe named like a thread is not read",
         [&] {
             // Needed here because mkfifo does not create parent folders.
             std::filesystem::create_directories(folder);
             // Opening a pipe for reading blocks until someone writes to it, so a load that
             // treated it as a regular file would hang rather than fail.
             ASSERT_EQ(::mkfifo((folder / "pipe.json").c_str(), 0600), 0);
             writeThread(folder / "y.json", makeThread("whole", 10));
         },
         std::vector<std::string>{"whole"}, std::vector<std::string>{"pipe.json"}},
        {"an older file that is no list leaves the thread files",
         [&] {
             // Valid JSON, but an object where an array is expected. The file is then reported as
             // a whole, without an element index.
             writeText(url, "{}");
             writeThread(folder / "y.json", makeThread("own file", 10));
         },
         std::vector<std::string>{"own file"}, std::vector<std::string>{older}},
        {"a damaged element of the older file hides only itself",
         [&] {
             // Placed second in the array, hence the "[1]" after the file name in the expected
             // list; indexes count from zero.
             auto broken = toJson(makeThread("broken", 10));
             broken.erase("entries");
             writeText(url, json::array({toJson(makeThread("fine", 10)), broken}).dump());
         },
         std::vector<std::string>{"fine"}, std::vector<std::string>{older + "[1]"}},
        {"a thread folder that cannot be listed fails the load", [&] { writeText(folder, "a file"); },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share the same paths, so what the last one left must go first.
        std::filesystem::remove_all(history);
        c.prepare();
        auto listing = AgentHistory::readListing(url);
        // Stops the test on a mismatch, so past the next line both the listing and the expected
        // titles are known to hold a value.
        ASSERT_EQ(listing.has_value(), c.titles.has_value());
        if (!listing) continue;
        EXPECT_EQ(titles(listing->threads), *c.titles);
        std::vector<std::string> unreadable;
        // Reduces each location to its last path component, because the temporary root differs
        // between runs. The element index is part of that component and survives.
        for (const auto& where : listing->unreadable)
            unreadable.push_back(std::filesystem::path(where).filename().string());
        EXPECT_EQ(unreadable, c.unreadable);
        // The plain read must return the same threads in the same order, even where the listing
        // also reported damage.
        EXPECT_EQ(titles(AgentHistory::read(url).value()), *c.titles);
    }
}

// Saves one thread twice with different titles. The file name comes from the id, so the second
// save must replace the first.
TEST_F(AgentHistoryTest, WritesEachThreadPrivatelyInItsOwnFile) {
    auto thread = makeThread("Make it blue", 10);
    ASSERT_TRUE(AgentHistory::write(thread, url).has_value());
    thread.title = "Make it red";
    ASSERT_TRUE(AgentHistory::write(thread, url).has_value());

    auto file = folder / (thread.id.toString() + ".json");
    // Counts every entry in the folder, so a temporary file left behind by a save would fail this
    // too.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    // Folders and file are closed to group and others, including the outer folder that the save
    // had to create.
    EXPECT_EQ(mode(history), 0700u);
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(file), 0600u);
    auto text = test::readText(file);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // Compares the whole thread, including the second title, so it shows both the round trip and
    // the replacement.
    EXPECT_EQ(threadFromJson(json::parse(text), "").value(), thread);
    EXPECT_FALSE(std::filesystem::exists(url));
}

class AgentConversationHistoryTest : public AgentHistoryTest {
  protected:
    void SetUp() override {
        // Must come first: it sets the history path handed to the conversation below.
        AgentHistoryTest::SetUp();
        conversation = AgentConversation::create(queue, {}, history);
    }
    // The order matters. The conversation is released, running file work ends, and then the
    // callbacks it queued are run, all while the queue and the temporary home still exist.
    void TearDown() override {
        conversation.reset();
        AgentHistory::waitForPendingWork();
        queue.runPending();
    }

    // A failed ASSERT leaves only this helper, not the calling test, but it is still recorded as a
    // failure.
    void attach(const Uuid& id) {
        conversation->attach(id);
        ASSERT_TRUE(pumpUntil(queue, [&] { return !conversation->historyLoading(); }));
    }
    // Makes the current thread a saved one of `prompt`, as a finished turn would.
    void continueThread(const std::string& prompt) {
        // Every call makes a thread with a new id, so two calls give two saved threads, not an
        // update.
        conversation->openThread(makeThread(prompt, 1));
        conversation->saveThread();
        AgentHistory::waitForPendingWork();
        // Lets the result of the save reach the conversation; a failure appears in issue() only
        // after this.
        queue.runPending();
    }

    // Declared before the conversation so that it is destroyed after it.
    ManualMainQueue queue;
    std::shared_ptr<AgentConversation> conversation;
};

TEST_F(AgentConversationHistoryTest, AttachingReopensTheNewestThreadAndKeepsWhatWasTyped) {
    writeThread(folder / "a.json", makeThread("older", 10));
    writeThread(folder / "b.json", makeThread("newest", 20));
    conversation->setDraft("typed before");
    conversation->attach(document);
    // Nothing has pumped the queue yet, so the load cannot have been delivered and the text typed
    // so far must still be there.
    EXPECT_TRUE(conversation->historyLoading());
    EXPECT_EQ(conversation->draft(), "typed before");
    conversation->setDraft("typed while loading");
    ASSERT_TRUE(pumpUntil(queue, [&] { return !conversation->historyLoading(); }));

    EXPECT_EQ(conversation->threads().size(), 2u);
    EXPECT_EQ(conversation->title(), "newest");
    EXPECT_EQ(conversation->provider(), AgentProvider::codex);
    ASSERT_EQ(conversation->turns().size(), 1u);
    EXPECT_EQ(conversation->turns()[0].prompt.text, "newest");
    EXPECT_EQ(conversation->draft(), "typed while loading");
    EXPECT_EQ(conversation->issue(), std::nullopt);

    // Again for the same document: nothing happens.
    conversation->attach(document);
    // The first attach reported loading at once, so false here shows that no second load was
    // started.
    EXPECT_FALSE(conversation->historyLoading());
    EXPECT_EQ(conversation->draft(), "typed while loading");

    // Opening a thread from the list empties the composer.
    conversation->openThread(conversation->threads()[1]);
    EXPECT_EQ(conversation->title(), "older");
    EXPECT_EQ(conversation->draft(), "");

    // Another document starts with an empty composer and its own threads.
    conversation->setDraft("for the first document");
    attach(Uuid::random());
    EXPECT_EQ(conversation->draft(), "");
    EXPECT_TRUE(conversation->threads().empty());
    EXPECT_TRUE(conversation->turns().empty());
}

TEST_F(AgentConversationHistoryTest, TwoQuickAttachesLeaveTheSecondDocumentsThreads) {
    const Uuid second = Uuid::random();
    writeThread(folder / "a.json", makeThread("of the first", 10));
    writeThread(history / second.toString() / "b.json", makeThread("of the second", 10));
    // Neither attach waits, so the load for the first document may still be under way when the
    // second begins.
    conversation->attach(document);
    conversation->attach(second);
    ASSERT_TRUE(pumpUntil(queue, [&] { return !conversation->historyLoading(); }));
    // Loading has already ended for the second document. Draining the rest gives a late result of
    // the first one its chance to overwrite the list before the checks.
    AgentHistory::waitForPendingWork();
    queue.runPending();
    EXPECT_EQ(titles(conversation->threads()), (std::vector<std::string>{"of the second"}));
    EXPECT_EQ(conversation->title(), "of the second");
}

TEST_F(AgentConversationHistoryTest, SavesOnlyAThreadWithAProviderAPromptAndADocument) {
    // This thread has a provider and a prompt; the document is the one thing missing. Not even the
    // history folder may appear.
    continueThread("no document yet");
    EXPECT_TRUE(conversation->threads().empty());
    EXPECT_FALSE(std::filesystem::exists(history));

    attach(document);
    // The thread opened before the attach is no longer current, so this save must add nothing.
    conversation->saveThread();
    EXPECT_TRUE(conversation->threads().empty());

    continueThread("saved");
    // Saves the thread again unchanged; the counts of one below show that it was not added twice.
    conversation->saveThread();
    AgentHistory::waitForPendingWork();
    ASSERT_EQ(conversation->threads().size(), 1u);
    auto saved = AgentHistory::read(url).value();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].title, "saved");
    EXPECT_EQ(saved[0].sessionID, "session-saved");
    EXPECT_EQ(saved[0].id, conversation->threadID());

    // A second save of the same thread moves it to the front, still once.
    continueThread("another");
    // "another" was saved last and is at the front, so index 1 is "saved". Saving it again swaps
    // the two.
    conversation->openThread(conversation->threads()[1]);
    conversation->saveThread();
    AgentHistory::waitForPendingWork();
    EXPECT_EQ(titles(conversation->threads()), (std::vector<std::string>{"saved", "another"}));
    EXPECT_EQ(AgentHistory::read(url).value().size(), 2u);
}

TEST_F(AgentConversationHistoryTest, ClearingStartsAnEmptyThreadInTheSameDocument) {
    attach(document);
    continueThread("saved");
    // Kept because clearing must give a new id; under the old one, the next save would replace the
    // finished thread.
    auto before = conversation->threadID();
    conversation->setDraft("draft");
    conversation->clearThread();
    EXPECT_NE(conversation->threadID(), before);
    EXPECT_TRUE(conversation->turns().empty());
    EXPECT_EQ(conversation->title(), std::nullopt);
    EXPECT_EQ(conversation->provider(), std::nullopt);
    EXPECT_EQ(conversation->draft(), "");
    EXPECT_EQ(conversation->threads().size(), 1u);
    EXPECT_EQ(conversation->historyURL(), url);
}

TEST_F(AgentConversationHistoryTest, ADamagedThreadFileHidesOnlyItselfAndIsLeftAsItWas) {
    writeThread(folder / "good.json", makeThread("still here", 10));
    writeText(folder / "bad.json", "not json");
    attach(document);
    EXPECT_EQ(titles(conversation->threads()), (std::vector<std::string>{"still here"}));
    EXPECT_EQ(conversation->title(), "still here");
    EXPECT_EQ(conversation->issue(), "Morvex couldn’t read one saved conversation; the others are listed.");
    // The unreadable file is neither deleted nor rewritten, so its content stays available to the
    // user.
    EXPECT_EQ(test::readText(folder / "bad.json"), "not json");
}

TEST_F(AgentConversationHistoryTest, AFailedLoadLeavesAFreshThreadAndSaysSo) {
    // A file where the thread folder belongs: the history cannot be listed.
    writeText(folder, "in the way");
    attach(document);
    EXPECT_EQ(conversation->issue(), "Morvex couldn’t load saved conversations.");
    EXPECT_TRUE(conversation->threads().empty());
    EXPECT_EQ(test::readText(folder), "in the way");
}

TEST_F(AgentConversationHistoryTest, AFailedSaveSaysSoUnlessTheDocumentChanged) {
    // Attached while the folder is still usable, so the issue checked below comes from the save
    // and not from the load.
    attach(document);
    // A file where the thread folder belongs makes every save fail.
    std::filesystem::remove_all(folder);
    writeText(folder, "in the way");
    continueThread("unsaved");
    EXPECT_EQ(conversation->issue(), "Morvex couldn’t save this conversation locally.");

    conversation->openThread(makeThread("also unsaved", 2));
    conversation->saveThread();
    // Changes the document while the failing save may still be running. Its error belongs to the
    // first document and must not appear under the second.
    attach(Uuid::random());
    AgentHistory::waitForPendingWork();
    queue.runPending();
    EXPECT_EQ(conversation->issue(), std::nullopt);
}

TEST_F(AgentConversationHistoryTest, SigningOutDisconnectsOnlyThatProvidersConversations) {
    auto other = AgentConversation::create(queue, {}, history);
    // Never attached and without a thread, to show that such a conversation can be in the list as
    // well.
    auto empty = AgentConversation::create(queue, {}, history);
    attach(document);
    other->attach(Uuid::random());
    ASSERT_TRUE(pumpUntil(queue, [&] { return !other->historyLoading(); }));
    conversation->openThread(makeThread("codex thread", 1));
    auto claudeThread = makeThread("claude thread", 1);
    // makeThread always sets codex, so the provider has to be changed by hand.
    claudeThread.provider = AgentProvider::claude;
    other->openThread(claudeThread);

    // Neither opened thread was saved before this call, so a thread listed afterwards was saved by
    // the disconnect itself.
    disconnectAgentSessions(AgentProvider::claude, {conversation.get(), other.get(), empty.get()});
    // Disconnecting with saving writes the thread of the one that matched.
    EXPECT_TRUE(conversation->threads().empty());
    ASSERT_EQ(other->threads().size(), 1u);
    EXPECT_EQ(other->threads()[0].title, "claude thread");
    EXPECT_EQ(other->account(), std::nullopt);
}

} // namespace
} // namespace morvex
