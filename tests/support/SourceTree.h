#pragma once

#include <filesystem>
#include <string_view>

namespace morvex::test {

// A file or folder of the checkout this build was made from: the peers,
// stand-ins and fixtures tests start or read. One generated source holds the
// checkout's location, so that no other compilation depends on where the
// checkout lies and the compiler cache serves every clone of a commit alike.
std::filesystem::path sourcePath(std::string_view relative);

} // namespace morvex::test
