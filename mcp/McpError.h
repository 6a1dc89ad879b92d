#pragma once

#include "platform/Error.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// Codes by which failures of the layers below say where they came from, so
// the endpoint can tell the agent how to recover. A frame's page editor
// reports rejected requests with the first; a frame that cannot provide an
// editor at all reports the second.
inline constexpr std::string_view kNodeEditErrorCode = "Morvex.NodeEdit";
inline constexpr std::string_view kFeatureUnsupportedErrorCode = "Morvex.FeatureUnsupported";

// The failure of a tool. The endpoint's own refusals (bad arguments, unknown
// tools, documents that are not open) differ from failures passed up from the
// layers below, and an agent is told to recover from each differently, so
// the two cannot share the code base's plain Error.
struct McpError {
    enum class Source {
        // Said by the endpoint or a tool about the request itself.
        endpoint,
        // A frame's page editor rejected the request.
        pageEditor,
        // The frame could not provide an editor.
        frameUnavailable,
        // Anything else that failed on the way.
        other,
    };

    std::string message;
    // A machine-readable code that replaces the class code in the tool error.
    std::optional<std::string> code;
    Source source = Source::endpoint;
    // The code of the failure below this one came from, when it had one: it
    // tells what the agent can do about it.
    std::optional<std::string> causeCode;

    McpError(std::string message, std::optional<std::string> code = std::nullopt)
        : message(std::move(message)), code(std::move(code)) {}
    // Implicit, so `TRY` passes a failure of the layers below straight up.
    McpError(const Error& error);
};

template <typename T> using McpResult = std::expected<T, McpError>;

inline std::unexpected<McpError> mcpFail(std::string message,
                                         std::optional<std::string> code = std::nullopt) {
    return std::unexpected<McpError>(McpError(std::move(message), std::move(code)));
}

} // namespace morvex
