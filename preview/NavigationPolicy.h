#pragma once

#include <string_view>

namespace morvex {

// What becomes of a navigation a preview page starts.
enum class NavigationDecision {
    allow,
    // The welcome pages' "Copy prompt" link: the connection instructions go
    // to the clipboard and the page stays.
    copyConnection,
    // A link to Storybook's own web site opens in the person's browser.
    openExternally,
};

inline constexpr std::string_view kCopyConnectionURL = "morvex://copy-connection";
inline constexpr std::string_view kStorybookSiteHost = "storybook.js.org";

NavigationDecision decideNavigation(std::string_view url, bool linkActivated,
                                    std::string_view storybookSiteHost = kStorybookSiteHost);

} // namespace morvex
