#pragma once

#include "document/MorvexDocument.h"

#include <filesystem>
#include <optional>

namespace morvex {

// A project connection names a repository folder and a Storybook address that
// belong to one machine. Documents are written in a portable form (the root
// relative to the document, the default local address, design-page imports
// through the project alias) and read back into this machine's form with the
// settings remembered per document location.
struct DocumentPortability {
    static constexpr std::string_view kSettingsKeyPrefix = "Morvex.project.";
    static constexpr std::string_view kDefaultPreviewAddress = "http://127.0.0.1:6006";
    static constexpr std::string_view kProjectAlias = "@morvex/project/";

    // The copy to write at `url`. A document without a connection comes back as it is.
    static MorvexDocument shared(MorvexDocument document, const std::filesystem::path& url);
    // The document read from `url`, in this machine's form.
    static MorvexDocument local(MorvexDocument document, const std::filesystem::path& url);
    // Keeps this machine's repository root and Storybook address for `url`;
    // pass the connection as held in memory, never its portable copy.
    static void remember(const std::optional<WorkspaceConnection>& connection,
                         const std::filesystem::path& url);
    // Where the settings of a cloud or workspace document are kept, by its
    // id: "Cloud/<ID>.morvex" in the application's data folder. No file is
    // written there; the path only keys the settings.
    static std::filesystem::path remoteSettingsURL(const Uuid& documentID);
    // The nearest folder above the file that holds a ".git" entry; "/" is never tested.
    static std::optional<std::filesystem::path> enclosingRepository(const std::filesystem::path& url);
    // The page with its imports of files inside the connected repository
    // rewritten to the project alias, so that it works on any machine.
    static LiveDesignPageContent portablePage(LiveDesignPageContent page,
                                              const std::optional<WorkspaceConnection>& workspace);
    // Whether the address's host is this machine.
    static bool isLocalPreview(std::string_view address);
};

} // namespace morvex
