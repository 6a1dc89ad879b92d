/*
 * Exercises a JSON-backed key-value store on real files in a temporary home, covering round trips,
 * removal, refused text, damaged files, failed writes and several instances on one file. A change
 * shows at once in the instance that made it but reaches the disk later, so tests flush or end the
 * instance's scope before they read the file back, often through a new instance on the same path.
 * Where timing matters, a blocked worker holds the writes back and an inotify watch counts how
 * often the file was replaced.
 */
#include "platform/Defaults.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/SerialWorker.h"
#include "tests/support/TempHome.h"

#include <climits>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvex {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Holds a writer busy until released, so changes made meanwhile queue up.
class HeldWriter {
  public:
    HeldWriter() {
        // The worker's first task waits on the future, so whatever is posted later stays queued
        // behind it. share() makes the captured future, and with it the closure, copyable.
        m_writer.post([held = m_release.get_future().share()] { held.wait(); });
    }
    // Members die in reverse order, the writer before the promise. Releasing first lets the held
    // task end even when a failed ASSERT leaves the test early.
    ~HeldWriter() { release(); }
    void release() {
        // A promise takes its value only once and throws on a second set_value(). The flag lets
        // the destructor call this again after a test has released the writer itself.
        if (!m_released) m_release.set_value();
        m_released = true;
    }
    SerialWorker& writer() { return m_writer; }

  private:
    std::promise<void> m_release;
    bool m_released = false;
    SerialWorker m_writer;
};

// Counts the times a file in `folder` named `name` is replaced.
class ReplacementCount {
  public:
    ReplacementCount(const fs::path& folder, std::string name)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), m_name(std::move(name)) {
        // Watches the folder and not the file, because the file need not exist yet and a watch on
        // it would stay with the old inode after a replacement. IN_MOVED_TO reports a rename into
        // place, so writing a temporary file does not count.
        inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_TO);
    }
    ~ReplacementCount() { ::close(m_fd); }
    // Drains the queued events into a running total, so a later call returns all replacements
    // since construction and not just the new ones.
    int count() {
        // Aligned for the cast below, with room for sixteen events of the longest name. A buffer
        // too small for the next event would make read() fail.
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        // The descriptor does not block, so read() fails once the queue is empty and the loop
        // ends.
        for (ssize_t length; (length = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // The name is present only when len is above zero. It is padded with NUL bytes, so
                // it is compared as a C string and not by len.
                if (event->len > 0 && m_name == event->name) ++m_count;
                // Events vary in size: the next one starts after the header and the padded name.
                at += sizeof(inotify_event) + event->len;
            }
        return m_count;
    }

  private:
    int m_fd;
    std::string m_name;
    int m_count = 0;
};

TEST(DefaultsTest, KeysAndValuesSurviveExactlyAcrossInstances) {
    test::TempHome home;
    const fs::path file = home.root() / "settings" / "defaults.json";
    struct Case {
        std::string key;
        json value;
    };
    const Case cases[] = {
        {"Morvex.geometry.L2hvbWUvdXNlci9hL2IubW9ydmV4+/=", json{{"x", 1.5}, {"width", 800}}},
        {"morvex.recentDocuments", json::array({"/home/u/One.morvex", "/home/u/Zwei \u00FC.morvex"})},
        {"Morvex.agentProvider", "Codex"},
        {"quote\"back\\slash\ttab", true},
        {"", nullptr},
    };
    {
        // There is no flush here: the values must be there for the next instance once this one is
        // gone.
        Defaults defaults(file);
        for (const auto& c : cases)
            ASSERT_TRUE(defaults.set(c.key, c.value));
    }
    Defaults reopened(file);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(reopened.value(c.key), c.value);
    }
    EXPECT_EQ(reopened.string("Morvex.agentProvider"), "Codex");
    // A stored array is not turned into text; string() answers only for strings.
    EXPECT_EQ(reopened.string("morvex.recentDocuments"), std::nullopt);
    EXPECT_EQ(reopened.value("absent"), std::nullopt);
    // Slashes in base64 keys are written as they are, not escaped.
    EXPECT_NE(readFile(file).value().find("\"Morvex.geometry.L2hvbWUvdXNlci9hL2IubW9ydmV4+/=\""),
              std::string::npos);
}

TEST(DefaultsTest, RemovalPersistsAndRemovingNothingWritesNothing) {
    test::TempHome home;
    const fs::path file = home.root() / "defaults.json";
    Defaults defaults(file);
    // Removing a key that was never set counts as success.
    ASSERT_TRUE(defaults.remove("never.set"));
    EXPECT_FALSE(fs::exists(file));

    ASSERT_TRUE(defaults.set("a", 1));
    ASSERT_TRUE(defaults.set("b", 2));
    ASSERT_TRUE(defaults.remove("a"));
    ASSERT_TRUE(defaults.flush());
    Defaults reopened(file);
    EXPECT_EQ(reopened.value("a"), std::nullopt);
    EXPECT_EQ(reopened.value("b"), json(2));
}

TEST(DefaultsTest, SettingAValueAlreadyStoredWritesNothingUnlessTheFileWentAway) {
    test::TempHome home;
    const fs::path file = home.root() / "defaults.json";
    Defaults defaults(file);
    // Every write replaces the file, and the new one is made while the old
    // one still holds its number.
    auto inode = [&] {
        // Gives 0 when there is no file to look at.
        struct stat info {};
        return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
    };
    ASSERT_TRUE(defaults.set("a", json{{"root", "/r"}}));
    ASSERT_TRUE(defaults.flush());
    const auto written = inode();

    ASSERT_TRUE(defaults.set("a", json{{"root", "/r"}}));
    ASSERT_TRUE(defaults.flush());
    EXPECT_EQ(inode(), written) << "the same value again";

    ASSERT_TRUE(defaults.set("a", json{{"root", "/s"}}));
    ASSERT_TRUE(defaults.flush());
    EXPECT_NE(inode(), written) << "a changed value";

    // The next value equals the one last stored, so comparing values alone would skip the write.
    // The store has to notice that its file is gone.
    fs::remove(file);
    ASSERT_TRUE(defaults.set("a", json{{"root", "/s"}}));
    ASSERT_TRUE(defaults.flush());
    EXPECT_EQ(Defaults(file).value("a"), (json{{"root", "/s"}})) << "stored again once the file is gone";
}

TEST(DefaultsTest, SeesAndKeepsChangesMadeByAnotherWriter) {
    test::TempHome home;
    const fs::path file = home.root() / "defaults.json";
    Defaults first(file);
    Defaults second(file);
    ASSERT_TRUE(first.set("first", "one"));
    ASSERT_TRUE(first.flush());
    // This instance was opened before the file existed, so it must look at the file again instead
    // of answering from its first look.
    EXPECT_EQ(second.string("first"), "one");

    ASSERT_TRUE(second.set("second", "two"));
    ASSERT_TRUE(second.flush());
    // Writing back only what this instance had stored before would lose the key "second".
    ASSERT_TRUE(first.set("first", "uno"));
    ASSERT_TRUE(first.flush());
    Defaults reopened(file);
    EXPECT_EQ(reopened.string("first"), "uno");
    EXPECT_EQ(reopened.string("second"), "two");
}

TEST(DefaultsTest, DamagedFileIsLeftAloneUntilTheFirstChangeThenKeptAside) {
    test::TempHome home;
    const fs::path file = home.root() / "defaults.json";
    const fs::path aside = home.root() / "defaults.json.corrupt";
    struct Case {
        const char* name;
        std::string contents;
    };
    const Case cases[] = {{"not JSON", "{\"theme\": \"dark\","}, {"not an object", "[1, 2, 3]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFileAtomically(file, c.contents));
        Defaults defaults(file);
        EXPECT_EQ(defaults.value("theme"), std::nullopt);
        // Nothing is there to remove, so this succeeds without a write and the damaged text stays
        // in place.
        EXPECT_TRUE(defaults.remove("theme"));
        EXPECT_EQ(readFile(file).value(), c.contents);

        ASSERT_TRUE(defaults.set("theme", "light"));
        ASSERT_TRUE(defaults.flush());
        // In the second case the copy kept aside from the first is still there and must give way
        // to the new one.
        EXPECT_EQ(readFile(aside).value(), c.contents);
        EXPECT_EQ(Defaults(file).string("theme"), "light");
    }
}

TEST(DefaultsTest, ChangesShowAtOnceAndChangesMadeDuringAWriteGoIntoOneWrite) {
    test::TempHome home;
    const fs::path file = home.root() / "defaults.json";
    // Watching starts before the store exists, so no replacement is missed.
    ReplacementCount replacements(home.root(), "defaults.json");
    // Declared before the store, so the writer outlives the store that posts to it.
    HeldWriter held;
    Defaults defaults(file, held.writer());
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(defaults.set("count", round));
        // Five keys take turns: round.0 is last set in round 45, round.1 in 46 and round.4 in 49.
        // The 100 sets and the removal below must end in a single replacement of the file.
        ASSERT_TRUE(defaults.set("round." + std::to_string(round % 5), round));
    }
    ASSERT_TRUE(defaults.remove("round.0"));
    EXPECT_EQ(defaults.value("count"), json(49));
    EXPECT_EQ(defaults.value("round.0"), std::nullopt);
    EXPECT_FALSE(fs::exists(file)) << "nothing written while the writer is busy";

    held.release();
    ASSERT_TRUE(defaults.flush());
    EXPECT_EQ(replacements.count(), 1);
    Defaults reopened(file);
    EXPECT_EQ(reopened.value("count"), json(49));
    EXPECT_EQ(reopened.value("round.4"), json(49));
    EXPECT_EQ(reopened.value("round.0"), std::nullopt);
    // What the own write left needs no reading, yet reads back the same.
    EXPECT_EQ(defaults.value("round.1"), json(46));
}

TEST(DefaultsTest, AWriteAppliesItsChangesToWhatAnotherWriterStoredMeanwhile) {
    test::TempHome home;
    const fs::path file = home.root() / "defaults.json";
    HeldWriter held;
    Defaults first(file, held.writer());
    // Queued behind the held task, so the file lacks this key when the other instance writes.
    ASSERT_TRUE(first.set("first", 1));
    // Not given the held writer, so its write goes through while the first one's still waits.
    Defaults second(file);
    ASSERT_TRUE(second.set("second", 2));
    ASSERT_TRUE(second.flush());
    EXPECT_EQ(first.value("second"), json(2)) << "the other's change shows";
    EXPECT_EQ(first.value("first"), json(1)) << "and so does the own one still on its way";

    held.release();
    ASSERT_TRUE(first.flush());
    Defaults reopened(file);
    EXPECT_EQ(reopened.value("first"), json(1));
    EXPECT_EQ(reopened.value("second"), json(2));
}

TEST(DefaultsTest, AFailedWriteIsReportedAndItsChangesGoWithTheNextWrite) {
    test::TempHome home;
    const fs::path blocker = home.root() / "blocker";
    // A plain file stands where the store needs a folder, so the write must fail.
    ASSERT_TRUE(writeFileAtomically(blocker, ""));
    Defaults defaults(blocker / "defaults.json");
    // True means the change was accepted, not that it was written; the failure shows in flush().
    ASSERT_TRUE(defaults.set("key", 1));
    EXPECT_EQ(defaults.value("key"), json(1));
    EXPECT_FALSE(defaults.flush());
    // The second flush succeeds although the key is still not on disk, as the next check shows.
    // The change is kept for a later write.
    EXPECT_TRUE(defaults.flush()) << "reported once";
    EXPECT_EQ(Defaults(blocker / "defaults.json").value("key"), std::nullopt);

    // With the plain file gone a folder can take its name, and the next write brings both the old
    // change and the new one.
    fs::remove(blocker);
    ASSERT_TRUE(defaults.set("other", 2));
    ASSERT_TRUE(defaults.flush());
    Defaults reopened(blocker / "defaults.json");
    EXPECT_EQ(reopened.value("key"), json(1));
    EXPECT_EQ(reopened.value("other"), json(2));
}

TEST(DefaultsTest, TextThatIsNotUtf8IsRefusedAtOnce) {
    test::TempHome home;
    Defaults defaults(home.root() / "defaults.json");
    // The byte 0xff occurs in no valid UTF-8 text, and JSON text has to be UTF-8. Value and key
    // are both checked in set(), before anything is queued.
    EXPECT_FALSE(defaults.set("key", "\xff\xfe"));
    EXPECT_FALSE(defaults.set("\xff", 1));
    EXPECT_EQ(defaults.value("key"), std::nullopt);
    ASSERT_TRUE(defaults.set("fine", 1));
    EXPECT_TRUE(defaults.flush()) << "a refused change does not spoil later writes";
}

TEST(DefaultsTest, SharedInstanceFollowsTheConfigurationFolder) {
    {
        test::TempHome home;
        ASSERT_TRUE(Defaults::shared().set("Morvex.settingsTab", "general"));
        ASSERT_TRUE(Defaults::shared().flush());
        EXPECT_EQ(Defaults::shared().file(), AppPaths::configuration() / "defaults.json");
        EXPECT_TRUE(fs::exists(home.root() / ".config" / "Morvex" / "defaults.json"));
    }
    // Moves the configuration folder again. The same shared instance must now answer from the new,
    // empty folder and not from what it held for the first.
    test::TempHome other;
    EXPECT_EQ(Defaults::shared().value("Morvex.settingsTab"), std::nullopt);
}

} // namespace
} // namespace morvex
