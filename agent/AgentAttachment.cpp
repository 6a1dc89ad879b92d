/*
 * Copies a chosen file into a private folder of its thread and returns a record of that copy.
 * `copy` opens the source first and judges it through the open descriptor, then prepares the
 * folder, claims a free name and moves the bytes. A failure once the name is claimed removes the
 * partial copy. `copyInBackground` takes the same path for each file on a detached thread and
 * posts the results to the main queue.
 */
#include "agent/AgentAttachment.h"

#include "agent/AgentHistory.h"
#include "platform/AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace morvex {

namespace {

std::string attachmentErrno(int error) {
    return std::system_category().message(error);
}

Error attachmentFailure(const std::string& name, const std::string& reason) {
    return Error{"Morvex couldn’t attach “" + name + "”: " + reason, "attachment.refused"};
}

// Closes its descriptor on each way out of the functions below. A negative value stands for a
// failed open, and the callers then read errno for the reason. Copying is deleted because two
// owners would close the same number twice.
class AttachmentFd {
  public:
    explicit AttachmentFd(int fd) : m_fd(fd) {}
    ~AttachmentFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    AttachmentFd(const AttachmentFd&) = delete;
    AttachmentFd& operator=(const AttachmentFd&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

  private:
    int m_fd;
};

// The folder must be ours and private: an existing symbolic link in its
// place could send the copies anywhere.
Result<void> makeAttachmentFolder(const std::filesystem::path& folder) {
    // The last two levels are left to the loop, parent before child, because mkdir makes one level
    // at a time and each is checked before the next is used.
    TRY_VOID(ensureDirectory(folder.parent_path().parent_path()));
    for (const auto& level : {folder.parent_path(), folder}) {
        // EEXIST is the usual case from the second attachment on; lstat then decides whether what
        // exists is really a directory. Plain stat would follow a link and accept it.
        if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)
            return fail("Could not create the attachment folder: " + attachmentErrno(errno) + ".",
                        "file.unwritable");
        struct stat status {};
        if (::lstat(level.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            return fail("The attachment folder is not a folder.", "file.unwritable");
    }
    // The mode given to mkdir does not touch a folder that already existed, so the innermost one
    // is narrowed here.
    if (::chmod(folder.c_str(), 0700) != 0)
        return fail("Could not make the attachment folder private: " + attachmentErrno(errno) + ".",
                    "file.unwritable");
    return {};
}

// "name.ext", then "name 2.ext", "name 3.ext", … whichever does not exist yet.
AttachmentFd createAttachmentCopy(const std::filesystem::path& folder, const std::filesystem::path& name,
                                  std::filesystem::path& chosen) {
    // Only the last extension is split off: "plan.tar.gz" becomes "plan.tar 2.gz", and ".env",
    // which has no extension, becomes ".env 2".
    auto stem = name.stem().string();
    auto extension = name.extension().string();
    for (int number = 1; number < 1000; ++number) {
        chosen = folder / (number == 1 ? name.string() : stem + " " + std::to_string(number) + extension);
        // O_EXCL makes the test for a free name and its creation one step, so two copies running
        // at once cannot take the same name. An error other than EEXIST ends the search, since
        // another number would not help.
        int fd = ::open(chosen.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return AttachmentFd(fd);
    }
    // Reached when 999 names are taken; the caller builds its message from errno.
    errno = EEXIST;
    return AttachmentFd(-1);
}

// Returns the number of bytes copied. Each block is counted and checked before it is written, so
// `to` never receives more than kSizeLimit: 160 full blocks of 65,536 bytes reach the limit
// exactly, and one byte more is refused.
Result<std::uintmax_t> copyAttachmentBytes(int from, int to, const std::string& name) {
    std::uintmax_t copied = 0;
    char buffer[64 * 1024];
    for (;;) {
        auto count = ::read(from, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::unexpected(attachmentFailure(name, attachmentErrno(errno) + "."));
        if (count == 0) return copied;
        copied += static_cast<std::uintmax_t>(count);
        // The file may grow while it is read; the limit holds for what is copied.
        if (copied > AgentAttachment::kSizeLimit)
            return std::unexpected(attachmentFailure(name, "it is larger than 10 MB."));
        // A write may take only part of the block: if 40,000 of 65,536 bytes go out, the next
        // round offers the remaining 25,536 from offset 40,000.
        for (ssize_t written = 0; written < count;) {
            auto step = ::write(to, buffer + written, static_cast<std::size_t>(count - written));
            if (step < 0 && errno == EINTR) continue;
            if (step < 0) return std::unexpected(attachmentFailure(name, attachmentErrno(errno) + "."));
            written += step;
        }
    }
}

} // namespace

// With a folder for each thread, equal file names in different threads do not compete for numbers.
std::filesystem::path AgentAttachment::folder(const std::filesystem::path& historyURL, const Uuid& threadID) {
    return AgentHistory::threadFolder(historyURL) / threadID.toString();
}

Result<AgentAttachment> AgentAttachment::copy(const std::filesystem::path& source,
                                              const std::filesystem::path& folder) {
    const auto name = source.filename();
    const auto shownName = name.string();
    if (name.empty() || shownName == "." || shownName == "..")
        return std::unexpected(attachmentFailure(source.string(), "it is not a file."));
    // O_NOFOLLOW refuses a link in the last place; O_NONBLOCK keeps a pipe
    // or device from holding the open until its other end appears.
    AttachmentFd input(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!input.valid())
        return std::unexpected(attachmentFailure(shownName, errno == ELOOP ? "it is a symbolic link."
                                                                           : attachmentErrno(errno) + "."));
    // Asking the descriptor instead of the path means the file checked is the file read, even if
    // the path is replaced in between.
    struct stat status {};
    if (::fstat(input.get(), &status) != 0)
        return std::unexpected(attachmentFailure(shownName, attachmentErrno(errno) + "."));
    if (!S_ISREG(status.st_mode)) return std::unexpected(attachmentFailure(shownName, "it is not a file."));
    // Refuses a large file before any folder or copy is made. A file of exactly 10,485,760 bytes
    // passes.
    if (static_cast<std::uintmax_t>(status.st_size) > kSizeLimit)
        return std::unexpected(attachmentFailure(shownName, "it is larger than 10 MB."));

    TRY_VOID(makeAttachmentFolder(folder));
    std::filesystem::path destination;
    AttachmentFd output = createAttachmentCopy(folder, name, destination);
    if (!output.valid()) return std::unexpected(attachmentFailure(shownName, attachmentErrno(errno) + "."));
    auto copied = copyAttachmentBytes(input.get(), output.get(), shownName);
    // A failed sync is turned into a failed copy so that it takes the same cleanup below.
    if (copied && ::fsync(output.get()) != 0)
        copied = std::unexpected(attachmentFailure(shownName, attachmentErrno(errno) + "."));
    // O_EXCL guarantees that this call created `destination`, so the unlink does not remove an
    // earlier attachment.
    if (!copied) {
        ::unlink(destination.c_str());
        return std::unexpected(copied.error());
    }
    // The name stays the source's own even when the copy got a number, and the size is what was
    // copied, not what fstat reported.
    return AgentAttachment{shownName, destination, *copied};
}

void AgentAttachment::copyInBackground(MainQueue& queue, std::vector<std::filesystem::path> sources,
                                       std::filesystem::path folder,
                                       std::function<void(std::vector<Result<AgentAttachment>>)> done) {
    // Files past the tenth are dropped without a result: 12 sources give 10 results.
    if (sources.size() > kCountLimit) sources.resize(kCountLimit);
    // The queue is held by reference and must outlive this detached thread; everything else is
    // moved in. An empty list still leads to one call of `done`, with no results.
    std::thread([&queue, sources = std::move(sources), folder = std::move(folder), done = std::move(done)] {
        std::vector<Result<AgentAttachment>> results;
        for (const auto& source : sources)
            results.push_back(copy(source, folder));
        queue.post([done, results = std::move(results)]() mutable { done(std::move(results)); });
    }).detach();
}

std::string AgentAttachment::promptLine() const {
    return "Attached file “" + name + "”: " + path.string();
}

} // namespace morvex
