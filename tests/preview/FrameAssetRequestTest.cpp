/*
 * Checks how a morvex-asset address becomes a file on disk, and then an answer with bytes and a
 * MIME type. The fixture builds a small project under a temporary home, with ordinary files,
 * hidden files and symbolic links, and the tests run tables of addresses against it. Addresses
 * under "project" need a project root to resolve, while those under "stored" are looked up in the
 * asset store and work without one.
 */
#include "preview/FrameAssetRequest.h"

#include "document/FrameAssets.h"
#include "platform/Sha256.h"
#include "tests/support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>

namespace morvex {
namespace {

namespace fs = std::filesystem;

class FrameAssetRequestTest : public testing::Test {
  protected:
    void SetUp() override {
        m_project = m_home.root() / "project";
        fs::create_directories(m_project / "src/assets");
        fs::create_directories(m_project / ".git");
        write(m_project / "src/assets/logo.png", "png bytes");
        write(m_project / "src/assets/my logo.svg", "<svg/>");
        write(m_project / "src/assets/NOTES", "plain");
        write(m_project / ".env", "SECRET=1");
        write(m_project / ".git/config", "[core]");
        write(m_home.root() / "outside.png", "outside");
        // The three links differ in their targets: a file outside the project, a visible file
        // inside it, and a hidden file behind a visible name. Only the second may resolve.
        fs::create_symlink(m_home.root() / "outside.png", m_project / "src/assets/escape.png");
        fs::create_symlink(m_project / "src/assets/logo.png", m_project / "src/alias.png");
        fs::create_symlink(m_project / ".env", m_project / "src/env.png");
    }

    static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

    test::TempHome m_home;
    fs::path m_project;
};

TEST_F(FrameAssetRequestTest, ProjectURLsResolveOnlyToVisibleFilesInsideTheProject) {
    struct Case {
        const char* url;
        std::optional<std::string> relative;
    };
    // A nullopt marks an address that must be refused. The case my%20logo.svg shows that escapes
    // are decoded, so %2E%2E means ".." and src/../../outside.png climbs out of the project. The
    // link alias.png is expected as src/assets/logo.png, because the answer is the resolved target
    // and not the link.
    const Case cases[] = {
        {"morvex-asset://project/src/assets/logo.png", "src/assets/logo.png"},
        {"morvex-asset://project/src/assets/logo.png#hero", "src/assets/logo.png"},
        {"morvex-asset://project/src/assets/my%20logo.svg", "src/assets/my logo.svg"},
        {"morvex-asset://project/src/alias.png", "src/assets/logo.png"},
        {"morvex-asset://project/src/../src/assets/logo.png", "src/assets/logo.png"},
        {"morvex-asset://project/../outside.png", std::nullopt},
        {"morvex-asset://project/src/%2E%2E/%2E%2E/outside.png", std::nullopt},
        {"morvex-asset://project/src/assets/escape.png", std::nullopt},
        {"morvex-asset://project/.env", std::nullopt},
        {"morvex-asset://project/.git/config", std::nullopt},
        {"morvex-asset://project/src/env.png", std::nullopt},
        {"morvex-asset://project/", std::nullopt},
        {"morvex-asset://elsewhere/src/assets/logo.png", std::nullopt},
        {"morvex-asset:src/assets/logo.png", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto file = frameAssetFile(c.url, m_project);
        // Asserted before the comparison, which dereferences both optionals.
        ASSERT_EQ(file.has_value(), c.relative.has_value());
        if (file) {
            // The expected path is made canonical too, so a temporary home that is itself reached
            // through a link does not cause a mismatch.
            EXPECT_EQ(*file, fs::weakly_canonical(m_project / *c.relative));
        }
    }
    EXPECT_FALSE(frameAssetFile("morvex-asset://project/src/assets/logo.png", std::nullopt))
        << "no project, no project files";
}

TEST_F(FrameAssetRequestTest, StoredURLsResolveInsideTheStore) {
    auto name = FrameAssetHandler::store("image bytes", "png");
    ASSERT_TRUE(name) << name.error().message;
    auto file = frameAssetFile("morvex-asset://stored/" + *name, std::nullopt);
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, fs::weakly_canonical(FrameAssetHandler::storage() / *name));
    EXPECT_FALSE(frameAssetFile("morvex-asset://stored/", std::nullopt));
    EXPECT_FALSE(frameAssetFile("morvex-asset://stored/../../outside.png", std::nullopt));

    // The fragment "#x" plays no part in finding the file. The stored bytes are plain text, so
    // image/png can come only from the name's extension.
    auto answer = answerFrameAssetRequest("morvex-asset://stored/" + *name + "#x", std::nullopt);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->bytes, "image bytes");
    EXPECT_EQ(answer->mimeType, "image/png");
}

TEST_F(FrameAssetRequestTest, AnswersCarryTheFileAndItsTypeOrTheMissingAssetError) {
    struct Case {
        const char* url;
        std::optional<std::string> mime;
    };
    // A file without an extension gets the generic type. The directory src/assets exists but is no
    // file, so it counts as missing.
    const Case cases[] = {
        {"morvex-asset://project/src/assets/logo.png", "image/png"},
        {"morvex-asset://project/src/assets/my%20logo.svg", "image/svg+xml"},
        {"morvex-asset://project/src/assets/NOTES", "application/octet-stream"},
        {"morvex-asset://project/src/assets", std::nullopt},
        {"morvex-asset://project/src/assets/none.png", std::nullopt},
        {"morvex-asset://project/.env", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto answer = answerFrameAssetRequest(c.url, m_project);
        ASSERT_EQ(answer.has_value(), c.mime.has_value());
        if (answer) {
            EXPECT_EQ(answer->mimeType, *c.mime);
        } else {
            // The hidden .env file exists, yet it gets the same message as none.png, so the answer
            // does not reveal that it is there.
            EXPECT_EQ(answer.error().message,
                      "Linked frame asset is missing. Reconnect the project or restore the asset.");
        }
    }
}

} // namespace
} // namespace morvex
