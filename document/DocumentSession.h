#pragma once

#include "document/DocumentReferences.h"
#include "document/MorvexDocument.h"
#include "platform/Date.h"
#include "platform/Error.h"
#include "platform/Uuid.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// The set of open document tabs, kept across a restart. It is the only place
// where untitled, cloud and workspace documents survive a quit, so every tab
// carries its whole document.
struct DocumentSession {
    struct Tab {
        MorvexDocument document;
        std::optional<std::filesystem::path> fileURL;
        std::optional<WorkspaceReference> workspaceReference;
        std::optional<CloudReference> cloudReference;
        bool isDirty = false;
        // The window the tab belongs to.
        Uuid groupID;
        // The tab was the one its window showed.
        bool isVisible = false;
        // Older files have none; the reader's caller then makes one.
        std::optional<Uuid> tabID;
        // The page the tab showed. The document itself does not keep it, since
        // showing another page is no edit; none in older files.
        std::optional<Uuid> selectedPageID;
    };

    // Document tabs only, in tab order; Home tabs are kept through `homeGroups`.
    std::vector<Tab> tabs;
    std::optional<Uuid> activeDocumentID;
    // None when the active tab was a Home tab.
    std::optional<Uuid> activeTabID;
    // The windows that showed their Home tab.
    std::optional<std::vector<Uuid>> homeGroups;
    Date capturedAt;
};

// Compact JSON in coding order; a value that is missing is left out, never
// written as null. Fails, with nothing produced, on a number that is not finite.
Result<std::string> encodeDocumentSession(const DocumentSession& session);
// Fails as a whole on a missing required key or a value of the wrong type
// anywhere, the nested documents included; unknown keys are ignored.
Result<DocumentSession> decodeDocumentSession(std::string_view bytes);

// The form of a file location in the session: "file://" and the percent-encoded path.
std::string fileURLText(const std::filesystem::path& path);
// None for text that is not an absolute file URL.
std::optional<std::filesystem::path> pathFromFileURL(std::string_view text);

} // namespace morvex
