/*
 * Keeps the frames of canvas items in the settings, one JSON entry per document file, and hands
 * them back while they still fit. persistGeometrySnapshot() stamps the frames with the document's
 * id and the file's modification date; currentGeometrySnapshot() compares both and deletes an
 * entry that no longer agrees. A caller then puts the frames back item by item with
 * applyGeometrySnapshot(), and drops the entry with forgetGeometrySnapshot(). All of them reach
 * the entry through geometryMemoryKey(), so a change to the key orphans what is already stored.
 */
#include "document/GeometryMemory.h"

#include "document/CanvasGeometry.h"
#include "document/DocumentPaths.h"
#include "platform/Base64.h"

#include <cmath>
#include <sys/stat.h>

namespace morvex {

namespace {

constexpr std::string_view kKeyPrefix = "Morvex.geometry.";

// Reads the four numbers in the order toJson() writes them: x, y, width, height. The types are
// checked first because get() throws on a value of the wrong type.
std::optional<CanvasRect> rectFromJson(const nlohmann::json& value) {
    if (!value.is_array() || value.size() != 4) return std::nullopt;
    for (const auto& number : value)
        if (!number.is_number()) return std::nullopt;
    CanvasRect rect{value[0].get<double>(), value[1].get<double>(), value[2].get<double>(),
                    value[3].get<double>()};
    if (!isFinite(rect)) return std::nullopt;
    return rect;
}

} // namespace

nlohmann::json toJson(const GeometrySnapshot& snapshot) {
    nlohmann::json frames = nlohmann::json::object();
    for (const auto& [id, rect] : snapshot.frames)
        frames[id.toString()] = nlohmann::json::array({rect.x, rect.y, rect.width, rect.height});
    nlohmann::json value = {{"documentID", snapshot.documentID.toString()}, {"frames", std::move(frames)}};
    // The date is left out when unknown; the reader takes a missing date and a null alike as none.
    if (snapshot.fileModificationDate)
        value["fileModificationDate"] = snapshot.fileModificationDate->secondsSinceReferenceDate;
    return value;
}

std::optional<GeometrySnapshot> geometrySnapshotFromJson(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    GeometrySnapshot snapshot;

    auto documentID = value.find("documentID");
    if (documentID == value.end() || !documentID->is_string()) return std::nullopt;
    auto parsedID = Uuid::parse(documentID->get<std::string>());
    if (!parsedID) return std::nullopt;
    snapshot.documentID = *parsedID;

    auto date = value.find("fileModificationDate");
    if (date != value.end() && !date->is_null()) {
        if (!date->is_number() || !std::isfinite(date->get<double>())) return std::nullopt;
        snapshot.fileModificationDate = Date{date->get<double>()};
    }

    auto frames = value.find("frames");
    if (frames == value.end() || !frames->is_object()) return std::nullopt;
    for (const auto& [key, rectValue] : frames->items()) {
        auto id = Uuid::parse(key);
        auto rect = rectFromJson(rectValue);
        // One bad key or rectangle rejects the whole snapshot, so frames are never put back in
        // part.
        if (!id || !rect) return std::nullopt;
        snapshot.frames[*id] = *rect;
    }
    return snapshot;
}

// Spellings of a path that standardise alike share one entry. Base64 turns the path's raw bytes
// into plain ASCII for the key.
std::string geometryMemoryKey(const std::filesystem::path& file) {
    return std::string(kKeyPrefix) + base64Encode(standardizedPath(file).native());
}

std::optional<Date> contentModificationDate(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    // Keeps the fraction of a second, so two writes within the same second can still be told
    // apart.
    return Date::fromUnixSeconds(static_cast<double>(info.st_mtim.tv_sec) +
                                 static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
}

void persistGeometrySnapshot(const std::filesystem::path& file, const Uuid& documentID,
                             const std::vector<CanvasNode>& items, Defaults& defaults) {
    // An empty `items` still stores a snapshot, one without frames, in place of the earlier entry.
    // A frame that is not finite ends the call before the write, and the earlier entry stays.
    GeometrySnapshot snapshot{documentID, contentModificationDate(file), {}};
    for (const auto& item : items) {
        CanvasRect frame{item.x, item.y, item.width, item.height};
        // The settings file is written whole: one bad number would lose every setting's change.
        if (!isFinite(frame)) return;
        snapshot.frames[item.id] = frame;
    }
    // A failed write only loses the kept frames; the document itself is untouched.
    (void)defaults.set(geometryMemoryKey(file), toJson(snapshot));
}

std::optional<GeometrySnapshot> currentGeometrySnapshot(const std::filesystem::path& file,
                                                        const Uuid& documentID, Defaults& defaults) {
    const std::string key = geometryMemoryKey(file);
    auto stored = defaults.value(key);
    if (!stored) return std::nullopt;
    auto snapshot = geometrySnapshotFromJson(*stored);
    // The dates must be equal, not merely older or newer, so a file put back from a copy with an
    // earlier date counts as changed too. Two missing dates are equal as well: the id alone then
    // decides.
    if (!snapshot || snapshot->documentID != documentID ||
        snapshot->fileModificationDate != contentModificationDate(file)) {
        (void)defaults.remove(key);
        return std::nullopt;
    }
    return snapshot;
}

bool applyGeometrySnapshot(const GeometrySnapshot& snapshot, CanvasNode& item) {
    auto frame = snapshot.frames.find(item.id);
    if (frame == snapshot.frames.end()) return false;
    // The settings file is outside input like a document.
    CanvasRect kept = drawableFrame(frame->second);
    item.x = kept.x;
    item.y = kept.y;
    // Only the size loses its sign; the origin does not move to make up for it. A kept width of
    // -40 at x 100 becomes 40, still at x 100.
    item.width = std::abs(kept.width);
    item.height = std::abs(kept.height);
    return true;
}

void forgetGeometrySnapshot(const std::filesystem::path& file, Defaults& defaults) {
    (void)defaults.remove(geometryMemoryKey(file));
}

} // namespace morvex
