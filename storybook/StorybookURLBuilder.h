#pragma once

#include "document/CanvasRecords.h"

#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// The address of one story in a Storybook's preview frame.
struct StorybookURLBuilder {
    // "<base>/iframe.html?id=<story>&viewMode=story[&args=…][&globals=…]", the
    // base without leading or trailing "/", args and globals only when their
    // pair text is not empty. None when the base holds characters a URL
    // cannot (blanks, quotes, angle brackets and the like).
    // "<base>/?path=/story/<story>", the story in Storybook's own interface,
    // with the base trimmed of "/" at either end and the id as it is. None
    // when the text holds characters a URL cannot.
    static std::optional<std::string> managerURL(std::string_view baseURL, std::string_view storyID);

    static std::optional<std::string> iframeURL(std::string_view baseURL, std::string_view storyID,
                                                const StringMap& args, const StringMap& globals);

    // Storybook's "key:value;key:value" text, sorted by key. Typed values
    // ("@morvex-json:…") are left out: they travel through the page instead.
    // Backslash, ";" and ":" are escaped with a backslash; a space becomes "+".
    static std::string encodePairs(const StringMap& pairs);
};

} // namespace morvex
