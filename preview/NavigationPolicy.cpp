/*
 * Sorts a navigation into three outcomes, tested in order: the exact copy-connection address, an
 * activated link to the Storybook host, and everything else, which is allowed.
 */
#include "preview/NavigationPolicy.h"

#include <glib.h>
#include <string>

namespace morvex {
namespace {

std::string hostOf(std::string_view url) {
    std::string text(url);
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
    // An address that does not parse is treated like one without a host.
    if (!uri) return {};
    const char* host = g_uri_get_host(uri);
    std::string out = host ? host : "";
    g_uri_unref(uri);
    return out;
}

} // namespace

NavigationDecision decideNavigation(std::string_view url, bool linkActivated,
                                    std::string_view storybookSiteHost) {
    if (url == kCopyConnectionURL) return NavigationDecision::copyConnection;
    if (linkActivated && hostOf(url) == storybookSiteHost) return NavigationDecision::openExternally;
    return NavigationDecision::allow;
}

} // namespace morvex
