/*
 * Runs one pass each over items, pages and comments, so an id counts as repeated only within its
 * own kind. The pass collects the ids in use, then walks the records in order and renames those
 * whose id was met before. New ids come from a SHA-256 digest instead of a random source.
 */
#include "document/RepeatedIds.h"

#include "platform/Sha256.h"

#include <string>
#include <unordered_set>

namespace morvex {
namespace {

// A version 8 (made here, not random) id from the digest of what names the record.
Uuid derivedId(const Uuid& document, std::string_view kind, const Uuid& repeated, std::size_t index,
               int attempt) {
    std::string hex = sha256Hex(document.toString() + "/" + std::string(kind) + "/" + repeated.toString() +
                                "/" + std::to_string(index) + "/" + std::to_string(attempt));
    hex[12] = '8';
    // The top two bits of this digit must be 10, so only its low two bits are kept: 'd' is 13, 13
    // & 3 is 1, giving '9'.
    hex[16] = "89ab"[std::stoi(hex.substr(16, 1), nullptr, 16) & 3];
    std::string text = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
                       hex.substr(16, 4) + "-" + hex.substr(20, 12);
    return *Uuid::parse(text);
}

template <typename Record>
std::size_t giveFreshIds(std::vector<Record>& records, const Uuid& document, std::string_view kind) {
    std::unordered_set<Uuid> taken;
    taken.reserve(records.size());
    for (const Record& record : records)
        taken.insert(record.id);
    // A set as large as the list means no id repeats.
    if (taken.size() == records.size()) return 0;

    std::unordered_set<Uuid> seen;
    seen.reserve(records.size());
    std::size_t given = 0;
    for (std::size_t index = 0; index < records.size(); ++index) {
        Record& record = records[index];
        if (seen.insert(record.id).second) continue;
        Uuid fresh;
        int attempt = 0;
        // `taken` holds the ids of later records too, so a fresh id never equals one still to
        // come; each retry changes the hashed text.
        do
            fresh = derivedId(document, kind, record.id, index, attempt++);
        while (taken.contains(fresh));
        taken.insert(fresh);
        seen.insert(fresh);
        record.id = fresh;
        ++given;
    }
    return given;
}

} // namespace

RepeatedIds giveRepeatedIdsFreshOnes(MorvexDocument& document) {
    return {giveFreshIds(document.items, document.id, "item"),
            giveFreshIds(document.pages, document.id, "page"),
            giveFreshIds(document.comments, document.id, "comment")};
}

} // namespace morvex
