/*
 * Turns the JSON body a page posts into a typed message, or into nothing when the receiver should
 * ignore it. Two routes lead through it: a scroll needs a presented view but no token, while a
 * render state needs live preview, the current token and a known state name. Fields of the wrong
 * JSON type count as absent, so a malformed body drops out or loses details.
 */
#include "preview/PreviewMessage.h"

#include "platform/JsonWriter.h"

#include <cmath>

namespace morvex {
namespace {

// A missing key or a value that is no array gives an empty list, and entries that are not strings
// are skipped: ["a", 3, "b"] yields a and b.
std::vector<std::string> stringList(const nlohmann::json& body, const char* key) {
    std::vector<std::string> out;
    auto found = body.find(key);
    if (found == body.end() || !found->is_array()) return out;
    for (const auto& entry : *found)
        if (entry.is_string()) out.push_back(entry.get<std::string>());
    return out;
}

std::optional<std::string> stringField(const nlohmann::json& body, const char* key) {
    auto found = body.find(key);
    if (found == body.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

} // namespace

std::optional<PreviewMessage> readPreviewMessage(std::string_view json,
                                                 const PreviewMessageReceiver& receiver) {
    auto parsed = parseJson(json);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const nlohmann::json& body = *parsed;

    // A scroll that fails these tests falls through to the state checks below.
    if (stringField(body, "kind") == "playScroll" && receiver.presentationPreview) {
        auto delta = body.find("deltaY");
        if (delta != body.end() && delta->is_number() && std::isfinite(delta->get<double>())) {
            PreviewMessage scroll;
            scroll.type = PreviewMessage::Type::playScroll;
            scroll.deltaY = delta->get<double>();
            return scroll;
        }
    }

    if (!receiver.livePreviewEnabled || body.empty()) return std::nullopt;
    // An absent token compares unequal even to an empty receiver token, so a body without one is
    // dropped.
    if (stringField(body, "token") != receiver.token) return std::nullopt;
    auto state = stringField(body, "state");
    if (!state) return std::nullopt;

    PreviewMessage message;
    if (*state == "properties") {
        message.type = PreviewMessage::Type::properties;
        message.keys = stringList(body, "keys");
        message.knownKeys = stringList(body, "knownKeys");
    } else if (*state == "failed") {
        message.type = PreviewMessage::Type::failed;
        message.message = stringField(body, "message");
        message.kind = stringField(body, "kind");
    } else if (*state == "ready") {
        message.type = PreviewMessage::Type::ready;
    } else {
        return std::nullopt;
    }
    return message;
}

} // namespace morvex
