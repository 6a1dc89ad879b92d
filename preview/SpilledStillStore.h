#pragma once

#include "platform/MainQueue.h"
#include "platform/Uuid.h"
#include "preview/PreviewSnapshotCodec.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace morvex {

// Pictures of stills moved out of memory while their item is far from view:
// one encoded file per item in a folder of the store's own, which goes with
// the store. A folder left by a run that ended without removing it is
// swept by the next store made under the same root. Encoding, writing and
// reading run on the store's worker thread, one job after another in the
// order asked, so a read never sees a write half done and a removal is
// never undone by a write asked for before it; answers come on the main queue.
class SpilledStillStore {
  public:
    // "<cache root>/app.morvex.Morvex/SpilledStills", beside the last-good snapshots.
    static std::filesystem::path defaultRoot();
    // None when no folder can be made under `root`.
    static std::unique_ptr<SpilledStillStore> create(MainQueue& queue, const std::filesystem::path& root);
    ~SpilledStillStore();
    SpilledStillStore(const SpilledStillStore&) = delete;
    SpilledStillStore& operator=(const SpilledStillStore&) = delete;

    const std::filesystem::path& folder() const;
    // Replaces the item's picture; `done` says whether it was written.
    void write(const Uuid& itemID, SnapshotBitmap bitmap, std::function<void(bool)> done);
    // The item's picture at most `maximumPixels` on its longer side; none when gone.
    void read(const Uuid& itemID, int maximumPixels, std::function<void(std::optional<SnapshotBitmap>)> done);
    // Removes the item's picture; none removes them all.
    void remove(const std::optional<Uuid>& itemID);
    // Blocks until every job asked for so far has run (its answer may still be on its way).
    void waitForWork();

    struct Folder;

  private:
    class Worker;
    SpilledStillStore(MainQueue& queue, std::shared_ptr<Folder> folder);
    void push(std::function<void(const Folder&)> job);

    MainQueue& m_queue;
    std::shared_ptr<Folder> m_folder;
    // Last, so that it stops first: it joins the job running and drops the others.
    std::unique_ptr<Worker> m_worker;
};

} // namespace morvex
