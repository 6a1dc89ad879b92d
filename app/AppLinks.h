#pragma once

#include "platform/Error.h"
#include "platform/Uuid.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace morvex {

// What one address handed over by the desktop asks for.
struct AppLink {
    // The browser's cloud sign-in reply, for the cloud account to check.
    struct CloudSignIn {
        std::string uri;
    };
    // Fetch a workspace document from `origin` and open it.
    struct OpenWorkspaceDocument {
        std::string origin;
        Uuid documentID;
    };
    // An invitation, set-up or recovery link for the workspace settings.
    struct WorkspaceSettings {
        std::string uri;
    };
    struct DocumentFile {
        std::filesystem::path path;
    };
    // A file whose name holds a NUL or another control character: never
    // opened, and the person is told why.
    struct RefusedFile {
        Error error;
    };
    // Malformed, or of a kind nobody handles: dropped without a word.
    struct Ignored {};

    using Request = std::variant<CloudSignIn, OpenWorkspaceDocument, WorkspaceSettings, DocumentFile,
                                 RefusedFile, Ignored>;

    static constexpr std::string_view kAuthScheme = "morvex-auth";
    static constexpr std::string_view kWorkspaceScheme = "morvex-workspace";

    // Schemes and hosts compare exactly, case included; only the first query
    // item of each name counts.
    static Request parse(std::string_view uri);
};

} // namespace morvex
