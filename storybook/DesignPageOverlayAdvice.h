#pragma once

#include <string_view>

namespace morvex {

// What a person or agent does when the running Storybook does not serve the
// document's design pages: the same sentence wherever that is reported.
inline constexpr std::string_view kDesignPageOverlayAdvice =
    "Design pages need Morvex's local preview overlay. Do not edit the project's Storybook config or Git "
    "exclusions. For Morvex-managed Storybook, call workspace_stop_storybook then workspace_start_storybook "
    "and workspace_prepare_design_pages. If Storybook was started externally, ask its owner to stop it "
    "first, then call workspace_start_storybook. Source edits normally use HMR. Retry "
    "canvas_update_design_page with the saved itemId.";

} // namespace morvex
