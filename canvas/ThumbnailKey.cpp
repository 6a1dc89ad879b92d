#include "canvas/ThumbnailKey.h"

#include "document/DocumentTextWriter.h"
#include "platform/JsonStreamWriter.h"
#include "platform/JsonWriter.h"

#include <charconv>

namespace morvex {

namespace {

// A story's content as text, with room to spare: most items need no regrowing.
constexpr std::size_t kTypicalContentBytes = 256;

// FNV-1a of the content's text and the design edits, joined by "|": std::hash
// may differ between builds, and pictures outlive them.
std::uint64_t pictureFingerprint(std::string_view content, std::string_view edits) {
    std::uint64_t hash = 14695981039346656037ull;
    auto add = [&hash](std::string_view text) {
        for (unsigned char byte : text) {
            hash ^= byte;
            hash *= 1099511628211ull;
        }
    };
    add(content);
    add("|");
    add(edits);
    return hash;
}

} // namespace

std::string thumbnailKeyNumber(double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return {};
    std::string text(buffer, end);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

std::string thumbnailGlobalsText(const StringMap& globals) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [name, value] : globals)
        object[name] = value;
    return writeJson(object).value_or("");
}

std::string thumbnailKey(const CanvasNode& item, const ThumbnailKeyParts& parts) {
    return thumbnailIdentity(item, parts).key;
}

ThumbnailIdentity thumbnailIdentity(const CanvasNode& item, const ThumbnailKeyParts& parts) {
    // Members in sorted order, so equal content gives equal text; written
    // without a tree, which cost a large page's pass much of its time. The
    // content comes first and the writer's own text is the key: with room
    // for what follows it, nothing is copied or grown again.
    std::string_view edits = item.designEdits ? std::string_view(*item.designEdits) : std::string_view();
    std::size_t tail =
        parts.stylesheet.size() + parts.globals.size() + edits.size() + parts.projectRoot.size() + 64;
    JsonStreamWriter writer;
    writer.reserve(kTypicalContentBytes + tail);
    writeCanvasNodeContent(writer, item.content);
    ThumbnailIdentity identity{writer.finish().value_or(""), 0};
    identity.pictureFingerprint = pictureFingerprint(identity.key, edits);
    std::string& key = identity.key;
    key.reserve(key.size() + tail);
    key.append("|").append(parts.stylesheet).append("|");
    key.append(thumbnailKeyNumber(item.width)).append("|");
    key.append(thumbnailKeyNumber(item.height)).append("|");
    key.append(parts.globals).append("|");
    key.append(edits).append("|");
    key.append(parts.projectRoot);
    return identity;
}

std::uint64_t storedPictureFingerprint(const CanvasNode& item) {
    JsonStreamWriter writer;
    writeCanvasNodeContent(writer, item.content);
    return pictureFingerprint(writer.finish().value_or(""),
                              item.designEdits ? std::string_view(*item.designEdits) : std::string_view());
}

} // namespace morvex
