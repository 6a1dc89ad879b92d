/*
 * Turns an error from the layers below into a tool failure, deriving its source from the error's
 * code alone.
 */
#include "mcp/McpError.h"

namespace morvex {

McpError::McpError(const Error& error) : message(error.message) {
    if (!error.code.empty()) causeCode = error.code;
    if (error.code == kNodeEditErrorCode)
        source = Source::pageEditor;
    else if (error.code == kFeatureUnsupportedErrorCode)
        source = Source::frameUnavailable;
    else
        source = Source::other;
}

} // namespace morvex
