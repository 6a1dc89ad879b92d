/*
 * Checks where snapshots are stored and how the files around them come and go: the picture, the
 * side file of known argument keys, and the older .png form of both. Saves and removals are
 * queued, so the tests call waitForPendingWork before they look at the folder; side files are
 * written and read directly. Most tests use paths in a temporary folder, while the first one works
 * through the cache root variable and the colour scheme, which are state of the whole process.
 */
#include "preview/PreviewSnapshotStore.h"

#include "platform/AtomicFile.h"
#include "tests/support/TempHome.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

namespace morvex {
namespace {

namespace fs = std::filesystem;

// From the cache folder down, a path runs app folder, LastGoodPreviews, scheme, document, file,
// which is why four parents lead from the file's folder to the app folder. The fingerprint is
// padded to 16 hex digits, so 0xab ends in 00000000000000ab.
TEST(PreviewSnapshotStoreTest, SnapshotsLiveUnderTheCacheRootBySchemeDocumentAndItem) {
    test::TempHome home;
    Uuid document = *Uuid::parse("11111111-2222-3333-4444-555555555555");
    Uuid item = *Uuid::parse("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
    unsetenv("MORVEX_PREVIEW_CACHE_ROOT");
    fs::path url = PreviewSnapshotStore::url(document, item, 0xab);
    EXPECT_EQ(url.parent_path().parent_path().parent_path().parent_path().filename(), "app.morvex.Morvex");
    EXPECT_EQ(url.filename(), "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE-00000000000000ab.preview");
    EXPECT_EQ(url.parent_path().filename(), "11111111-2222-3333-4444-555555555555");

    fs::path root = home.root() / "cache/app.morvex.Morvex/LastGoodPreviews";
    // The new root takes effect on the next call to url, although url has already been used with
    // the default one. The variable has to be unset again at the end, or later tests in this
    // process would see it.
    setenv("MORVEX_PREVIEW_CACHE_ROOT", (home.root() / "cache").c_str(), 1);
    // Pictures of the time before schemes were kept apart, and whatever else lies there.
    fs::create_directories(root / document.toString());
    std::ofstream(root / document.toString() / "item.preview") << "old";
    std::ofstream(root / "notes.txt") << "kept";
    for (auto [scheme, folder] :
         {std::pair{ColorScheme::dark, "dark"}, std::pair{ColorScheme::light, "light"}}) {
        SCOPED_TRACE(folder);
        PreviewSnapshotStore::setColorScheme(scheme);
        EXPECT_EQ(PreviewSnapshotStore::url(document, item, 0xab),
                  root / folder /
                      "11111111-2222-3333-4444-555555555555/"
                      "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE-00000000000000ab.preview");
    }
    // Clearing out the old layout is queued work. It takes the document folder that lies directly
    // under the root and leaves the loose file beside it.
    PreviewSnapshotStore::waitForPendingWork();
    EXPECT_FALSE(fs::exists(root / document.toString()));
    EXPECT_TRUE(fs::exists(root / "notes.txt"));
    unsetenv("MORVEX_PREVIEW_CACHE_ROOT");
}

TEST(PreviewSnapshotStoreTest, KnownKeysAreWrittenOnlyWhenTheyChange) {
    test::TempHome home;
    fs::path snapshot = home.root() / "cache/doc/item.preview";
    PreviewSnapshotStore::writeKnownArgKeys(snapshot, {"size", "label"});
    fs::path side = home.root() / "cache/doc/item.preview.args.json";
    EXPECT_EQ(*readFile(side), R"(["label","size"])");
    auto written = fs::last_write_time(side);
    // Moving the time back by an hour makes a rewrite visible even where the file system's clock
    // is coarse. The second call gives the same keys in another order, which must not count as a
    // change.
    fs::last_write_time(side, written - std::chrono::hours(1));
    PreviewSnapshotStore::writeKnownArgKeys(snapshot, {"label", "size"});
    EXPECT_EQ(fs::last_write_time(side), written - std::chrono::hours(1))
        << "the same keys leave the file alone";
    EXPECT_EQ(PreviewSnapshotStore::readKnownArgKeys(snapshot), (std::set<std::string>{"label", "size"}));
}

TEST(PreviewSnapshotStoreTest, KnownKeysFallBackToTheOlderSideFileAndToNothing) {
    test::TempHome home;
    fs::create_directories(home.root() / "doc");
    fs::path snapshot = home.root() / "doc/item.preview";
    std::ofstream(home.root() / "doc/item.png.args.json") << R"(["old"])";
    EXPECT_EQ(PreviewSnapshotStore::readKnownArgKeys(snapshot), (std::set<std::string>{"old"}));
    // The number 3 spoils the whole list, so "new" is not kept either. The older side file is
    // still there with a valid key, but it is not used once the newer one exists.
    std::ofstream(home.root() / "doc/item.preview.args.json") << R"(["new", 3])";
    EXPECT_TRUE(PreviewSnapshotStore::readKnownArgKeys(snapshot).empty())
        << "a damaged side file counts as none";
}

TEST(PreviewSnapshotStoreTest, RemovingTakesBothFormsAndTheirSideFiles) {
    test::TempHome home;
    fs::create_directories(home.root() / "doc");
    fs::path snapshot = home.root() / "doc/item.preview";
    for (const char* name :
         {"item.preview", "item.preview.args.json", "item.png", "item.png.args.json", "other.png"})
        std::ofstream(home.root() / "doc" / name) << "x";
    // The caller names just the .preview path; the side file and both .png names are derived from
    // it. The file other.png shows that the match is by item and not by extension.
    PreviewSnapshotStore::remove(snapshot);
    PreviewSnapshotStore::waitForPendingWork();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(home.root() / "doc"))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, (std::vector<std::string>{"other.png"}));
}

SnapshotBitmap opaqueBitmap(int width, int height) {
    SnapshotBitmap bitmap{width, height, width * 4, {}, true};
    bitmap.pixels.assign(static_cast<std::size_t>(bitmap.stride) * height, 255);
    return bitmap;
}

TEST(PreviewSnapshotStoreTest, TheOlderPictureIsReadUntilTheFirstSaveReplacesIt) {
    test::TempHome home;
    fs::path snapshot = home.root() / "doc/item.preview";
    fs::create_directories(snapshot.parent_path());
    ASSERT_TRUE(writeFileAtomically(PreviewSnapshotStore::legacyImage(snapshot),
                                    *PreviewSnapshotCodec::encodePNG(opaqueBitmap(300, 100))));
    // Nothing exists at the .preview path yet, so both the size and the picture come from
    // item.png. The limit of 150 halves 300 x 100 to 150 x 50.
    EXPECT_EQ(PreviewSnapshotStore::pixelDimension(snapshot), 300);
    auto older = PreviewSnapshotStore::load(snapshot, 150);
    ASSERT_TRUE(older);
    EXPECT_EQ(older->width, 150);
    EXPECT_EQ(older->height, 50);

    PreviewSnapshotStore::saveInBackground(opaqueBitmap(40, 20), snapshot);
    PreviewSnapshotStore::waitForPendingWork();
    EXPECT_TRUE(fs::exists(snapshot));
    EXPECT_FALSE(fs::exists(home.root() / "doc/item.png"));
    EXPECT_EQ(PreviewSnapshotStore::pixelDimension(snapshot), 40);
}

TEST(PreviewSnapshotStoreTest, ARemovalIsNotUndoneByASaveAskedForBeforeIt) {
    test::TempHome home;
    fs::path snapshot = home.root() / "doc/item.preview";
    PreviewSnapshotStore::saveInBackground(opaqueBitmap(400, 400), snapshot);
    // There is no wait between the two calls, so the save may be waiting, running or done when the
    // removal is asked for. In each case the file must be gone at the end.
    PreviewSnapshotStore::remove(snapshot);
    PreviewSnapshotStore::waitForPendingWork();
    EXPECT_FALSE(fs::exists(snapshot));

    // Removing a picture that was never saved is allowed and leaves nothing behind to measure.
    PreviewSnapshotStore::remove(home.root() / "doc/never-saved.preview");
    PreviewSnapshotStore::waitForPendingWork();
    EXPECT_EQ(PreviewSnapshotStore::pixelDimension(home.root() / "doc/never-saved.preview"), 0);
}

TEST(PreviewSnapshotStoreTest, ASaveTakesAwayThePicturesOfWhatTheItemHeldBefore) {
    test::TempHome home;
    fs::path folder = home.root() / "doc";
    Uuid item = *Uuid::parse("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
    Uuid other = *Uuid::parse("11111111-2222-3333-4444-555555555555");
    fs::create_directories(folder);
    const fs::path before = PreviewSnapshotStore::urlInFolder(folder, item, 1);
    const fs::path neighbour = PreviewSnapshotStore::urlInFolder(folder, other, 1);
    // Four of these belong to the item: the picture and side file of fingerprint 1, and two names
    // without a fingerprint. The save must take all four and spare the neighbour, which has the
    // same fingerprint but another ID.
    for (const fs::path& file :
         {before, PreviewSnapshotStore::argsSideFile(before), neighbour,
          folder / (item.toString() + ".preview"), folder / (item.toString() + ".png")})
        std::ofstream(file) << "x";
    fs::path now = PreviewSnapshotStore::urlInFolder(folder, item, 2);
    // This side file is there before its picture, so the save must not mistake it for a leftover.
    PreviewSnapshotStore::writeKnownArgKeys(now, {"label"});

    PreviewSnapshotStore::saveInBackground(opaqueBitmap(40, 20), now);
    PreviewSnapshotStore::waitForPendingWork();
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        left.insert(entry.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{now.filename(), PreviewSnapshotStore::argsSideFile(now).filename(),
                                           neighbour.filename()}));
}

TEST(PreviewSnapshotStoreTest, EachSaveTakesAwayThePictureTheSaveBeforeItWrote) {
    test::TempHome home;
    fs::path folder = home.root() / "doc";
    Uuid item = *Uuid::parse("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
    fs::path latest;
    for (std::uint64_t fingerprint : {1, 2, 3}) {
        latest = PreviewSnapshotStore::urlInFolder(folder, item, fingerprint);
        PreviewSnapshotStore::saveInBackground(opaqueBitmap(40, 20), latest);
        // Waiting in each round makes the saves run one by one, so each finds the picture of the
        // round before on disk.
        PreviewSnapshotStore::waitForPendingWork();
        // Written after the folder was first looked at.
        PreviewSnapshotStore::writeKnownArgKeys(latest, {"label"});
    }
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        left.insert(entry.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{latest.filename(),
                                           PreviewSnapshotStore::argsSideFile(latest).filename()}));

    // Removal and save are queued together. The picture and side file of fingerprint 3 must both
    // go, and fingerprint 4 never gets a side file, so a single entry is left.
    PreviewSnapshotStore::remove(latest);
    PreviewSnapshotStore::saveInBackground(opaqueBitmap(40, 20),
                                           PreviewSnapshotStore::urlInFolder(folder, item, 4));
    PreviewSnapshotStore::waitForPendingWork();
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

} // namespace
} // namespace morvex
