/*
 * Turns canvas items into compact JSON text and back. Decoding checks the size first, then the
 * nesting, and parses only what passes both; after that canvasNodeFromJson reads one item at a
 * time, and the first failure refuses the whole list.
 */
#include "document/CanvasNodesPayload.h"

#include "document/DocumentCoding.h"
#include "platform/JsonWriter.h"

namespace morvex {

namespace {

constexpr std::string_view kUnreadable = "The clipboard’s canvas items couldn’t be read";

} // namespace

Result<std::string> CanvasNodesPayload::encode(const std::vector<CanvasNode>& items) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& item : items)
        array.push_back(toJson(item));
    return writeJson(array);
}

// The error codes keep the causes apart behind one shared opening text. An empty array is no error
// and gives an empty list.
Result<std::vector<CanvasNode>> CanvasNodesPayload::decode(std::string_view bytes) {
    if (bytes.size() > kMaximumBytes)
        return fail(std::string(kUnreadable) + ": they are larger than a canvas copies.", "tooLarge");
    if (jsonNestsDeeperThan(bytes, static_cast<int>(kMaximumDepth)))
        return fail(std::string(kUnreadable) + ": they are nested too deeply.", "tooDeep");
    auto parsed = parseJson(bytes);
    if (!parsed) return fail(std::string(kUnreadable) + ": " + parsed.error().message, "unreadable");
    if (!parsed->is_array())
        return fail(std::string(kUnreadable) + ": they are not a list of items.", "unreadable");
    std::vector<CanvasNode> items;
    items.reserve(parsed->size());
    for (std::size_t index = 0; index < parsed->size(); ++index) {
        // The index is passed as the path, so that an error can name the item, such as "[2]" for
        // the third.
        auto item = canvasNodeFromJson((*parsed)[index], "[" + std::to_string(index) + "]");
        if (!item) return fail(std::string(kUnreadable) + ": " + item.error().message, "unreadable");
        items.push_back(std::move(*item));
    }
    return items;
}

} // namespace morvex
