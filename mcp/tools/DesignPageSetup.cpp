/*
 * Puts together the JSON that tells an agent where design pages live and how they import
 * components, joining fixed names onto the two given roots. Apart from the project config, the
 * paths are composed without checking that they exist.
 */
#include "mcp/tools/DesignPageSetup.h"

#include "document/DocumentPortability.h"
#include "store/DesignSystemRoot.h"
#include "storybook/StorybookDiscovery.h"

namespace morvex {

nlohmann::json designPageSetupPayload(const std::filesystem::path& storybookRoot,
                                      const std::filesystem::path& designRoot) {
    // A project without a main config still gets a full answer: the lookup comes back empty and
    // the key then holds an empty text instead of being left out.
    auto projectConfig = StorybookDiscovery::configURL(storybookRoot);
    const std::string alias(DocumentPortability::kProjectAlias);
    return {
        {"projectConfigPath", projectConfig ? projectConfig->string() : std::string()},
        {"previewConfigPath", (designRoot / ".storybook" / "main.ts").string()},
        {"pageModulePattern", (designRoot / ".morvex" / "design-pages" / "<slug>" / "Page.tsx").string()},
        {"harnessPath", (designRoot / kDesignPagesHarnessFile).string()},
        {"importInstructions",
         "Use " + alias + " imports relative to the Storybook package (e.g. " + alias +
             "src/components/Button). Use ../ segments after " + alias +
             " for project files outside that package. Use ./fork/ for bundled private files. Never author "
             "machine-specific absolute paths."},
        {"verificationTool", "workspace_prepare_design_pages"},
    };
}

} // namespace morvex
