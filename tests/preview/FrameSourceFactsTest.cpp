/*
 * Checks the facts gathered about a frame's source: how many linked assets have no usable file,
 * and whether the project's stylesheet can be read. It also checks the file name given to an
 * exported page. The fixture lays out a temporary project with an image and a stylesheet, stores
 * one asset, and puts another image outside the project. Assets resolve from the project folder,
 * while the stylesheet has a root of its own, project/web.
 */
#include "preview/FrameSourceFacts.h"

#include "document/FrameAssets.h"
#include "tests/support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>

namespace morvex {
namespace {

namespace fs = std::filesystem;

class FrameSourceFactsTest : public testing::Test {
  protected:
    void SetUp() override {
        project = home.root() / "project";
        fs::create_directories(project / "img");
        fs::create_directories(project / "web/src");
        std::ofstream(project / "img/logo.png") << "logo";
        // This file exists, so project/../outside.png counts as missing because it leaves the
        // project, not because nothing is there.
        std::ofstream(home.root() / "outside.png") << "outside";
        std::ofstream(project / "web/src/styles.css") << "body{color:red}";
        stored = "morvex-asset://stored/" + FrameAssetHandler::store("stored bytes", "png").value();
    }

    test::TempHome home;
    fs::path project;
    std::string stored;
};

TEST_F(FrameSourceFactsTest, OnlyAssetReferencesWithoutAFileCountAsMissing) {
    const std::string gone = "morvex-asset://stored/" + std::string(64, 'a') + ".png";
    struct Case {
        std::string name;
        std::string html;
        bool withProject;
        std::size_t missing;
    };
    // The count is of addresses, not references: the lost asset named twice counts once. The
    // scheme is matched in any case, and web addresses do not count even when nothing answers at
    // them.
    const Case cases[] = {
        {"a stored asset that is there", "<img src=\"" + stored + "\">", false, 0},
        {"a stored asset gone from the store, named twice",
         "<img src=\"" + gone + "\"><img src='" + gone + "'>", true, 1},
        {"a project file with the project", "<img src=\"morvex-asset://project/img/logo.png\">", true, 0},
        {"a project file without a project", "<img src=\"morvex-asset://project/img/logo.png\">", false, 1},
        {"a project path that leads out of it", "<img src=\"morvex-asset://project/../outside.png\">", true,
         1},
        {"a project file that is not there, scheme in capitals",
         "<div style=\"background:url(MORVEX-ASSET://project/img/none.png)\"></div>", true, 1},
        {"web images, even unreachable ones",
         "<img src=\"http://127.0.0.1:9/x.png\"><a href=\"https://a.test\">", false, 0},
        {"no references", "<p>Hi</p>", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(countMissingLinkedAssets(c.html, c.withProject ? std::optional(project) : std::nullopt),
                  c.missing);
    }
}

TEST_F(FrameSourceFactsTest, TheProjectStylesheetIsReadInsideItsRootOnly) {
    auto root = std::optional(project / "web");
    EXPECT_TRUE(isProjectStylesheetReadable(root, "src/styles.css"));
    // Slashes at either end are ignored, so a leading one does not mean the root of the file
    // system.
    EXPECT_TRUE(isProjectStylesheetReadable(root, "/src/styles.css/"));
    EXPECT_TRUE(isProjectStylesheetReadable(root, "./src/styles.css"));
    EXPECT_FALSE(isProjectStylesheetReadable(root, "src/missing.css"));
    // The file exists inside the project but outside web, the root that matters here.
    EXPECT_FALSE(isProjectStylesheetReadable(root, "../img/logo.png"));
    EXPECT_FALSE(isProjectStylesheetReadable(std::nullopt, "src/styles.css"));

    // The same root and path were readable above, so a false result can only come from the last
    // argument.
    auto facts =
        checkFrameSourceFiles("<img src=\"" + stored + "\">", project, root, "src/styles.css", false);
    EXPECT_EQ(facts.missingAssets, 0u);
    EXPECT_FALSE(facts.projectStylesheetReadable) << "not looked at while the frame does not use it";
}

// A slash left in the name would be read as a folder. The spaces around it stay, which is how
// "Home / Hero" becomes "Home - Hero.html".
TEST(PortableExportFileNameTest, EverySlashBecomesADash) {
    EXPECT_EQ(portableExportFileName("Home / Hero"), "Home - Hero.html");
    EXPECT_EQ(portableExportFileName("a/b/c"), "a-b-c.html");
    EXPECT_EQ(portableExportFileName("Landing"), "Landing.html");
}

} // namespace
} // namespace morvex
