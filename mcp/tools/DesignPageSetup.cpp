#include "mcp/tools/DesignPageSetup.h"

#include "document/DocumentPortability.h"
#include "store/DesignSystemRoot.h"
#include "storybook/StorybookDiscovery.h"

namespace morvex {

nlohmann::json designPageSetupPayload(const std::filesystem::path& storybookRoot,
                                      const std::filesystem::path& designRoot) {
    auto projectConfig = StorybookDiscovery::configURL(storybookRoot);
    const std::string alias(DocumentPortability::kProjectAlias);
    return {
        {"projectConfigPath", projectConfig ? projectConfig->string() : std::string()},
        {"previewConfigPath", (designRoot / ".storybook" / "main.ts").string()},
        {"pageModulePattern", (designRoot / ".morvex" / "design-pages" / "<slug>" / "Page.tsx").string()},
        {"harnessPath", (designRoot / kDesignPagesHarnessFile).string()},
        {"importInstructions",
         "Import the project's components with " + alias +
             " followed by their path from the Storybook package folder (../ reaches above it), "
             "for example " +
             alias +
             "src/components/Button. Put files private to one page under ./fork/ beside its Page.tsx "
             "and import them relatively. Design pages are kept outside the repository; never copy "
             "them into it or edit the project's Storybook config."},
        {"verificationTool", "workspace_prepare_design_pages"},
    };
}

} // namespace morvex
