#include "document/DocumentCoding.h"
#include "document/DocumentFileSync.h"
#include "platform/AtomicFile.h"

#include <filesystem>

namespace morvex {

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
    if (containsConflictMarkers(*bytes)) {
        reading.outcome = Reading::Outcome::conflict;
        return reading;
    }
    if (baseline && *bytes == *baseline) {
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
