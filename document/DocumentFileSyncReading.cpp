#include "document/DocumentCoding.h"
#include "document/DocumentFileSync.h"
#include "platform/AtomicFile.h"
#include "platform/ParallelRanges.h"

#include <filesystem>

namespace morvex {

namespace {

constexpr std::size_t kWalkSideBySideFrom = 1 << 20;

} // namespace

DocumentFileSync::Reading DocumentFileSync::read(const std::filesystem::path& file,
                                                 const std::optional<Stamp>& lastStamp,
                                                 const KnownBytes& baseline, bool forceRead) {
    Reading reading;
    // Taken before the bytes: a change landing after it moves the stamp the
    // next check compares with.
    reading.stamp = stampOf(file);
    if (!forceRead && reading.stamp && lastStamp && *reading.stamp == *lastStamp) return reading;

    auto bytes = readFile(file);
    if (!bytes) {
        std::error_code error;
        bool present = std::filesystem::exists(std::filesystem::symlink_status(file, error));
        reading.outcome = present ? Reading::Outcome::unreadable : Reading::Outcome::missing;
        return reading;
    }
    // Every save checks the file first, twice for an explicit one: looking
    // for markers and comparing with the known bytes each walk the whole
    // file, so a large one is walked by both at once.
    bool conflicted = false;
    bool known = false;
    runInRanges(2, bytes->size() >= kWalkSideBySideFrom ? 2 : 1, 1,
                [&](std::size_t, std::size_t begin, std::size_t end) {
                    if (begin == 0) conflicted = containsConflictMarkers(*bytes);
                    if (end == 2) known = baseline && *bytes == *baseline;
                });
    if (conflicted) {
        reading.outcome = Reading::Outcome::conflict;
        return reading;
    }
    if (known) {
        reading.outcome = Reading::Outcome::knownBytes;
        return reading;
    }
    auto document = decodeMorvexDocument(*bytes);
    if (!document) {
        reading.outcome = Reading::Outcome::undecodable;
        return reading;
    }
    reading.outcome = Reading::Outcome::changed;
    reading.document = std::make_shared<const MorvexDocument>(std::move(*document));
    reading.bytes = std::make_shared<const std::string>(std::move(*bytes));
    return reading;
}

} // namespace morvex
