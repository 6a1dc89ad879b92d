#pragma once

#include <string>
#include <string_view>

namespace morvex {

// The story that renders every design page of a document.
inline constexpr std::string_view kDesignPagesHarnessTitle = "Morvex/Design pages";
inline constexpr std::string_view kDesignPagesHarnessExport = "Preview";

// Storybook's id for a story: the title's parts, each reduced to its runs of
// letters and digits joined by "-", then "--" and the export name in kebab case.
std::string designPageStoryID(std::string_view storyTitle, std::string_view exportName);
// The id of the harness story above.
std::string designPagesHarnessStoryID();

// A slug names a page's folder, and documents, pastes and manifests come from
// outside: only a plain single folder name of lower-case letters (any script),
// digits and "-" may become a path.
bool isSafeDesignPageSlug(std::string_view slug);

} // namespace morvex
