#include "platform/PreferredLanguages.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

TEST(PreferredLanguages, LocaleVariablesBecomeLanguageTagsPagesAccept) {
    struct Case {
        LocaleVariables variables;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{.lang = "C.UTF-8"}, {"en-US"}},
        {{.lang = "POSIX"}, {"en-US"}},
        {{}, {"en-US"}},
        {{.lang = "de_DE.UTF-8"}, {"de-DE"}},
        {{.lang = "fr"}, {"fr"}},
        {{.lang = "ca_ES.UTF-8@valencia"}, {"ca-ES"}},
        {{.lang = "es_419"}, {"es-419"}},
        {{.lang = "sr_Latn_RS"}, {"sr-Latn-RS"}},
        {{.lang = "PT_br"}, {"pt-BR"}},
        // LANGUAGE lists what is wanted most; the locale of messages follows.
        {{.language = "fr:de", .lang = "C.UTF-8"}, {"fr", "de", "en-US"}},
        {{.language = "en_GB:en", .lang = "en_GB.UTF-8"}, {"en-GB", "en"}},
        {{.language = "::", .lang = "it_IT"}, {"it-IT"}},
        // LC_ALL overrides LC_MESSAGES, which overrides LANG.
        {{.lcAll = "C", .lcMessages = "de_DE", .lang = "fr_FR"}, {"en-US"}},
        {{.lcMessages = "de_DE", .lang = "fr_FR"}, {"de-DE"}},
        // What is no language is left out, not passed on to throw in a page.
        {{.language = "english:x:de_DEUTSCH:nl_NL_extra", .lang = "12_34"}, {"en-US"}},
        {{.language = "ja_JP", .lang = "C"}, {"ja-JP", "en-US"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("LANGUAGE=" + c.variables.language + " LC_ALL=" + c.variables.lcAll +
                     " LC_MESSAGES=" + c.variables.lcMessages + " LANG=" + c.variables.lang);
        EXPECT_EQ(preferredLanguageTags(c.variables), c.expected);
    }
}

} // namespace
} // namespace morvex
