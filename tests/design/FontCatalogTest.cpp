/*
 * Tests the bundled font catalog against small folders written to a temporary home, and finally
 * against the application's own folder. The fixture writes a catalog, style sheets, font files and
 * a licence; a test then changes some of them, builds a `BundledFontCatalog` on the folder and
 * checks lookup, embedding or error reporting. Most font files hold arbitrary bytes, because
 * embedding is checked as base64 text and not by drawing. The tests that need a real face take
 * DejaVu Sans from the system.
 */
#include "design/FontCatalog.h"

#include "platform/Base64.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <fontconfig/fontconfig.h>
#include <fstream>
#include <functional>
#include <glib.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace morvex::fonts {
namespace {

namespace fs = std::filesystem;

// Parent folders are made as needed and an existing file is replaced. Binary mode keeps the bytes
// as given.
void writeFixtureFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The explicit lengths keep the zero byte after "wOF2"; without them the string would end after 4
// characters. 16 is 8 leading bytes plus " regular", and 17 is 7 leading bytes plus " bold face".
// The space after the last hex escape also ends it, as the `b` of "bold" would otherwise be read
// as another hex digit.
const std::string kInterRegular = std::string("wOF2\0\x01\xff\xfe regular", 16);
const std::string kInterBold = std::string("wOF2\0\x02\x80 bold face", 17);

// A "BundledFonts" folder with two fonts: Inter with two files and a licence
// that tries to close the comment it is put in, and a mono font without one.
class FontCatalogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        writeFixtureFile(folder / "catalog.json", R"([
          {"id": "inter", "family": "Inter", "category": "Sans", "weights": [400, 700], "italic": true,
           "files": [{"file": "Inter-Regular.woff2"}, {"file": "Inter-Bold.woff2"}], "previewFile": "Inter.ttf"},
          {"id": "plex-mono", "family": "IBM Plex Mono", "category": "Mono", "weights": [400], "italic": false,
           "files": [{"file": "Plex.woff2"}], "previewFile": "Plex.ttf"}
        ])");
        // The regular face is named twice, so that replacing just the first occurrence of a file
        // name would be noticed.
        writeFixtureFile(folder / "inter" / "font.css", "@font-face{src:url(Inter-Regular.woff2)}\n"
                                                        "@font-face{src:url(Inter-Bold.woff2)}\n"
                                                        "@font-face{src:url(Inter-Regular.woff2)}\n");
        writeFixtureFile(folder / "inter" / "Inter-Regular.woff2", kInterRegular);
        writeFixtureFile(folder / "inter" / "Inter-Bold.woff2", kInterBold);
        writeFixtureFile(folder / "inter" / "OFL.txt", "Licence */ body { color: red } /* end");
        writeFixtureFile(folder / "plex-mono" / "font.css", "@font-face{src:url(Plex.woff2)}");
        writeFixtureFile(folder / "plex-mono" / "Plex.woff2", "plex");
    }

    // `home` has to be declared before `folder`, whose initializer uses it; members are
    // initialized in order of declaration.
    test::TempHome home;
    fs::path folder = home.root() / "BundledFonts";
};

TEST_F(FontCatalogTest, ReadsEveryFieldOfTheRowsInFileOrder) {
    BundledFontCatalog catalog(folder);
    // The size is asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ(catalog.fonts().size(), 2u);
    EXPECT_FALSE(catalog.loadError());
    const BundledFont& inter = catalog.fonts()[0];
    EXPECT_EQ(inter.id, "inter");
    EXPECT_EQ(inter.family, "Inter");
    EXPECT_EQ(inter.weights, (std::vector<int>{400, 700}));
    EXPECT_TRUE(inter.italic);
    ASSERT_EQ(inter.files.size(), 2u);
    EXPECT_EQ(inter.files[1].file, "Inter-Bold.woff2");
    EXPECT_EQ(inter.previewFile, "Inter.ttf");
    EXPECT_EQ(catalog.fonts()[1].id, "plex-mono");
}

TEST_F(FontCatalogTest, FindsTheFontOfTheFirstFamilyIgnoringCaseAndQuotes) {
    struct Case {
        std::string value;
        std::optional<std::string> id;
    };
    // Only the first family counts, so "Georgia, Inter" finds nothing although Inter is in the
    // catalog, and "Inter Display" shows that a common prefix is not a match. Empty entries are
    // skipped, as in ",,Inter", but one made of a space counts as the first family: " , Inter"
    // finds nothing.
    const Case cases[] = {
        {"Inter", "inter"},
        {"\"inter\", sans-serif", "inter"},
        {"'IBM PLEX MONO', monospace", "plex-mono"},
        {"  \"Ibm Plex Mono\"  ", "plex-mono"},
        {",,Inter", "inter"},
        {"Georgia, Inter", std::nullopt},
        {"Inter Display", std::nullopt},
        {" , Inter", std::nullopt},
        {"", std::nullopt},
    };
    BundledFontCatalog catalog(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        auto found = catalog.font(c.value);
        // Both sides must agree on whether there is a font, which makes it valid to dereference
        // `c.id` once `found` holds a value.
        ASSERT_EQ(found.has_value(), c.id.has_value());
        if (found) {
            EXPECT_EQ(found->id, *c.id);
        }
    }
}

TEST(BundledFontTest, CssFamilyQuotesTheFamilyAndNamesTheGenericOneOfItsCategory) {
    struct Case {
        std::string category;
        std::string expected;
    };
    // "Display" stands for categories without a generic family of their own, which fall back to
    // sans-serif.
    const Case cases[] = {
        {"Serif", "\"Lora\", serif"},
        {"Mono", "\"Lora\", monospace"},
        {"Sans", "\"Lora\", sans-serif"},
        {"Display", "\"Lora\", sans-serif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        BundledFont font;
        font.family = "Lora";
        font.category = c.category;
        EXPECT_EQ(font.cssFamily(), c.expected);
    }
}

TEST_F(FontCatalogTest, EmbeddedCssInlinesEveryFileAndKeepsTheLicenceInsideOneComment) {
    BundledFontCatalog catalog(folder);
    auto css = catalog.embeddedCSS(*catalog.font("Inter"));
    ASSERT_TRUE(css);
    std::string regular = "url(data:font/woff2;base64," + base64Encode(kInterRegular) + ")";
    std::string bold = "url(data:font/woff2;base64," + base64Encode(kInterBold) + ")";
    EXPECT_EQ(*css, "/* Licence * / body { color: red } /* end */\n"
                    "@font-face{src:" +
                        regular + "}\n@font-face{src:" + bold + "}\n@font-face{src:" + regular + "}\n");

    auto mono = catalog.embeddedCSS(*catalog.font("IBM Plex Mono"));
    ASSERT_TRUE(mono);
    // Without a licence file there is no comment line in front, and the sheet keeps its own ending
    // with no line break added.
    EXPECT_EQ(*mono, "@font-face{src:url(data:font/woff2;base64," + base64Encode("plex") + ")}");
}

TEST_F(FontCatalogTest, MissingOrOversizedResourceGivesNoneAndIsTriedAgainLater) {
    struct Case {
        std::string name;
        fs::path file;
        std::function<void(const fs::path&)> breakFile;
    };
    // Each case damages one file that embedding Inter reads. `resize_file` grows the short bold
    // file to 17 MiB, and the last case puts a folder where a regular file is expected.
    const Case cases[] = {
        {"missing font file", folder / "inter" / "Inter-Bold.woff2",
         [](const fs::path& p) { fs::remove(p); }},
        {"missing css", folder / "inter" / "font.css", [](const fs::path& p) { fs::remove(p); }},
        {"css that is not UTF-8", folder / "inter" / "font.css",
         [](const fs::path& p) { writeFixtureFile(p, "@font-face{src:url(Inter-Bold.woff2)} \xff\xfe"); }},
        {"font file larger than the limit", folder / "inter" / "Inter-Bold.woff2",
         [](const fs::path& p) { fs::resize_file(p, 17 * 1024 * 1024); }},
        {"font file that is a folder", folder / "inter" / "Inter-Bold.woff2",
         [](const fs::path& p) {
             fs::remove(p);
             fs::create_directory(p);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string original;
        {
            // The contents are saved before the damage, so that the file can be restored and the
            // next case starts from an intact folder.
            std::ifstream in(c.file, std::ios::binary);
            original.assign(std::istreambuf_iterator<char>(in), {});
        }
        BundledFontCatalog catalog(folder);
        // The font is looked up while the folder is intact, so a failure below comes from
        // embedding and not from the lookup.
        BundledFont inter = *catalog.font("Inter");
        c.breakFile(c.file);
        EXPECT_FALSE(catalog.embeddedCSS(inter));

        // `remove_all` also clears the folder left by the last case, and does not fail where the
        // file is already gone.
        fs::remove_all(c.file);
        writeFixtureFile(c.file, original);
        // The same catalog object is asked again, which shows that a failed read is not
        // remembered: once the file is back, embedding succeeds.
        auto repaired = catalog.embeddedCSS(inter);
        ASSERT_TRUE(repaired);
        // Checks that the result holds the restored bold bytes, not merely that some text came
        // back.
        EXPECT_NE(repaired->find(base64Encode(kInterBold)), std::string::npos);
    }
}

TEST_F(FontCatalogTest, RefusedCatalogIsEmptyAndSaysWhy) {
    struct Case {
        std::string name;
        std::string catalog;
    };
    // A valid row to put beside a bad one: in "row without italic" the good Inter row is dropped
    // too, because one bad row refuses the whole catalog.
    const std::string goodRow = R"({"id": "inter", "family": "Inter", "category": "Sans", "weights": [400],
        "italic": false, "files": [{"file": "Inter-Regular.woff2"}], "previewFile": "Inter.ttf"})";
    // The oversized case is well-formed JSON: 1 MiB of spaces between two rows pushes the text
    // past that size without a syntax error.
    const Case cases[] = {
        {"malformed JSON", "[{\"id\": "},
        {"not an array", R"({"fonts": []})"},
        {"row without italic",
         "[" + goodRow + R"(, {"id": "b", "family": "B", "category": "Sans", "weights": [],
          "files": [], "previewFile": "b.ttf"}])"},
        {"weight that is not an integer",
         R"([{"id": "b", "family": "B", "category": "Sans", "weights": ["bold"],
          "italic": false, "files": [], "previewFile": "b.ttf"}])"},
        {"id that leaves the folder",
         R"([{"id": "../outside", "family": "B", "category": "Sans", "weights": [],
          "italic": false, "files": [], "previewFile": "b.ttf"}])"},
        {"file name with a folder", R"([{"id": "b", "family": "B", "category": "Sans", "weights": [],
          "italic": false, "files": [{"file": "/etc/passwd"}], "previewFile": "b.ttf"}])"},
        {"oversized", "[" + goodRow + "," + std::string(1024 * 1024, ' ') + goodRow + "]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFixtureFile(folder / "catalog.json", c.catalog);
        BundledFontCatalog catalog(folder);
        EXPECT_TRUE(catalog.fonts().empty());
        // Asserted because the next line dereferences the error.
        ASSERT_TRUE(catalog.loadError());
        EXPECT_FALSE(catalog.loadError()->message.empty());
        EXPECT_FALSE(catalog.font("Inter"));
    }
}

// An absent catalog file differs from a refused one: both give an empty list, but here no error is
// set.
TEST_F(FontCatalogTest, MissingCatalogIsEmptyWithoutComplaint) {
    fs::remove(folder / "catalog.json");
    BundledFontCatalog catalog(folder);
    EXPECT_TRUE(catalog.fonts().empty());
    EXPECT_FALSE(catalog.loadError());
}

TEST_F(FontCatalogTest, PreviewNameIsTheFamilyWhetherOrNotThePreviewFaceExists) {
    // Inter gets a preview file that is no font and Plex Mono gets none at all; in both cases the
    // name is still the family.
    writeFixtureFile(folder / "inter" / "Inter.ttf", "not really a font");
    BundledFontCatalog catalog(folder);
    EXPECT_EQ(catalog.previewName(*catalog.font("Inter")), "Inter");
    EXPECT_EQ(catalog.previewName(*catalog.font("IBM Plex Mono")), "IBM Plex Mono");
}

// Menus draw a catalog entry in its own face only if the preview file reaches
// fontconfig's application fonts; the catalog's end waits for the worker.
TEST_F(FontCatalogTest, PreviewFaceIsRegisteredWithFontconfigForThisProcess) {
    const fs::path systemFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!fs::exists(systemFace)) GTEST_SKIP() << "no DejaVu Sans on this computer";
    fs::copy_file(systemFace, folder / "inter" / "Inter.ttf");
    BundledFontCatalog catalog(folder);
    EXPECT_EQ(catalog.previewName(*catalog.font("Inter")), "Inter");
    // Faces join the process's fonts on later turns of the main loop.
    while (g_main_context_iteration(nullptr, false)) {
    }
    bool registered = false;
    // The application set can be null when no fonts were added, so it is checked before the loop.
    // The strings read from its patterns belong to fontconfig and are not freed here.
    if (FcFontSet* applicationFonts = FcConfigGetFonts(FcConfigGetCurrent(), FcSetApplication)) {
        for (int index = 0; index < applicationFonts->nfont; ++index) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(applicationFonts->fonts[index], FC_FILE, 0, &file) == FcResultMatch &&
                fs::path(reinterpret_cast<const char*>(file)) == folder / "inter" / "Inter.ttf")
                registered = true;
        }
    }
    EXPECT_TRUE(registered);
}

// A face the folder does not carry comes from the system's font packages,
// found through fontconfig by its file name; a name fontconfig does not
// know stays missing.
TEST_F(FontCatalogTest, AFaceNotInTheFolderIsTakenFromTheInstalledFonts) {
    const fs::path systemFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // Asserted rather than skipped: without the system face there is nothing to compare the
    // embedded bytes with.
    ASSERT_TRUE(fs::exists(systemFace)) << "fonts-dejavu-core is installed with the build tools";
    // Replaces the fixture's catalog. Neither folder gets a font file, only a style sheet, so the
    // bytes for DejaVu Sans have to come from elsewhere.
    writeFixtureFile(folder / "catalog.json", R"([
      {"id": "dejavu", "family": "DejaVu Sans", "category": "Sans", "weights": [400], "italic": false,
       "files": [{"file": "DejaVuSans.ttf"}], "previewFile": "DejaVuSans.ttf"},
      {"id": "nowhere", "family": "Nowhere", "category": "Sans", "weights": [400], "italic": false,
       "files": [{"file": "NoSuchFace-Regular.ttf"}], "previewFile": "NoSuchFace-Regular.ttf"}])");
    writeFixtureFile(folder / "dejavu" / "font.css", "@font-face{src:url(DejaVuSans.ttf)}");
    writeFixtureFile(folder / "nowhere" / "font.css", "@font-face{src:url(NoSuchFace-Regular.ttf)}");
    std::ifstream in(systemFace, std::ios::binary);
    std::string face(std::istreambuf_iterator<char>(in), {});
    BundledFontCatalog catalog(folder);

    auto css = catalog.embeddedCSS(*catalog.font("DejaVu Sans"));
    ASSERT_TRUE(css);
    // The media type follows the file: this ".ttf" face gives "font/ttf", where the ".woff2" files
    // above give "font/woff2".
    EXPECT_EQ(*css, "@font-face{src:url(data:font/ttf;base64," + base64Encode(face) + ")}");
    EXPECT_FALSE(catalog.embeddedCSS(*catalog.font("Nowhere")));
}

// The catalog the application ships: every font in it can be embedded once
// scripts/install-deps.sh has installed its font packages.
TEST(BundledFontCatalogLocationTest, TheApplicationCatalogEmbedsEveryFont) {
    auto folder = BundledFontCatalog::locateApplicationFolder();
    ASSERT_TRUE(folder);
    BundledFontCatalog catalog(*folder);
    ASSERT_FALSE(catalog.loadError()) << catalog.loadError()->message;
    ASSERT_FALSE(catalog.fonts().empty());
    for (const BundledFont& font : catalog.fonts()) {
        SCOPED_TRACE(font.family);
        auto css = catalog.embeddedCSS(font);
        ASSERT_TRUE(css) << "run scripts/install-deps.sh";
        // For each listed file, a remaining "url(name)" would mean that the sheet still points at
        // a separate file.
        for (const BundledFont::Asset& asset : font.files)
            EXPECT_EQ(css->find("url(" + asset.file + ")"), std::string::npos) << "not inlined";
        // The shipped faces are expected in another format, so a data URL labelled woff2 fails the
        // test.
        EXPECT_EQ(css->find("url(data:font/woff2"), std::string::npos)
            << "the data URL names the wrong format";
    }
}

} // namespace
} // namespace morvex::fonts
