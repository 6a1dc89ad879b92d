/*
 * Moves bitmaps between memory and one folder on disk, with the file work done by a single worker
 * thread. Write, read and remove each queue a job that shares ownership of the folder, and the
 * results of writes and reads are posted back to the main queue. The folder's lock file stays
 * locked for as long as the folder object lives, which is how another store sweeping the same root
 * tells a folder in use from an abandoned one. Pictures are stored as a short header followed by
 * zlib data, and the reader checks both before it returns a bitmap.
 */
#include "preview/SpilledStillStore.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sys/file.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace morvex {
namespace {

constexpr const char* kLockName = ".lock";

std::filesystem::path cacheRoot() {
    const char* root = std::getenv("MORVEX_PREVIEW_CACHE_ROOT");
    if (root && *root) return root;
    return AppPaths::caches();
}

// Holds the folder's lock file locked, or none when it cannot.
int lockFolder(const std::filesystem::path& folder) {
    // An flock belongs to the opened file and goes when its last descriptor closes, even after a
    // crash. O_CLOEXEC keeps a program started from this process from inheriting the descriptor
    // and holding the lock on.
    int fd = ::open((folder / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    // Without blocking, because a sweep must pass over a folder in use instead of waiting for its
    // owner.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Folders whose lock nobody holds belong to runs that are over.
void sweepAbandonedFolders(const std::filesystem::path& root) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        // is_directory follows symbolic links, so links are ruled out separately; otherwise the
        // sweep could lock and empty a folder outside the root.
        if (!entry.is_directory(error) || entry.is_symlink(error)) continue;
        // Locks taken through separate opens conflict even within one process, so a second store
        // here leaves the first one's folder alone.
        int fd = lockFolder(entry.path());
        if (fd < 0) continue;
        std::filesystem::remove_all(entry.path(), error);
        ::close(fd);
    }
}

// A spilled picture is read back only by this run, so it is kept in the
// quickest form there is rather than the smallest: a small header, then its
// rows deflated at the fastest level. A big canvas spills pictures about as
// fast as it renders them.
constexpr std::uint32_t kSpillMagic = 0x3153564d; // "MVS1"
// Magic, width, height and alpha flag: 16 bytes, in the machine's own byte order because the same
// run reads them back.
constexpr std::size_t kHeaderWords = 4;

std::optional<std::string> spilledBytes(const SnapshotBitmap& bitmap) {
    std::size_t rowBytes = static_cast<std::size_t>(bitmap.width) * 4;
    if (bitmap.width <= 0 || bitmap.height <= 0 || bitmap.stride < static_cast<int>(rowBytes))
        return std::nullopt;
    std::string packed;
    packed.reserve(rowBytes * static_cast<std::size_t>(bitmap.height));
    // Copies the rows without their padding: at width 100 and stride 416, each row gives 400 bytes
    // and drops 16. The reader relies on this when it sets the stride to four times the width.
    for (int row = 0; row < bitmap.height; ++row)
        packed.append(reinterpret_cast<const char*>(bitmap.pixels.data()) +
                          static_cast<std::size_t>(row) * bitmap.stride,
                      rowBytes);
    // compressBound gives the worst case, so the output cannot run out of room; compress2 then
    // puts the real length in deflatedSize, and the resize below cuts off the rest.
    uLongf deflatedSize = compressBound(static_cast<uLong>(packed.size()));
    std::string out(kHeaderWords * 4 + deflatedSize, '\0');
    std::uint32_t header[kHeaderWords] = {kSpillMagic, static_cast<std::uint32_t>(bitmap.width),
                                          static_cast<std::uint32_t>(bitmap.height),
                                          bitmap.hasAlpha ? 1u : 0u};
    std::memcpy(out.data(), header, sizeof header);
    if (compress2(reinterpret_cast<Bytef*>(out.data() + sizeof header), &deflatedSize,
                  reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size()),
                  Z_BEST_SPEED) != Z_OK)
        return std::nullopt;
    out.resize(sizeof header + deflatedSize);
    return out;
}

std::optional<SnapshotBitmap> bitmapOfSpilled(const std::filesystem::path& file) {
    // At most a 16384 × 16384 picture, whatever the header claims.
    constexpr std::size_t kLargestPicture = std::size_t{16384} * 16384 * 4;
    auto bytes = readFile(file, kLargestPicture);
    std::uint32_t header[kHeaderWords];
    if (!bytes || bytes->size() < sizeof header) return std::nullopt;
    std::memcpy(header, bytes->data(), sizeof header);
    // The sizes are checked before they are used to allocate: at the limit the pixels take 16384 ×
    // 16384 × 4 bytes, 1 GiB, and the stride of 65536 still fits an int.
    if (header[0] != kSpillMagic || header[1] == 0 || header[2] == 0 || header[1] > 16384 ||
        header[2] > 16384)
        return std::nullopt;
    SnapshotBitmap bitmap;
    bitmap.width = static_cast<int>(header[1]);
    bitmap.height = static_cast<int>(header[2]);
    bitmap.stride = bitmap.width * 4;
    bitmap.hasAlpha = header[3] != 0;
    bitmap.pixels.resize(static_cast<std::size_t>(bitmap.stride) * bitmap.height);
    uLongf size = static_cast<uLongf>(bitmap.pixels.size());
    // Data that unpacks to more than the header promises fails in zlib; data that unpacks to less
    // is caught by comparing the size.
    if (uncompress(bitmap.pixels.data(), &size, reinterpret_cast<const Bytef*>(bytes->data() + sizeof header),
                   static_cast<uLong>(bytes->size() - sizeof header)) != Z_OK ||
        size != bitmap.pixels.size())
        return std::nullopt;
    return bitmap;
}

} // namespace

// The store's folder and its worker. Jobs hold the folder, so it outlives
// the store until the job running when the store went has finished.
struct SpilledStillStore::Folder {
    std::filesystem::path path;
    int lock = -1;

    std::filesystem::path picture(const Uuid& itemID) const { return path / (itemID.toString() + ".still"); }

    // Files go while the lock is still held, so no sweep takes the folder over halfway through the
    // removal.
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
        if (lock >= 0) ::close(lock);
    }
};

// One thread running jobs in the order given; stopping drops those not begun.
class SpilledStillStore::Worker {
  public:
    Worker() : m_thread([this] { run(); }) {}
    ~Worker() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            // The dropped jobs leave the count, the running one stays in it: with one running and
            // two waiting, 3 becomes 1. Callbacks held by dropped jobs are never called.
            m_outstanding -= static_cast<int>(m_jobs.size());
            m_jobs.clear();
            m_wake.notify_all();
        }
        m_thread.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void push(std::function<void()> job) {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        // Counts waiting and running jobs together, since an empty queue alone does not mean that
        // the last job has finished.
        ++m_outstanding;
        m_wake.notify_all();
    }
    void waitUntilIdle() {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_outstanding == 0; });
    }

  private:
    void run() {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping) return;
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // Jobs run without the mutex so that push does not wait for disk work.
            lock.unlock();
            job();
            // Destroys the closure, and with it the job's hold on the folder, before the job
            // counts as finished and outside the mutex.
            job = nullptr;
            lock.lock();
            if (--m_outstanding == 0) m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    int m_outstanding = 0;
    bool m_stopping = false;
    // Declared last because the thread starts in the constructor and uses the members above at
    // once.
    std::thread m_thread;
};

std::filesystem::path SpilledStillStore::defaultRoot() {
    return cacheRoot() / "app.morvex.Morvex" / "SpilledStills";
}

std::unique_ptr<SpilledStillStore> SpilledStillStore::create(MainQueue& queue,
                                                             const std::filesystem::path& root) {
    if (!ensureDirectory(root)) return nullptr;
    sweepAbandonedFolders(root);
    auto folder = std::make_shared<Folder>();
    folder->path = root / Uuid::random().toString();
    std::error_code error;
    if (!std::filesystem::create_directory(folder->path, error)) return nullptr;
    std::filesystem::permissions(folder->path, std::filesystem::perms::owner_all, error);
    folder->lock = lockFolder(folder->path);
    // Returning here destroys the Folder, whose destructor also removes the directory just made.
    if (folder->lock < 0) return nullptr;
    return std::unique_ptr<SpilledStillStore>(new SpilledStillStore(queue, std::move(folder)));
}

SpilledStillStore::SpilledStillStore(MainQueue& queue, std::shared_ptr<Folder> folder)
    : m_queue(queue), m_folder(std::move(folder)), m_worker(std::make_unique<Worker>()) {}

// Defined here because Folder and Worker are incomplete types in the header.
SpilledStillStore::~SpilledStillStore() = default;

const std::filesystem::path& SpilledStillStore::folder() const {
    return m_folder->path;
}

void SpilledStillStore::push(std::function<void(const Folder&)> job) {
    m_worker->push([folder = m_folder, job = std::move(job)] { job(*folder); });
}

void SpilledStillStore::write(const Uuid& itemID, SnapshotBitmap bitmap, std::function<void(bool)> done) {
    // Jobs capture the queue and not the store, so an answer already posted can arrive after the
    // store is gone; the queue itself must outlive the worker.
    MainQueue& queue = m_queue;
    push([&queue, itemID, bitmap = std::move(bitmap), done = std::move(done)](const Folder& folder) {
        auto bytes = spilledBytes(bitmap);
        bool written = false;
        if (bytes) {
            std::ofstream out(folder.picture(itemID), std::ios::binary | std::ios::trunc);
            out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
            // Closing flushes the buffer, so a full disk shows in the state tested next.
            out.close();
            written = out.good();
        }
        queue.post([done, written] { done(written); });
    });
}

void SpilledStillStore::read(const Uuid& itemID, int maximumPixels,
                             std::function<void(std::optional<SnapshotBitmap>)> done) {
    MainQueue& queue = m_queue;
    push([&queue, itemID, maximumPixels, done = std::move(done)](const Folder& folder) {
        // Read whole: the still that shows it fits it to its own limit.
        (void)maximumPixels;
        // Held by shared pointer because std::function needs a copyable closure, and copying this
        // one must not copy the pixels.
        auto bitmap =
            std::make_shared<std::optional<SnapshotBitmap>>(bitmapOfSpilled(folder.picture(itemID)));
        queue.post([done, bitmap] { done(std::move(*bitmap)); });
    });
}

void SpilledStillStore::remove(const std::optional<Uuid>& itemID) {
    push([itemID](const Folder& folder) {
        std::error_code ignored;
        if (itemID) {
            std::filesystem::remove(folder.picture(*itemID), ignored);
            return;
        }
        // The lock file stays: without it a sweep would create and lock a new one and take this
        // folder for abandoned.
        for (const auto& entry : std::filesystem::directory_iterator(folder.path, ignored))
            if (entry.path().filename() != kLockName) std::filesystem::remove(entry.path(), ignored);
    });
}

// Must not be called from a job, which would wait for itself to finish.
void SpilledStillStore::waitForWork() {
    m_worker->waitUntilIdle();
}

} // namespace morvex
