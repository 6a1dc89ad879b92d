#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unordered_map>

namespace morvex {

// The digests of a project's source files, each file read once for as long
// as it stays the same file: same device, inode, size and modification
// time. A large project's freshness check then reads only what was edited.
// One owner, one thread at a time.
class SourceFileDigests {
  public:
    // Source files are text a person writes; a file larger than this is
    // generated or is no source at all, and is not read.
    static constexpr std::size_t kLargestSourceFile = 8 * 1024 * 1024;

    // The SHA-256 of the file's bytes as 64 lower-case hexadecimal digits;
    // none when it is not a plain file, is larger than kLargestSourceFile or
    // cannot be read.
    std::optional<std::string> digest(const std::filesystem::path& file);

  private:
    struct Entry {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modifiedSeconds = 0;
        long long modifiedNanoseconds = 0;
        std::string digest;
    };
    std::unordered_map<std::string, Entry> m_entries;
};

} // namespace morvex
