#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>

namespace morvex {

// Where an agent's design pages live and how they import the project's
// components: the project's main config, the local preview overlay's config,
// the page module pattern (with "<slug>"), the harness stories file, the
// import rules and the tool that verifies the preview. `storybookRoot` is the
// project's Storybook host folder, `designRoot` the document's design-page
// folder. Looks at the file system only for the project's main config.
nlohmann::json designPageSetupPayload(const std::filesystem::path& storybookRoot,
                                      const std::filesystem::path& designRoot);

} // namespace morvex
