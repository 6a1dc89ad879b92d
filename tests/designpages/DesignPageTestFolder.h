/*
 * Gives a test its own folder on disk, made in the constructor and removed with all its content in
 * the destructor, with helpers to write and read files byte for byte.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>

namespace morvex::test {

// A fresh temporary folder for one test, removed with it.
class DesignPageFolderTest : public testing::Test {
  protected:
    DesignPageFolderTest() {
        // mkdtemp replaces the six X characters in place, so it needs a writable string of its
        // own.
        std::string pattern = (std::filesystem::temp_directory_path() / "morvex-pages-XXXXXX").string();
        root = mkdtemp(pattern.data());
    }
    ~DesignPageFolderTest() override { std::filesystem::remove_all(root); }

    static void write(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path root;
};

} // namespace morvex::test
