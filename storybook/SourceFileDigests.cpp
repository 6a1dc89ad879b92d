#include "storybook/SourceFileDigests.h"

#include "platform/AtomicFile.h"
#include "platform/Sha256.h"

#include <ctime>
#include <sys/stat.h>

namespace morvex {

namespace {

// A file written within this much of its reading may be written again with
// the same size and time stamp (file systems keep times to a few
// milliseconds), so its digest is not kept until it has been left alone.
constexpr long long kQuietSeconds = 2;

} // namespace

std::optional<std::string> SourceFileDigests::digest(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) > kLargestSourceFile) {
        m_entries.erase(file.string());
        return std::nullopt;
    }
    auto known = m_entries.find(file.string());
    if (known != m_entries.end() && known->second.device == info.st_dev &&
        known->second.inode == info.st_ino && known->second.size == info.st_size &&
        known->second.modifiedSeconds == info.st_mtim.tv_sec &&
        known->second.modifiedNanoseconds == info.st_mtim.tv_nsec)
        return known->second.digest;
    auto bytes = readRegularFile(file, kLargestSourceFile);
    if (!bytes) {
        m_entries.erase(file.string());
        return std::nullopt;
    }
    auto digest = sha256Hex(*bytes);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (info.st_mtim.tv_sec + kQuietSeconds < now.tv_sec)
        m_entries[file.string()] = {info.st_dev,         info.st_ino,          info.st_size,
                                    info.st_mtim.tv_sec, info.st_mtim.tv_nsec, digest};
    else
        m_entries.erase(file.string());
    return digest;
}

} // namespace morvex
