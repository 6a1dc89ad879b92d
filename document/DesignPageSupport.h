#pragma once

#include "document/CanvasRecords.h"

#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// The story that renders every design page of a document.
inline constexpr std::string_view kDesignPagesHarnessTitle = "Morvex/Design pages";
inline constexpr std::string_view kDesignPagesHarnessExport = "Preview";

// The source of a design page before anything was designed on it.
inline constexpr std::string_view kPlaceholderDesignPageSource =
    "import * as React from \"react\"\n\nexport function Page() {\n  return (\n    <main style={{ minHeight: "
    "'100vh', display: 'grid', placeItems: 'center', background: '#fff', color: '#111', fontFamily: 'Inter, "
    "-apple-system, BlinkMacSystemFont, sans-serif' }}>\n      <p>Ask your agent to design this page</p>\n   "
    " "
    "</main>\n  )\n}";

// Storybook's id for a story. The title part is Storybook's own: the whole
// title lower-cased, each of its separator characters (blanks, "/", ASCII
// punctuation and a few typographic dashes and quotes) turned into "-", runs
// of "-" joined and trimmed; every other character, in any script, stays.
// Then "--" and the export name with a "-" before each capital that follows
// a lower-case letter or digit, lower-cased.
std::string designPageStoryID(std::string_view storyTitle, std::string_view exportName);
// The id of the harness story above.
std::string designPagesHarnessStoryID();

// The folder name of a page titled `title`: lower-cased, runs of anything
// but letters, marks and digits (any script) joined into single "-", never
// empty ("design-page") and always short enough for a folder name and a
// "-<n>" suffix. Not made unique here.
std::string designPageSlug(std::string_view title);

// A slug names a page's folder, and documents, pastes and manifests come from
// outside: only a plain single folder name of lower-case letters (any script),
// digits and "-" may become a path.
bool isSafeDesignPageSlug(std::string_view slug);

// The source a page's preview runs. A local-component wrapper made by an
// older fork is upgraded on every read to take its args from the harness,
// compose with the running preview's annotations and publish its story's
// controls; the stored source never changes.
std::string designPageEditableSource(const LiveDesignPageContent& page);

// The story a page was made from: the stored one, even when empty; none for
// a designed page; else the id its wrapper's story lookup compares with.
std::optional<std::string> designPageOriginStoryID(const LiveDesignPageContent& page);

} // namespace morvex
