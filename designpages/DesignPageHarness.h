#pragma once

#include "platform/Error.h"

#include <filesystem>
#include <string>
#include <vector>

namespace morvex {

// The one story Storybook indexes for every design page: "Morvex/Design
// pages", export Preview, whose `page` arg names the page folder to load.
// Pages are loaded on demand, so adding or removing one only changes the
// harness's table of page modules, never the set of stories.
namespace DesignPageHarness {

// The harness's text for these page folder names, listed in the order given.
// Names are written as JSON strings, so no folder name can end a literal.
std::string text(const std::vector<std::string>& pageNames);

// The page folders of a pages folder: direct sub-folders (not links, not
// hidden) that hold a "Page.tsx", sorted by name. An unreadable folder lists
// none.
std::vector<std::string> pageNames(const std::filesystem::path& pagesFolder);

// Creates the pages folder of `root` and writes its harness for the page
// folders found there, when the bytes changed.
Result<void> rebuild(const std::filesystem::path& root);

} // namespace DesignPageHarness

} // namespace morvex
