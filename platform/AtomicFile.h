#pragma once

#include "platform/Error.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// Replaces the file at `path` with `bytes` so that, crash or not, the file
// holds either its old contents or the new ones in full. The folder must
// exist. An existing file keeps its permissions; a new one gets rw-r--r--.
// On failure nothing is left behind and the error says what survived.
Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Makes what the file at `path` holds now as durable as `writeFileAtomically`
// makes what it writes: its data and its name in the folder reach the disk.
// For a save that finds the file holding the very bytes it would write.
Result<void> syncFileInPlace(const std::filesystem::path& path);

// Removes what saves of `path` that were killed mid-write left beside it:
// files named like `writeFileAtomically`'s temporaries of that name, regular,
// owned by this user and no longer locked by a running save. Where the file
// system keeps no locks, the age stands in: only files last written at least
// `minimumAge` ago go (a younger one may belong to a save still running in
// another process). Quietly does nothing when the folder cannot be read.
// Returns how many were removed.
int removeStaleSaveTemporaries(const std::filesystem::path& path,
                               std::chrono::seconds minimumAge = std::chrono::seconds(60));

// The same for the temporaries of every file in `folder`, for a folder that
// only this application writes, where a killed save's temporary may belong to
// a file that is never written again.
int removeStaleSaveTemporariesIn(const std::filesystem::path& folder,
                                 std::chrono::seconds minimumAge = std::chrono::seconds(60));

// Zeroed room `readFile` leaves after the text of what it reads, so that a
// reader that reads a little past a text's end (the JSON documents' reader)
// reads it in place rather than copying it whole first.
inline constexpr std::size_t kReadFileSpareBytes = 64;

// The whole file. A file that does not exist (nor does a folder of its path)
// fails with code "file.missing", one longer than `limit` bytes (when given)
// with "file.tooLarge", any other failure with "file.unreadable".
Result<std::string> readFile(const std::filesystem::path& path,
                             std::optional<std::size_t> limit = std::nullopt);

// The same, for files that outside input names: anything but a plain file
// (a FIFO, a device, a folder) fails with "file.notRegular" before a byte is
// read, and opening never waits for a FIFO's writer.
Result<std::string> readRegularFile(const std::filesystem::path& path,
                                    std::optional<std::size_t> limit = std::nullopt);

// Makes the folder and any missing parents; an existing folder is fine.
Result<void> ensureDirectory(const std::filesystem::path& path);

} // namespace morvex
