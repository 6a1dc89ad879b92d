#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// One message of a page to the "morvexPreview" handler that its view acts on.
struct PreviewMessage {
    enum class Type { playScroll, ready, failed, properties };

    Type type = Type::ready;
    // playScroll: CSS pixels, positive downwards.
    double deltaY = 0;
    // failed: the page's message and kind, when they were texts.
    std::optional<std::string> message;
    std::optional<std::string> kind;
    // properties: keys to review, and every key the page knows.
    std::vector<std::string> keys;
    std::vector<std::string> knownKeys;
};

// Who receives the message.
struct PreviewMessageReceiver {
    bool presentationPreview = false;
    // A story or design page; other pages have no render state to report.
    bool livePreviewEnabled = false;
    // The token of the document now loaded; messages of older documents carry another.
    std::string_view token;
};

// The message the body (JSON) carries for the receiver, or none when the
// receiver drops it: a body that is not an object, a scroll for a view that
// is not presented, a state without the current token, an unknown state.
std::optional<PreviewMessage> readPreviewMessage(std::string_view json,
                                                 const PreviewMessageReceiver& receiver);

} // namespace morvex
