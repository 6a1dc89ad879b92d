/*
 * Reads the preferred language tags from the environment's locale variables and passes them to
 * WebKit as a null-terminated array of pointers borrowed from `tags`.
 */
#include "preview/WebContextLanguages.h"

#include "platform/PreferredLanguages.h"

#include <webkit/webkit.h>

namespace morvex {

void usePreferredLanguages(WebKitWebContext* context) {
    std::vector<std::string> tags = preferredLanguageTags(LocaleVariables::fromEnvironment());
    std::vector<const char*> list;
    for (const auto& tag : tags)
        list.push_back(tag.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context, list.data());
}

} // namespace morvex
