/*
 * Lets file, http and https addresses through to GIO, which launches the handler asynchronously
 * and reports to didLaunch, where a failure is only logged.
 */
#include "app/DefaultHandler.h"

#include "platform/Logger.h"

#include <gio/gio.h>
#include <glib.h>

namespace morvex {

namespace {

bool isOpenableScheme(const std::string& uri) {
    g_autofree char* scheme = g_uri_parse_scheme(uri.c_str());
    // A bare path such as /tmp/a has no scheme and is refused. Lower casing makes HTTP count as
    // http.
    if (!scheme) return false;
    std::string lower = scheme;
    for (auto& character : lower)
        character = static_cast<char>(g_ascii_tolower(character));
    return lower == "file" || lower == "http" || lower == "https";
}

void didLaunch(GObject*, GAsyncResult* result, gpointer data) {
    g_autofree char* uri = static_cast<char*>(data);
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
        // The address is the person's own file or Storybook page, not document contents.
        logInfo("app",
                std::string("Could not open ") + uri + ": " + (error ? error->message : "unknown error"));
        g_clear_error(&error);
    }
}

} // namespace

void openWithDefaultHandler(const std::string& uri) {
    if (!isOpenableScheme(uri)) {
        logInfo("app", "Refused to open an address that is no file or web address");
        return;
    }
    // The callback gets its own copy, as `uri` may be gone when didLaunch runs; didLaunch frees
    // the copy when it returns.
    g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, didLaunch, g_strdup(uri.c_str()));
}

} // namespace morvex
