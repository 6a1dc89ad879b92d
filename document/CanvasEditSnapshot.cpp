/*
 * Turns the undoable content of a canvas into JSON and back, and lets CanvasModel take and restore
 * it. Encoding goes through toJson and writeJson, decoding through parseJson and
 * canvasEditSnapshotFromJson, and equality compares the encoded text. A field left out of toJson
 * would therefore be lost in storage and also be invisible to equality.
 */
#include "document/CanvasEditSnapshot.h"

#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "platform/JsonFields.h"
#include "platform/JsonWriter.h"

namespace morvex {

namespace {

using nlohmann::json;

// Starts from an explicit array so that an empty list is written as [] and not as null.
template <typename Record> json arrayOf(const std::vector<Record>& records) {
    json array = json::array();
    for (const auto& record : records)
        array.push_back(toJson(record));
    return array;
}

// The first element that fails ends the read with its error, so a partly read list is never
// returned.
template <typename Record, typename Read>
Result<std::vector<Record>> readArray(const JsonFields& fields, std::string_view key, Read read) {
    std::vector<Record> records;
    for (const auto& [element, path] : TRY(fields.array(key)))
        records.push_back(TRY(read(*element, path)));
    return records;
}

} // namespace

bool operator==(const CanvasEditSnapshot& lhs, const CanvasEditSnapshot& rhs) {
    auto left = encodeCanvasEditSnapshot(lhs);
    if (!left) return false;
    auto right = encodeCanvasEditSnapshot(rhs);
    return right && *left == *right;
}

json toJson(const CanvasEditSnapshot& snapshot) {
    return {{"nodes", arrayOf(snapshot.nodes)},
            {"comments", arrayOf(snapshot.comments)},
            {"globals", snapshot.globals},
            {"pages", arrayOf(snapshot.pages)}};
}

Result<CanvasEditSnapshot> canvasEditSnapshotFromJson(const json& value) {
    auto fields = TRY(JsonFields::of(value, ""));
    CanvasEditSnapshot snapshot;
    snapshot.nodes = TRY(readArray<CanvasNode>(fields, "nodes", canvasNodeFromJson));
    snapshot.comments = TRY(readArray<CanvasComment>(fields, "comments", canvasCommentFromJson));
    auto globals = TRY(fields.optionalStringMap("globals"));
    // An absent key is refused here, while an empty map is accepted.
    if (!globals) return std::unexpected(fields.invalid("globals", "is missing"));
    snapshot.globals = std::move(*globals);
    snapshot.pages = TRY(readArray<CanvasPage>(fields, "pages", canvasPageFromJson));
    return snapshot;
}

Result<std::string> encodeCanvasEditSnapshot(const CanvasEditSnapshot& snapshot) {
    return writeJson(toJson(snapshot));
}

Result<CanvasEditSnapshot> decodeCanvasEditSnapshot(std::string_view bytes) {
    auto value = TRY(parseJson(bytes));
    return canvasEditSnapshotFromJson(value);
}

CanvasEditSnapshot CanvasModel::snapshot() const {
    return CanvasEditSnapshot{m_allItems, m_comments, m_globals, m_pages};
}

// Copies out of the snapshot, which stays usable for another restore. The change is noted last,
// once all four parts are in place.
void CanvasModel::restoreSnapshot(const CanvasEditSnapshot& snapshot) {
    restorePages(snapshot.pages);
    m_allItems = snapshot.nodes;
    m_comments = snapshot.comments;
    m_globals = snapshot.globals;
    noteChange();
}

// Holds only items whose resolved page is the selected one, with their stored sides and corner
// unchanged. If two items share an id, the first keeps its entry.
std::map<Uuid, CanvasRect> CanvasModel::resolvedFrames() const {
    std::map<Uuid, CanvasRect> frames;
    for (const auto& item : m_allItems)
        if (resolvedPageID(item) == m_selectedPageID)
            frames.emplace(item.id, CanvasRect{item.x, item.y, item.width, item.height});
    return frames;
}

} // namespace morvex
