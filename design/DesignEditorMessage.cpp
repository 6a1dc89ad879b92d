/*
 * Turns text posted by the page editor into one typed message. decodeDesignEditorMessage checks
 * size, nesting and nonce before it looks at what the message says, then picks a decoder by kind
 * from a fixed table or falls back to the snapshot decoder. The small member readers treat a
 * missing member and one of the wrong type alike, so a decoder only decides whether that absence
 * rejects the message or takes a default.
 */
#include "design/DesignEditorMessage.h"

#include "platform/JsonWriter.h"

#include <array>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

namespace morvex {
namespace {

using Json = nlohmann::json;
using EventDecoder = std::function<std::optional<DesignEditorMessage>(const Json&)>;

const Json* messageMember(const Json& object, const char* name) {
    auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> textMember(const Json& object, const char* name) {
    const Json* value = messageMember(object, name);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// Accepts integers and floating-point values; a number written as text, such as "12", counts as
// absent.
std::optional<double> numberMember(const Json& object, const char* name) {
    const Json* value = messageMember(object, name);
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

// All of `names` as numbers, or none.
template <std::size_t N>
std::optional<std::array<double, N>> numberMembers(const Json& object,
                                                   const std::array<const char*, N>& names) {
    std::array<double, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        // One missing or non-numeric member drops the whole set, so a rectangle is never half
        // filled.
        auto value = numberMember(object, names[i]);
        if (!value) return std::nullopt;
        values[i] = *value;
    }
    return values;
}

std::optional<DesignEditorMessage> decodeSnapshotMessage(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    const Json* snapshotValue = messageMember(object, "snapshot");
    if (!snapshotValue) return std::nullopt;
    auto snapshot = decodeDesignEditorSnapshot(*snapshotValue);
    if (!snapshot) return std::nullopt;
    DesignEditorSnapshotMessage message;
    message.snapshot = std::move(*snapshot);
    // A snapshot is valid without html or edits; one of the wrong type is dropped without
    // rejecting the message.
    message.html = textMember(object, "html");
    message.edits = textMember(object, "edits");
    return message;
}

std::optional<DesignEditorMessage> decodeHistoryRequest(const Json& object) {
    auto action = textMember(object, "action");
    // An empty optional differs from every string, so a missing action returns here and the
    // dereference below always has a value.
    if (action != "undo" && action != "redo") return std::nullopt;
    return DesignEditorEvent::HistoryRequest{*action};
}

std::optional<DesignEditorMessage> decodeCanvasCommand(const Json& object) {
    auto command = textMember(object, "command");
    // A missing command also returns here, as it equals none of the four.
    if (command != "delete" && command != "duplicate" && command != "copy" && command != "cut")
        return std::nullopt;
    return DesignEditorEvent::CanvasCommand{*command};
}

std::optional<DesignEditorMessage> decodeHistoryTransaction(const Json& object) {
    const Json* value = messageMember(object, "transaction");
    if (!value) return std::nullopt;
    auto transaction = decodeDesignHistoryTransaction(*value);
    if (!transaction) return std::nullopt;
    return DesignEditorEvent::HistoryTransaction{std::move(*transaction)};
}

std::optional<DesignEditorMessage> decodeLayerDrop(const Json& object) {
    const Json* value = messageMember(object, "payload");
    if (!value) return std::nullopt;
    auto payload = decodeHTMLLayerTransfer(*value);
    if (!payload) return std::nullopt;
    return DesignEditorEvent::LayerDrop{std::move(*payload)};
}

std::optional<DesignEditorMessage> decodePreviewStart(const Json& object) {
    auto values = numberMembers<4>(object, {"x", "y", "width", "height"});
    if (!values) return std::nullopt;
    // The names bind by position, so their order must match the list given to numberMembers.
    auto [x, y, width, height] = *values;
    return DesignEditorEvent::LayerDragPreviewStart{{x, y, width, height}};
}

std::optional<DesignEditorMessage> decodePreviewUpdate(const Json& object) {
    auto values = numberMembers<6>(object, {"x", "y", "width", "height", "clientX", "clientY"});
    if (!values) return std::nullopt;
    auto [x, y, width, height, clientX, clientY] = *values;
    return DesignEditorEvent::LayerDragPreviewUpdate{{x, y, width, height}, {clientX, clientY}};
}

std::optional<DesignEditorMessage> decodeCopy(const Json& object) {
    auto html = textMember(object, "html");
    // The html is required, while a missing text becomes an empty string.
    if (!html) return std::nullopt;
    return DesignEditorEvent::Copy{std::move(*html), textMember(object, "text").value_or("")};
}

// Ignores the object, so extra members in such a message do not reject it.
template <typename Event> EventDecoder plainEvent() {
    return [](const Json&) -> std::optional<DesignEditorMessage> { return Event{}; };
}

const std::map<std::string, EventDecoder, std::less<>>& eventDecoders() {
    // Built on the first call and shared after that. Keys match exactly, including case.
    static const std::map<std::string, EventDecoder, std::less<>> decoders = {
        {"activate", plainEvent<DesignEditorEvent::Activate>()},
        {"hover",
         [](const Json& object) -> std::optional<DesignEditorMessage> {
             // A hover without a text id is still a valid event, with no id.
             return DesignEditorEvent::Hover{textMember(object, "id")};
         }},
        {"pan",
         [](const Json& object) -> std::optional<DesignEditorMessage> {
             // Each axis defaults on its own: a message with only dx = 5 pans by (5, 0).
             return DesignEditorEvent::Pan{numberMember(object, "dx").value_or(0),
                                           numberMember(object, "dy").value_or(0)};
         }},
        {"canvasCommand", decodeCanvasCommand},
        {"deleteFrame", plainEvent<DesignEditorEvent::DeleteFrame>()},
        {"copy", decodeCopy},
        {"paste", plainEvent<DesignEditorEvent::Paste>()},
        {"historyRequest", decodeHistoryRequest},
        {"historyTransaction", decodeHistoryTransaction},
        {"layerDragBegin", plainEvent<DesignEditorEvent::LayerDragBegin>()},
        {"layerDragPreviewStart", decodePreviewStart},
        {"layerDragPreviewUpdate", decodePreviewUpdate},
        {"layerDragPreviewEnd", plainEvent<DesignEditorEvent::LayerDragPreviewEnd>()},
        {"layerDrop", decodeLayerDrop},
        {"transferError",
         [](const Json& object) -> std::optional<DesignEditorMessage> {
             return DesignEditorEvent::TransferError{
                 textMember(object, "message")
                     .value_or(std::string(DesignEditorMessageLimits::kTransferFallback))};
         }},
    };
    return decoders;
}

} // namespace

std::optional<DesignEditorMessage> decodeDesignEditorMessage(std::string_view text, std::string_view nonce) {
    // The length test needs no look at the text, so it comes first; exactly 67108864 bytes still
    // passes.
    if (text.size() > DesignEditorMessageLimits::kMaximumBytes) return std::nullopt;
    // Nesting is measured on the raw text, before the parser builds a tree from it.
    if (jsonNestsDeeperThan(text, static_cast<int>(DesignEditorMessageLimits::kMaximumDepth)))
        return std::nullopt;
    // With exceptions off, bad text parses to a discarded value, which is not an object and so
    // fails the next check.
    Json object = Json::parse(text, nullptr, false);
    if (!object.is_object()) return std::nullopt;
    // A missing nonce compares unequal to any expected one, even an empty one.
    if (textMember(object, "nonce") != nonce) return std::nullopt;

    auto kind = textMember(object, "kind");
    if (!kind) return decodeSnapshotMessage(object);
    const auto& decoders = eventDecoders();
    auto decoder = decoders.find(*kind);
    if (decoder == decoders.end()) return std::nullopt;
    return decoder->second(object);
}

} // namespace morvex
