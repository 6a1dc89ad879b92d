/*
 * These tests run a store that keeps pictures in a folder on disk, inside a temporary home. Its
 * work is asynchronous: a call starts a job, and the job's answer arrives through the hand-driven
 * main queue, so each answer is awaited with settle() before it is checked. The second test puts
 * folders beside the store's own to show which of them a new store clears away, with a file lock
 * as the deciding mark.
 */
#include "preview/SpilledStillStore.h"

#include "platform/ManualMainQueue.h"
#include "tests/support/TempHome.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace morvex {
namespace {

namespace fs = std::filesystem;

// A 3 × 2 picture whose every pixel differs, with rows padded as a texture's may be.
SnapshotBitmap padded() {
    // Four bytes a pixel make 12 bytes a row, and the stride of 16 leaves 4 bytes of 0xEE after
    // each. The second row therefore starts at index 16 with the value 12, and an 0xEE in a result
    // would mean padding was read as picture.
    SnapshotBitmap bitmap;
    bitmap.width = 3;
    bitmap.height = 2;
    bitmap.stride = 16;
    bitmap.pixels.assign(32, 0xEE);
    for (int row = 0; row < 2; ++row)
        for (int byte = 0; byte < 12; ++byte)
            bitmap.pixels[row * 16 + byte] = static_cast<std::uint8_t>(row * 12 + byte);
    return bitmap;
}

class SpilledStillStoreTest : public testing::Test {
  protected:
    // Runs the store's jobs and then their answers.
    void settle() {
        // The jobs must end first, since they are what puts the answers in the queue.
        store->waitForWork();
        queue.runPending();
    }

    test::TempHome home;
    fs::path root = home.root() / "spilled";
    ManualMainQueue queue;
    // Declared last because it is built from the queue and the root, and so that it is destroyed
    // before both and before the temporary home.
    std::unique_ptr<SpilledStillStore> store = SpilledStillStore::create(queue, root);
};

TEST_F(SpilledStillStoreTest, KeepsEachPictureUntilItIsRemoved) {
    ASSERT_TRUE(store);
    Uuid item = Uuid::random(), other = Uuid::random();
    std::optional<bool> written;
    store->write(item, padded(), [&](bool kept) { written = kept; });
    store->write(other, padded(), [](bool) {});
    settle();
    ASSERT_EQ(written, true);

    std::optional<SnapshotBitmap> read;
    store->read(item, 640, [&](std::optional<SnapshotBitmap> bitmap) { read = std::move(bitmap); });
    settle();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->width, 3);
    EXPECT_EQ(read->height, 2);
    ASSERT_EQ(read->stride, 12) << "rows come back packed";
    for (int row = 0; row < 2; ++row)
        for (int byte = 0; byte < 12; ++byte)
            EXPECT_EQ(read->pixels[row * 12 + byte], row * 12 + byte);

    store->remove(item);
    // Filled beforehand so that only an answer of "no picture" can empty it; a callback that never
    // ran would leave it set.
    read = padded();
    store->read(item, 640, [&](std::optional<SnapshotBitmap> bitmap) { read = std::move(bitmap); });
    settle();
    EXPECT_FALSE(read) << "removed";
    store->read(other, 640, [&](std::optional<SnapshotBitmap> bitmap) { read = std::move(bitmap); });
    settle();
    EXPECT_TRUE(read) << "another item keeps its picture";
    store->remove(std::nullopt);
    store->read(other, 640, [&](std::optional<SnapshotBitmap> bitmap) { read = std::move(bitmap); });
    settle();
    EXPECT_FALSE(read) << "all of them removed";
}

TEST_F(SpilledStillStoreTest, AFolderGoesWithItsStoreOrWithTheNextStoreAfterARunEnded) {
    ASSERT_TRUE(store);
    fs::path mine = store->folder();
    // A run that ended without removing its folder left it unlocked.
    fs::path left = root / "left-behind";
    fs::create_directories(left);
    std::ofstream(left / "item.still") << "pixels";
    // Another run still holds its folder's lock.
    fs::path held = root / "held";
    fs::create_directories(held);
    // flock ties the lock to this open file, not to the process, so the store made below meets it
    // as it would another run's lock.
    int lock = ::open((held / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

    auto next = SpilledStillStore::create(queue, root);
    ASSERT_TRUE(next);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(held));
    EXPECT_TRUE(fs::exists(mine)) << "a living store's folder stays";

    // Not settled on purpose: the folder must go even when a write was only just asked for.
    store->write(Uuid::random(), padded(), [](bool) {});
    store.reset();
    EXPECT_FALSE(fs::exists(mine));
    ::close(lock);
}

} // namespace
} // namespace morvex
