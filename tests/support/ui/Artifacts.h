#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace morvex::test {

// Where a test keeps what a person may want to look at afterwards
// (screenshots): beside the test executable in the build folder, never in the
// source tree, whatever the working directory.
std::filesystem::path artifactPath(const std::string& fileName);

// Writes `bytes` to artifactPath(fileName) and returns that path; empty on failure.
std::filesystem::path saveArtifact(const std::string& fileName, const std::vector<std::uint8_t>& bytes);

} // namespace morvex::test
