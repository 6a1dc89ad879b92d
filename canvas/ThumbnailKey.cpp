#include "canvas/ThumbnailKey.h"

#include "document/DocumentTextWriter.h"
#include "platform/JsonStreamWriter.h"
#include "platform/JsonWriter.h"

#include <charconv>

namespace morvex {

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
    // Members in sorted order, so equal content gives equal text; written
    // without a tree, which cost a large page's pass much of its time.
    JsonStreamWriter writer;
    writeCanvasNodeContent(writer, item.content);
    std::string content = writer.finish().value_or("");
    std::string key;
    key.reserve(parts.stylesheet.size() + content.size() + parts.globals.size() + 64);
    key.append(parts.stylesheet).append("|");
    key.append(thumbnailKeyNumber(item.width)).append("|");
    key.append(thumbnailKeyNumber(item.height)).append("|");
    key.append(content).append("|");
    key.append(parts.globals).append("|");
    key.append(item.designEdits.value_or("")).append("|");
    key.append(parts.projectRoot);
    return key;
}

} // namespace morvex
