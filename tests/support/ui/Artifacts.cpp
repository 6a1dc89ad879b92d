/*
 * Places files in an artifacts folder next to the running executable, which it finds through the
 * /proc/self/exe link, and creates that folder on first use.
 */
#include "tests/support/ui/Artifacts.h"

#include <fstream>

namespace morvex::test {

std::filesystem::path artifactPath(const std::string& fileName) {
    std::filesystem::path folder =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "artifacts";
    std::filesystem::create_directories(folder);
    return folder / fileName;
}

std::filesystem::path saveArtifact(const std::string& fileName, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::path path = artifactPath(fileName);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state, so this one check covers both the open
    // and the write.
    return out ? path : std::filesystem::path{};
}

} // namespace morvex::test
