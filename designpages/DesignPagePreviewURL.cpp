/*
 * Merges a page's args and globals and passes them, with its base address and story, to the URL
 * builder.
 */
#include "designpages/DesignPagePreviewURL.h"

#include "storybook/StorybookURLBuilder.h"

namespace morvex {

std::optional<std::string> designPagePreviewURL(const LiveDesignPageContent& page,
                                                const StringMap& canvasGlobals) {
    StringMap args = page.args.value_or(StringMap{});
    args["page"] = page.slug;
    StringMap globals = canvasGlobals;
    // Canvas theme=light and page theme=dark give dark.
    if (page.globals)
        for (const auto& [name, value] : *page.globals)
            globals[name] = value;
    return StorybookURLBuilder::iframeURL(page.baseURL, page.storyID, args, globals);
}

} // namespace morvex
