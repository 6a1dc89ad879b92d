#pragma once

#include <string>
#include <vector>

namespace morvex {

// The locale variables that say which languages a person reads.
struct LocaleVariables {
    // LANGUAGE: locale names separated by colons, most wanted first.
    std::string language{};
    std::string lcAll{};
    std::string lcMessages{};
    std::string lang{};

    static LocaleVariables fromEnvironment();
};

// The person's languages as language tags ("de_DE.UTF-8" gives "de-DE"),
// most wanted first and without repeats: LANGUAGE's list, then the locale of
// messages. The C and POSIX locales stand for "en-US"; names that are no
// language are left out, and "en-US" stands in for an empty list, so a page
// always has a tag that Intl accepts.
std::vector<std::string> preferredLanguageTags(const LocaleVariables& variables);

} // namespace morvex
