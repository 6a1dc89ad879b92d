#include "platform/AtomicFile.h"

#include "platform/Logger.h"
#include "platform/ParallelRanges.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace morvex {

namespace {

std::string systemMessage(int error) {
    return std::system_category().message(error);
}

// The name a person knows the file or folder by, in quotes.
std::string quoted(const std::filesystem::path& path) {
    auto name = path.filename();
    if (name.empty()) name = path.parent_path().filename();
    return "\u201C" + name.string() + "\u201D";
}

// Closes the descriptor and removes the temporary file unless the rename
// has taken it over.
class TemporaryFile {
  public:
    TemporaryFile(int fd, std::filesystem::path path) : m_fd(fd), m_path(std::move(path)) {}
    ~TemporaryFile() {
        if (m_fd >= 0) ::close(m_fd);
        if (!m_path.empty()) ::unlink(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return m_fd; }
    const std::filesystem::path& path() const { return m_path; }
    // Returns the error of close(), which on some file systems is the first
    // word of a failed write.
    int close() {
        int result = ::close(m_fd);
        m_fd = -1;
        return result == 0 ? 0 : errno;
    }
    // Leaves the name alone from now on: the rename has taken it over.
    void disown() { m_path.clear(); }

  private:
    int m_fd;
    std::filesystem::path m_path;
};

// ".<name of path><suffix>". Built by appending: GCC 12 warns falsely
// (-Wrestrict) on a string concatenation that starts with a literal.
std::string hiddenSibling(const std::filesystem::path& path, std::string_view suffix) {
    std::string name(1, '.');
    name += path.filename().string();
    name += suffix;
    return name;
}

// Marks a temporary as belonging to a save that is still running: a lock
// that dies with its process, so the sweep below can tell a crashed save's
// leftover from a live one at once instead of waiting for it to age. Where
// the file system has no such locks, the sweep falls back to the age. Held
// on a descriptor of its own until the rename, so the write descriptor can
// still be closed (and its error seen) first; `lockedTemporary` took it.
class SaveInProgressLock {
  public:
    explicit SaveInProgressLock(int lockedFd) : m_fd(::fcntl(lockedFd, F_DUPFD_CLOEXEC, 0)) {}
    ~SaveInProgressLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    SaveInProgressLock(const SaveInProgressLock&) = delete;
    SaveInProgressLock& operator=(const SaveInProgressLock&) = delete;

  private:
    int m_fd;
};

// Removes a temporary left by a save that no longer runs: nobody holds its
// lock any more, or, where no lock can be taken, it was last written at
// least `minimumAge` ago. Anything not a regular file of this user is kept.
// The lock is held across the removal, so that a save which has only just
// made the file, and waits for its lock, finds it gone instead of renaming
// a name that no longer exists.
bool removeIfAbandoned(const std::filesystem::path& path, std::chrono::seconds minimumAge) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::getuid())
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || opened.st_ino != status.st_ino || opened.st_dev != status.st_dev) {
            ::close(fd);
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            const bool removed = ::unlink(path.c_str()) == 0;
            ::close(fd);
            return removed;
        }
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return false;
    }
    const auto written = std::chrono::system_clock::from_time_t(status.st_mtime);
    return std::chrono::system_clock::now() - written >= minimumAge && ::unlink(path.c_str()) == 0;
}

constexpr std::size_t kTemporarySuffixLength = 6; // mkostemp's XXXXXX

// Whether `name` is ".<file>.XXXXXX" for some file name.
bool isTemporaryName(std::string_view name) {
    if (name.size() < kTemporarySuffixLength + 3 || !name.starts_with('.')) return false;
    const std::size_t dot = name.size() - kTemporarySuffixLength - 1;
    return name[dot] == '.' &&
           std::ranges::all_of(name.substr(dot + 1), [](unsigned char c) { return std::isalnum(c) != 0; });
}

int removeAbandonedTemporaries(const std::filesystem::path& folder, std::chrono::seconds minimumAge,
                               const std::function<bool(std::string_view)>& belongs) {
    int removed = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!isTemporaryName(name) || !belongs(name)) continue;
        if (removeIfAbandoned(entry->path(), minimumAge)) ++removed;
    }
    return removed;
}

// A large file is written a piece at a time, each piece handed to the disk
// as soon as it is written: the disk then works while the rest is still
// being copied, and the fsync that follows has little left to wait for (a
// 5 MB document's write and fsync took half as long). Only a head start:
// the fsync still makes the file durable, so a file system that cannot
// start early loses nothing.
int writeAll(int fd, std::string_view bytes) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    const bool large = bytes.size() > kPiece;
    off_t offset = 0;
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), std::min(bytes.size(), kPiece));
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (large) ::sync_file_range(fd, offset, written, SYNC_FILE_RANGE_WRITE);
        offset += written;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// A file this large is read on several processors at once: copying a 5 MB
// document out of the page cache on one took an eighth of its opening.
constexpr std::size_t kReadRange = std::size_t{1} << 20;
constexpr std::size_t kReadRanges = 4;

// Fills `data` with the first `size` bytes of `fd`, without moving its
// offset. False on any error or a short read (the file shrank meanwhile).
bool readStartInRanges(int fd, char* data, std::size_t size) {
    std::atomic<bool> whole{true};
    runInRanges(size, kReadRanges, kReadRange, [&](std::size_t, std::size_t begin, std::size_t end) {
        while (begin < end) {
            ssize_t count = ::pread(fd, data + begin, end - begin, static_cast<off_t>(begin));
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) {
                whole = false;
                return;
            }
            begin += static_cast<std::size_t>(count);
        }
    });
    return whole;
}

int syncFile(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

// Makes the rename itself durable. Some file systems cannot sync a folder;
// the new contents are in place by then, so that is worth a log line, not a
// failure.
void syncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = fd < 0 ? errno : syncFile(fd);
    if (fd >= 0) ::close(fd);
    if (error != 0 && error != EINVAL && error != ENOTSUP)
        logFault("Files", "Could not sync the folder after saving: " + systemMessage(error));
}

// When a rename takes the last name of a large file, the file system frees
// its blocks there and then: about 2 ms for a 5 MB document, on the saving
// thread, before the save can report. Holding the old version open across
// the rename leaves that work to the last close, made on a thread of its own.
constexpr off_t kReleaseInBackgroundFrom = 1 << 20;

class ReplacedVersion {
  public:
    // `existing` is the file's status before the save, null when there was none.
    ReplacedVersion(const std::filesystem::path& path, const struct stat* existing)
        : m_fd(existing && S_ISREG(existing->st_mode) && existing->st_size >= kReleaseInBackgroundFrom
                   ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)
                   : -1) {}
    ~ReplacedVersion() {
        if (m_fd < 0) return;
        const int fd = m_fd;
        try {
            std::thread([fd] { ::close(fd); }).detach();
        } catch (const std::system_error&) {
            ::close(fd);
        }
    }
    ReplacedVersion(const ReplacedVersion&) = delete;
    ReplacedVersion& operator=(const ReplacedVersion&) = delete;

  private:
    int m_fd;
};

// Six letters or digits, as mkostemp chooses them.
std::string temporarySuffix() {
    static constexpr std::string_view kCharacters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kCharacters.size() - 1);
    std::string suffix(kTemporarySuffixLength, 'X');
    for (auto& character : suffix)
        character = kCharacters[pick(generator)];
    return suffix;
}

// Makes the temporary a save of `path` writes, locked before a sweep of the
// folder can see it: made without a name where the file system allows that,
// and named once locked. Elsewhere it is named from the start and locked
// right after; a sweep that found it in between removed it under the lock,
// and taking the lock waited for that, so a temporary with no name left is
// made again. The descriptor, or -1 with errno set; `name` is its name.
int lockedTemporary(const std::filesystem::path& folder, const std::filesystem::path& path,
                    std::string& name) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::flock(fd, LOCK_EX);
        const std::string unnamed = "/proc/self/fd/" + std::to_string(fd);
        for (int attempt = 0; attempt < 16; ++attempt) {
            name = (folder / hiddenSibling(path, "." + temporarySuffix())).string();
            if (::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return fd;
            if (errno != EEXIST) break;
        }
        ::close(fd);
    }
    for (int attempt = 0; attempt < 64; ++attempt) {
        name = (folder / hiddenSibling(path, ".XXXXXX")).string();
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat status {};
        if (::fstat(fd, &status) != 0 || status.st_nlink > 0) return fd;
        ::close(fd);
    }
    errno = ENOENT;
    return -1;
}

} // namespace

Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    auto failure = [&](int error) {
        std::string survivor =
            exists ? "The previous version on disk is unchanged." : "Nothing was written to disk.";
        return fail("Could not save " + quoted(path) + ": " + systemMessage(error) + ". " + survivor,
                    "file.unwritable");
    };

    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::string name;
    int fd = lockedTemporary(folder, path, name);
    if (fd < 0) return failure(errno);
    TemporaryFile temporary(fd, name);
    const SaveInProgressLock inProgress(temporary.fd());

    const mode_t mode = exists && S_ISREG(existing.st_mode) ? existing.st_mode & 07777 : 0644;
    if (::fchmod(temporary.fd(), mode) != 0) return failure(errno);
    if (int error = writeAll(temporary.fd(), bytes)) return failure(error);
    if (int error = syncFile(temporary.fd())) return failure(error);
    if (int error = temporary.close()) return failure(error);
    const ReplacedVersion replaced(path, exists ? &existing : nullptr);
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) return failure(errno);
    temporary.disown();
    syncFolder(folder);
    return {};
}

Result<void> syncFileInPlace(const std::filesystem::path& path) {
    // Not blocking: what is not a plain file fails the sync rather than holding it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    int error = fd < 0 ? errno : syncFile(fd);
    if (fd >= 0) ::close(fd);
    if (error != 0)
        return fail("Could not save " + quoted(path) + ": " + systemMessage(error) +
                        ". The version on disk may not be stored for good yet.",
                    "file.unwritable");
    syncFolder(path.has_parent_path() ? path.parent_path() : ".");
    return {};
}

int removeStaleSaveTemporaries(const std::filesystem::path& path, std::chrono::seconds minimumAge) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const std::string prefix = hiddenSibling(path, ".");
    return removeAbandonedTemporaries(folder, minimumAge, [&](std::string_view name) {
        return name.size() == prefix.size() + kTemporarySuffixLength && name.starts_with(prefix);
    });
}

int removeStaleSaveTemporariesIn(const std::filesystem::path& folder, std::chrono::seconds minimumAge) {
    return removeAbandonedTemporaries(folder, minimumAge, [](std::string_view) { return true; });
}

namespace {

Result<std::string> readWhole(const std::filesystem::path& path, std::optional<std::size_t> limit,
                              bool regularOnly) {
    // Opening a FIFO for reading waits for a writer; without waiting, what
    // is not a plain file is refused before anything is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (regularOnly ? O_NONBLOCK : 0));
    if (fd < 0) {
        int error = errno;
        // A parent that is a file rather than a folder means the file is not there either.
        if (error == ENOENT || error == ENOTDIR)
            return fail("Could not open " + quoted(path) + " because it does not exist.", "file.missing");
        return fail("Could not open " + quoted(path) + ": " + systemMessage(error) + ".", "file.unreadable");
    }
    auto tooLarge = [&] {
        ::close(fd);
        return fail(quoted(path) + " is larger than " + std::to_string(*limit) + " bytes.", "file.tooLarge");
    };
    // Checked before reading and again while reading, so a file that grows
    // in between cannot push past the limit.
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (regularOnly && !regular) {
        ::close(fd);
        return fail("Could not read " + quoted(path) + " because it is not a plain file.", "file.notRegular");
    }
    if (limit && regular && static_cast<std::size_t>(info.st_size) > *limit) return tooLarge();
    std::string contents;
    // A file read whole fills one buffer instead of regrowing through every
    // size below its own, which cost a large document's opening a tenth;
    // reading straight into it spares copying every byte once more.
    std::size_t room = regular ? static_cast<std::size_t>(info.st_size) + 1 : 65536;
    if (regular) contents.reserve(room + kReadFileSpareBytes);
    if (regular && room - 1 >= 2 * kReadRange && (!limit || room - 1 <= *limit)) {
        // Read as it said it is; the reading below then finds its end, or
        // more if it grew, or starts afresh if anything went wrong.
        const std::size_t size = room - 1;
        contents.resize_and_overwrite(
            size, [&](char* data, std::size_t) { return readStartInRanges(fd, data, size) ? size : 0; });
        if (contents.empty() || ::lseek(fd, static_cast<off_t>(size), SEEK_SET) != static_cast<off_t>(size))
            contents.clear();
    }
    for (;;) {
        // Never more room than the limit and one byte, so a file past its
        // limit is never held whole.
        if (limit) room = std::min(room, *limit + 1);
        const std::size_t before = contents.size();
        ssize_t count = 0;
        int error = 0;
        contents.resize_and_overwrite(std::max(room, before + 1), [&](char* data, std::size_t size) {
            do
                count = ::read(fd, data + before, size - before);
            while (count < 0 && errno == EINTR);
            if (count < 0) error = errno;
            return count > 0 ? before + static_cast<std::size_t>(count) : before;
        });
        if (count == 0) break;
        if (count < 0) {
            ::close(fd);
            return fail("Could not read " + quoted(path) + ": " + systemMessage(error) + ".",
                        "file.unreadable");
        }
        if (limit && contents.size() > *limit) return tooLarge();
        // Full: the file is larger than it said, or not a plain file.
        if (contents.size() >= room) room *= 2;
    }
    ::close(fd);
    const auto size = contents.size();
    contents.resize(size + kReadFileSpareBytes);
    contents.resize(size);
    return contents;
}

} // namespace

Result<std::string> readFile(const std::filesystem::path& path, std::optional<std::size_t> limit) {
    return readWhole(path, limit, false);
}

Result<std::string> readRegularFile(const std::filesystem::path& path, std::optional<std::size_t> limit) {
    return readWhole(path, limit, true);
}

Result<void> ensureDirectory(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error)
        return fail("Could not create the folder " + quoted(path) + ": " + error.message() + ".",
                    "file.unwritable");
    return {};
}

} // namespace morvex
