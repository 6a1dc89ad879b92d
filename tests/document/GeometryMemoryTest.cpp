/*
 * Checks that frame positions and sizes are remembered in the settings, apart from the document
 * file, and restored when that file is opened again. A snapshot is kept under a key made from the
 * file's path and holds the document's id, the file's modification date and a rectangle per item.
 * Reading it back succeeds only if id and date still match; otherwise the entry is deleted. The
 * first tests call the free functions with a settings file of their own, and the last two go
 * through CanvasModel and the shared settings.
 */
#include "document/GeometryMemory.h"

#include "document/CanvasModel.h"
#include "platform/ManualMainQueue.h"
#include "tests/support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>
#include <limits>

using namespace morvex;
namespace fs = std::filesystem;

namespace {

const Uuid kDocument = *Uuid::parse("D0C00000-0000-4000-8000-000000000001");
const Uuid kItemA = *Uuid::parse("AAAAAAAA-0000-4000-8000-000000000001");
const Uuid kItemB = *Uuid::parse("BBBBBBBB-0000-4000-8000-000000000002");

// The id is passed in because snapshots are keyed by item id; a test must know it to look a frame
// up again.
CanvasNode node(const Uuid& id, double x, double y, double width, double height) {
    return CanvasNode::make("N", x, y, width, height, HTMLArtboardContent{"<p></p>"}, id);
}

void writeFile(const fs::path& file, const std::string& text) {
    std::ofstream(file) << text;
}

class GeometryMemoryTest : public testing::Test {
  protected:
    GeometryMemoryTest() : document(home.root() / "Board.morvex"), defaults(home.root() / "settings.json") {
        // The file has to exist, because a snapshot records its modification date. Its content is
        // never parsed by the tests on this fixture.
        writeFile(document, "{}");
    }

    // Looks at the raw settings entry, so a test can tell an entry that was deleted from one that
    // was merely rejected.
    bool hasEntry() const { return defaults.value(geometryMemoryKey(document)).has_value(); }

    // Must stay the first member: members are built in the order of declaration, and the two below
    // take their paths from home.root().
    test::TempHome home;
    fs::path document;
    Defaults defaults;
};

} // namespace

TEST_F(GeometryMemoryTest, TheKeyNamesTheStandardisedPath) {
    EXPECT_EQ(geometryMemoryKey("/a.morvex"), "Morvex.geometry.L2EubW9ydmV4");
    const auto key = geometryMemoryKey("/work/docs/Board.morvex");
    // Dot and parent steps are resolved from the text alone, as these folders need not exist.
    // Letter case is kept, so "board" and "Board" get separate keys.
    for (const char* spelling : {"/work/docs/./Board.morvex", "/work/other/../docs/Board.morvex"}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(geometryMemoryKey(spelling), key);
    }
    EXPECT_NE(geometryMemoryKey("/work/docs/board.morvex"), key);
}

TEST_F(GeometryMemoryTest, ASnapshotReadsBackFromItsJson) {
    // The date has a fraction and is compared without tolerance, so writing it as JSON must not
    // round it.
    GeometrySnapshot snapshot{kDocument, Date{7.25e8 + 0.123456789}, {{kItemA, {1.5, -2, 300, 0.1}}}};
    auto back = geometrySnapshotFromJson(toJson(snapshot));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->documentID, kDocument);
    EXPECT_EQ(back->fileModificationDate, snapshot.fileModificationDate);
    EXPECT_EQ(back->frames, snapshot.frames);

    snapshot.fileModificationDate.reset();
    // A missing date is written by leaving the key out, not as null.
    EXPECT_FALSE(toJson(snapshot).contains("fileModificationDate"));
    back = geometrySnapshotFromJson(toJson(snapshot));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->fileModificationDate);
}

TEST_F(GeometryMemoryTest, AnythingElseIsNoSnapshot) {
    const std::string id = kDocument.toString();
    const std::string item = kItemA.toString();
    struct Case {
        std::string name;
        nlohmann::json value;
    };
    // Each row breaks one requirement, and one bad frame is enough to reject the whole snapshot.
    // Empty frames are spelled json::object() because empty braces would make a null value.
    const Case cases[] = {
        {"not an object", "frames"},
        {"no document id", {{"frames", nlohmann::json::object()}}},
        {"document id not a UUID", {{"documentID", "nope"}, {"frames", nlohmann::json::object()}}},
        {"no frames", {{"documentID", id}}},
        {"frames not an object", {{"documentID", id}, {"frames", nlohmann::json::array()}}},
        {"frame key not a UUID", {{"documentID", id}, {"frames", {{"x", {0, 0, 1, 1}}}}}},
        {"frame of three numbers", {{"documentID", id}, {"frames", {{item, {0, 0, 1}}}}}},
        {"frame holding text", {{"documentID", id}, {"frames", {{item, {0, "0", 1, 1}}}}}},
        {"date as text",
         {{"documentID", id}, {"fileModificationDate", "2024-01-01"}, {"frames", nlohmann::json::object()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(geometrySnapshotFromJson(c.value));
    }
}

TEST_F(GeometryMemoryTest, KeptFramesComeBackForTheSameUnchangedFile) {
    persistGeometrySnapshot(document, kDocument, {node(kItemA, 10, 20, 30, 40), node(kItemB, 1, 2, 3, 4)},
                            defaults);

    // Reading twice shows that a successful read does not use the entry up.
    for (int open = 0; open < 2; ++open) {
        SCOPED_TRACE(open);
        auto snapshot = currentGeometrySnapshot(document, kDocument, defaults);
        ASSERT_TRUE(snapshot) << "an applied entry stays for the next open";
        EXPECT_EQ(snapshot->frames.at(kItemA), (CanvasRect{10, 20, 30, 40}));
        EXPECT_EQ(snapshot->frames.at(kItemB), (CanvasRect{1, 2, 3, 4}));
    }
}

TEST_F(GeometryMemoryTest, StaleOrUnreadableEntriesAreDeleted) {
    struct Case {
        std::string name;
        std::function<void()> spoil;
    };
    // The first row saves under the same path with another id, which replaces the entry. The
    // second shifts the file's date by a full second so that the change does not depend on the
    // resolution of the file system's clock.
    const Case cases[] = {
        {"another document", [&] { persistGeometrySnapshot(document, Uuid::random(), {}, defaults); }},
        {"file written since",
         [&] { fs::last_write_time(document, fs::last_write_time(document) + std::chrono::seconds(1)); }},
        {"file gone since", [&] { fs::remove(document); }},
        {"unreadable entry", [&] { (void)defaults.set(geometryMemoryKey(document), "garbage"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file and a good entry are put back before each case, since the previous one may have
        // removed the file or had the entry deleted.
        writeFile(document, "{}");
        persistGeometrySnapshot(document, kDocument, {node(kItemA, 10, 20, 30, 40)}, defaults);
        c.spoil();
        EXPECT_FALSE(currentGeometrySnapshot(document, kDocument, defaults));
        EXPECT_FALSE(hasEntry());
    }
}

TEST_F(GeometryMemoryTest, AFileThatNeverHadADateMatchesOneThatStillHasNone) {
    fs::remove(document);
    persistGeometrySnapshot(document, kDocument, {node(kItemA, 1, 1, 1, 1)}, defaults);
    // Two absent dates count as equal. Once the file exists it has a date, the recorded absence no
    // longer matches, and the same entry is refused.
    EXPECT_TRUE(currentGeometrySnapshot(document, kDocument, defaults));
    writeFile(document, "{}");
    EXPECT_FALSE(currentGeometrySnapshot(document, kDocument, defaults));
}

TEST_F(GeometryMemoryTest, AFrameThatCouldNotBeStoredLeavesTheSettingsAlone) {
    persistGeometrySnapshot(document, kDocument, {node(kItemA, 1, 1, 1, 1)}, defaults);
    // JSON has no NaN, so the second snapshot is dropped as a whole. The valid frame next to it is
    // not saved either: the entry keeps 1,1,1,1 for the first item and not 5,5,5,5.
    persistGeometrySnapshot(
        document, kDocument,
        {node(kItemA, 5, 5, 5, 5), node(kItemB, std::numeric_limits<double>::quiet_NaN(), 0, 1, 1)},
        defaults);
    auto snapshot = currentGeometrySnapshot(document, kDocument, defaults);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->frames.at(kItemA), (CanvasRect{1, 1, 1, 1}));
}

TEST_F(GeometryMemoryTest, ForgettingDeletesTheEntry) {
    persistGeometrySnapshot(document, kDocument, {node(kItemA, 1, 1, 1, 1)}, defaults);
    forgetGeometrySnapshot(document, defaults);
    EXPECT_FALSE(hasEntry());
}

TEST_F(GeometryMemoryTest, ApplyingTakesSizesNonNegativeAndSkipsItemsWithoutAFrame) {
    GeometrySnapshot snapshot{kDocument, std::nullopt, {{kItemA, {5, 6, -70, -80}}}};
    auto a = node(kItemA, 0, 0, 1, 1);
    auto b = node(kItemB, 9, 9, 9, 9);
    // The return value tells whether the snapshot had a frame for the item. Negative sizes lose
    // their sign, -70 by -80 becoming 70 by 80, while the origin stays at 5,6 and is not moved to
    // the opposite corner.
    EXPECT_TRUE(applyGeometrySnapshot(snapshot, a));
    EXPECT_FALSE(applyGeometrySnapshot(snapshot, b));
    EXPECT_EQ((CanvasRect{a.x, a.y, a.width, a.height}), (CanvasRect{5, 6, 70, 80}));
    EXPECT_EQ((CanvasRect{b.x, b.y, b.width, b.height}), (CanvasRect{9, 9, 9, 9}));
}

TEST(CanvasModelGeometryMemoryTest, AModelWithoutAFileKeepsNothing) {
    test::TempHome home;
    ManualMainQueue queue;
    CanvasModel model{queue};
    model.setItems({node(kItemA, 0, 0, 10, 10)});
    model.updateFrame(kItemA, {.x = 5});
    model.persistGeometrySnapshot();
    // Without a path there is no key to save under, so even an explicit request must not create
    // the settings file.
    EXPECT_FALSE(fs::exists(Defaults::shared().file()));
}

TEST(CanvasModelGeometryMemoryTest, MovesOfAnUnsavedFileComeBackAtTheNextOpen) {
    test::TempHome home;
    // Declared before both models, so it is destroyed after them.
    ManualMainQueue queue;
    const fs::path file = home.root() / "Board.morvex";
    Uuid a;
    Uuid b;
    {
        CanvasModel model{queue};
        auto first = node(Uuid::random(), 0, 0, 10, 10);
        auto second = node(Uuid::random(), 50, 0, 10, 10);
        a = first.id;
        b = second.id;
        ASSERT_TRUE(model.add(first, false));
        ASSERT_TRUE(model.add(second, false));
        ASSERT_TRUE(model.save(file));
        // These moves come after the save, so the file still holds 0,0 and 50,0. Giving x and y
        // alone leaves the size at 10 by 10, whereas the world frame replaces all four values.
        model.updateFrame(a, {.x = 300, .y = 400});
        model.setNodeWorldFrame(b, {7, 8, 90, 60});
        ASSERT_TRUE(model.isDirty());
    }

    CanvasModel reopened{queue};
    ASSERT_TRUE(reopened.open(file));
    auto frames = reopened.resolvedFrames();
    EXPECT_EQ(frames.at(a), (CanvasRect{300, 400, 10, 10}));
    EXPECT_EQ(frames.at(b), (CanvasRect{7, 8, 90, 60}));
    // Applying remembered geometry is not an edit, so a freshly opened file does not ask to be
    // saved.
    EXPECT_FALSE(reopened.isDirty());
}
