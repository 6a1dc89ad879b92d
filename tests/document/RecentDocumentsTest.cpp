/*
 * Drives the list of recent documents through noting, removing, clearing and reloading, and after
 * each step compares the list in memory with what was written to the defaults. Most tests make
 * real files first, because entries whose file is missing are dropped. Observers and the two
 * system callbacks are counted or recorded separately, since they follow different rules: a
 * repeated visit reaches the system callback even when no observer is told. Tests of older or
 * damaged stored values write the defaults before they create the list, so that it finds them.
 */
#include "document/RecentDocuments.h"

#include "platform/Defaults.h"
#include "tests/support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace morvex;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

class RecentDocumentsTest : public testing::Test {
  protected:
    // The folder has to exist before makeFile runs, because an ofstream does not create missing
    // directories and would fail without a word.
    RecentDocumentsTest() { fs::create_directories(folder); }

    fs::path makeFile(const std::string& name) {
        auto path = folder / name;
        std::ofstream(path) << "{}";
        return path;
    }
    // Reads the defaults directly and not through the list, so a change that was made in memory
    // but never stored is noticed. A missing key gives a null value, which iterates as empty.
    json stored() const {
        return defaults.value(std::string(RecentDocuments::kDefaultsKey)).value_or(json());
    }
    std::vector<std::string> storedPaths() const {
        std::vector<std::string> paths;
        // at() throws when an entry has no path, so a malformed entry fails the test instead of
        // being passed over.
        for (const auto& entry : stored())
            paths.push_back(entry.at("path"));
        return paths;
    }

    // The order of these members matters: folder and defaults are built from home.root(), so home
    // must be declared before them. It is also destroyed after them.
    test::TempHome home;
    fs::path folder = home.root() / "Canvases";
    Defaults defaults{home.root() / "defaults.json"};
};

TEST_F(RecentDocumentsTest, NotingPutsAFileFirstOnceUnderItsStandardPath) {
    RecentDocuments recents(defaults);
    auto a = makeFile("a.morvex");
    auto b = makeFile("b.morvex");
    std::vector<std::string> systemNotes;
    recents.onNoteSystemRecent = [&](const fs::path& path) { systemNotes.push_back(path); };

    recents.note(a);
    recents.note(b);
    // The folder "sub" is never created, so this path leads to a.morvex only once its dots are
    // resolved as text. It must then match the entry already there and move it to the front, not
    // add a third.
    recents.note(folder / "sub" / ".." / "." / "a.morvex");

    EXPECT_EQ(recents.urls(), (std::vector<fs::path>{a, b}));
    EXPECT_EQ(recents.mostRecent(), a);
    EXPECT_EQ(storedPaths(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(systemNotes, (std::vector<std::string>{a, b, a}));
    for (const auto& entry : stored())
        EXPECT_FALSE(entry.contains("bookmark"));
}

// Every open and save of a document notes it; the menus that observe the
// list are rebuilt only when that moves something.
TEST_F(RecentDocumentsTest, NotingTheFileAlreadyFirstTellsNoObserver) {
    RecentDocuments recents(defaults);
    auto a = makeFile("a.morvex");
    auto b = makeFile("b.morvex");
    recents.note(a);
    recents.note(b);
    std::vector<std::string> systemNotes;
    recents.onNoteSystemRecent = [&](const fs::path& path) { systemNotes.push_back(path); };
    int told = 0;
    // The observer is added after the first two notes, so the count starts from a list that
    // already reads b, a.
    auto subscription = recents.observe([&] { ++told; });

    recents.note(folder / "." / "b.morvex");
    EXPECT_EQ(told, 0);
    EXPECT_EQ(recents.urls(), (std::vector<fs::path>{b, a}));
    EXPECT_EQ(systemNotes, (std::vector<std::string>{b})) << "the desktop still hears of the visit";

    // Here a moves from second place to first, which is a real change of order, so the observer is
    // told exactly once.
    recents.note(a);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(recents.urls(), (std::vector<fs::path>{a, b}));
    EXPECT_EQ(storedPaths(), (std::vector<std::string>{a, b}));
}

TEST_F(RecentDocumentsTest, KeepsTheTwelveMostRecent) {
    RecentDocuments recents(defaults);
    std::vector<fs::path> files;
    // Thirteen files go into a list of twelve. The first one noted, canvas-0, falls off the end,
    // which leaves files[12] in front and files[1] last.
    for (int i = 0; i < 13; ++i) {
        files.push_back(makeFile("canvas-" + std::to_string(i) + ".morvex"));
        recents.note(files.back());
    }

    ASSERT_EQ(recents.urls().size(), 12u);
    EXPECT_EQ(recents.urls().front(), files[12]);
    EXPECT_EQ(recents.urls().back(), files[1]);
    EXPECT_EQ(stored().size(), 12u);
}

TEST_F(RecentDocumentsTest, FilesThatAreGoneDropOutAtTheNextReadAndFromTheStoredList) {
    RecentDocuments recents(defaults);
    auto kept = makeFile("kept.morvex");
    auto deleted = makeFile("deleted.morvex");
    recents.note(kept);
    recents.note(deleted);
    int told = 0;
    auto subscription = recents.observe([&] { ++told; });

    // Noting a file that does not exist must leave both the list and its stored form as they were.
    recents.note(folder / "never-existed.morvex");
    EXPECT_EQ(recents.urls(), (std::vector<fs::path>{deleted, kept}));
    EXPECT_EQ(storedPaths(), (std::vector<std::string>{deleted, kept}));

    fs::remove(deleted);
    EXPECT_EQ(recents.urls().size(), 2u) << "nothing watches the disk between reads";
    // Only the reload looks at the disk again. It drops the deleted file and writes the shorter
    // list back to the defaults.
    recents.reload();
    EXPECT_EQ(recents.urls(), (std::vector<fs::path>{kept}));
    EXPECT_EQ(storedPaths(), (std::vector<std::string>{kept}));
    // The count covers everything since the observer was added, both the note of the missing file
    // and the reload.
    EXPECT_EQ(told, 2);
}

TEST_F(RecentDocumentsTest, TheOlderListOfPathsIsMovedOverOnceAndRemoved) {
    auto a = makeFile("a.morvex");
    auto b = makeFile("b.morvex");
    // The old list has to be in place before RecentDocuments is created below. Its middle entry
    // names a file that does not exist and must be dropped, while a and b keep their order.
    ASSERT_TRUE(defaults.set(std::string(RecentDocuments::kLegacyPathsKey),
                             json::array({a.string(), (folder / "gone.morvex").string(), b.string()})));

    RecentDocuments recents(defaults);

    EXPECT_EQ(recents.urls(), (std::vector<fs::path>{a, b}));
    EXPECT_EQ(storedPaths(), (std::vector<std::string>{a, b}));
    EXPECT_FALSE(defaults.value(std::string(RecentDocuments::kLegacyPathsKey)));
}

TEST_F(RecentDocumentsTest, AStoredValueThatDoesNotDecodeCountsAsNoListUntilOverwritten) {
    struct Case {
        const char* name;
        json value;
    };
    const Case cases[] = {
        {"text", "not a list"},
        {"entry without path", json::array({json::object({{"bookmark", "AAAA"}})})},
        {"path as number", json::array({json::object({{"path", 3}})})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round puts a different bad value under the key and then creates a new list, so
        // nothing carries over from the round before.
        ASSERT_TRUE(defaults.set(std::string(RecentDocuments::kDefaultsKey), c.value));
        RecentDocuments recents(defaults);
        EXPECT_TRUE(recents.urls().empty());
        // Reading must not repair or erase a value that it cannot decode. Only the note below
        // replaces it, and then with a list that holds just the new file.
        EXPECT_EQ(stored(), c.value);

        auto file = makeFile("fresh.morvex");
        recents.note(file);
        EXPECT_EQ(storedPaths(), (std::vector<std::string>{file}));
    }
}

TEST_F(RecentDocumentsTest, RemoveAndClear) {
    RecentDocuments recents(defaults);
    auto a = makeFile("a.morvex");
    auto b = makeFile("b.morvex");
    recents.note(a);
    recents.note(b);
    std::vector<fs::path> clearedFromSystem;
    recents.onClearSystemRecents = [&](const std::vector<fs::path>& paths) { clearedFromSystem = paths; };

    // Removal resolves the dots as noting does, so another spelling of the same path still finds
    // the entry. A path that is not in the list changes nothing.
    recents.remove(folder / "." / "a.morvex");
    EXPECT_EQ(recents.urls(), (std::vector<fs::path>{b}));
    recents.remove(folder / "unknown.morvex");
    EXPECT_EQ(recents.urls(), (std::vector<fs::path>{b}));

    recents.clear();
    EXPECT_TRUE(recents.urls().empty());
    EXPECT_FALSE(recents.mostRecent());
    // Clearing stores an empty array and does not delete the key.
    EXPECT_EQ(stored(), json::array());
    // The callback receives the paths the list held at the moment of clearing. That is b alone,
    // because a had been removed before.
    EXPECT_EQ(clearedFromSystem, (std::vector<fs::path>{b}));
}

} // namespace
