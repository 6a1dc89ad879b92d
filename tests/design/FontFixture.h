#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace morvex::test {

// A "BundledFonts" folder of one catalog font, "Fixture Sans" (id
// "fixture-sans", category "Sans"), whose CSS names one face file. `face` is
// the file's contents: a real face for a page to draw with, or any bytes.
struct FontFixture {
    static constexpr const char* kFamily = "Fixture Sans";
    static constexpr const char* kID = "fixture-sans";
    static constexpr const char* kFaceFile = "FixtureSans.ttf";

    explicit FontFixture(std::filesystem::path catalogFolder, const std::string& face = "face bytes")
        : folder(std::move(catalogFolder)) {
        write(folder / "catalog.json",
              R"([{"id": "fixture-sans", "family": "Fixture Sans", "category": "Sans", "weights": [400],
                   "italic": false, "files": [{"file": "FixtureSans.ttf"}], "previewFile": "FixtureSans.ttf"}])");
        write(folder / kID / "font.css",
              "@font-face{font-family:\"Fixture Sans\";src:url(FixtureSans.ttf) format(\"truetype\")}");
        write(folder / kID / kFaceFile, face);
    }

    std::filesystem::path facePath() const { return folder / kID / kFaceFile; }

    static void write(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    std::filesystem::path folder;
};

} // namespace morvex::test
