/*
 * Checks how captured HTML gets its images and scripts tied to lasting addresses. Large inline
 * data goes to a store under the hash of its bytes, references to a local development server
 * become project files where one matches, and other local references are downloaded and stored.
 * The fixture builds a small project with a folder beside it and serves HTTP from the test's own
 * thread, so linking has to run on another thread. The last test asks the file lookup directly,
 * without any request.
 */
#include "document/FrameAssets.h"
#include "platform/Base64.h"
#include "platform/Sha256.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempHome.h"

#include <atomic>
#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>
#include <thread>

namespace morvex {
namespace {

namespace fs = std::filesystem;

// The name depends on the bytes and the extension alone, so equal content from different addresses
// is expected under one name.
std::string stored(const std::string& bytes, const std::string& extension) {
    return std::string(FrameAssetHandler::kStoredPrefix) + sha256Hex(bytes) + "." + extension;
}

// `<img src= "data:...">` whose whole attribute match (from "src" to the
// end of the payload) is exactly `length` characters long; `bytes` is what
// it holds.
std::string imageOfMatchLength(std::size_t length, const std::string& mimeType, char fill,
                               std::string& bytes) {
    // For 2049 and image/png, the prefix takes 22 characters and src=" takes 5, leaving 2022. That
    // is 2 blanks and 2020 base64 characters, which hold 1515 bytes. The length must be at least
    // the fixed part, or the unsigned subtraction wraps around.
    const std::string url = "data:" + mimeType + ";base64,";
    std::size_t fixed = std::string("src=\"").size() + url.size();
    // Blanks before the quote make up what whole base64 quads cannot.
    std::size_t blanks = (length - fixed) % 4;
    // A whole multiple of three bytes encodes without padding, so every four characters stand for
    // exactly three bytes.
    bytes = std::string((length - fixed - blanks) / 4 * 3, fill);
    std::string attribute = "src=" + std::string(blanks, ' ') + "\"" + url + base64Encode(bytes);
    EXPECT_EQ(attribute.size(), length);
    return "<img " + attribute + "\">";
}

class FrameAssetLinkingTest : public testing::Test {
  protected:
    // Each file has its own text, so a stored hash shows which one was read.
    void SetUp() override {
        project = home.root() / "project";
        outside = home.root() / "outside";
        fs::create_directories(project / "src");
        fs::create_directories(project / "public/icons");
        fs::create_directories(project / ".storybook");
        fs::create_directories(outside);
        write(project / "src/logo.png", "logo");
        write(project / "src/two words.png", "spaced");
        write(project / "public/icons/star.svg", "<svg/>");
        write(project / ".storybook/secret.png", "hidden");
        write(outside / "elsewhere.png", "outside");
        // The link lies inside the project but leads out of it, so a check of the path's spelling
        // alone would accept it.
        fs::create_symlink(outside / "elsewhere.png", project / "src/escape.png");
    }

    // The stream closes when the statement ends; the folder must already exist, as none is
    // created.
    static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

    // Linked on a worker, as the capture links, while this thread's loop
    // serves the stand-in development server.
    Result<std::string> link(const std::string& html, std::optional<fs::path> root,
                             std::optional<fs::path> storybookRoot = std::nullopt) {
        // Filled by the worker and read after the join, so the two threads do not touch it at the
        // same time.
        std::optional<Result<std::string>> result;
        std::atomic<bool> finished = false;
        std::thread worker([&] {
            result = FrameAssetHandler::link(html, root, storybookRoot);
            finished = true;
            // The loop may be asleep waiting for events and would not look at the flag again until
            // something woke it.
            g_main_context_wakeup(nullptr);
        });
        // The server answers from this loop. Linking on this thread would wait for a reply that
        // the same thread had to send.
        EXPECT_TRUE(test::runMainContextUntil([&] { return finished.load(); }));
        worker.join();
        return std::move(*result);
    }

    test::TempHome home;
    fs::path project;
    fs::path outside;
    test::LoopbackHttpServer server;
};

TEST_F(FrameAssetLinkingTest, LargeAttributeDataURLsMoveToTheStoreAndSmallOnesStayInline) {
    std::string small, large, unknown;
    // One character on each side of the limit: a match of 2048 stays inline and one of 2049 is
    // moved. Both hold 1515 bytes and differ by a single blank.
    std::string smallImage = imageOfMatchLength(2048, "image/png", 's', small);
    std::string largeImage = imageOfMatchLength(2049, "image/png", 'l', large);
    std::string unknownImage = imageOfMatchLength(3000, "application/x-morvex-test", 'u', unknown);
    // With a charset between the type and the encoding the data stays inline, although its 4000
    // base64 characters are well over the limit.
    std::string charset =
        "<img src=\"data:image/svg+xml;charset=utf-8;base64," + base64Encode(std::string(3000, 'c')) + "\">";
    std::string html = smallImage + largeImage + largeImage + unknownImage + charset;

    auto result = link(html, std::nullopt);
    ASSERT_TRUE(result) << result.error().message;
    // Keeps everything up to the opening quote, blanks included, because linking replaces the
    // address and nothing around it.
    auto storedImage = [](const std::string& image, const std::string& bytes, const std::string& extension) {
        auto quote = image.find('"');
        return image.substr(0, quote + 1) + stored(bytes, extension) + "\">";
    };
    // The large image appears twice and gets the same address both times; a type without a known
    // extension is stored as "bin".
    std::string expected = smallImage + storedImage(largeImage, large, "png") +
                           storedImage(largeImage, large, "png") + storedImage(unknownImage, unknown, "bin") +
                           charset;
    EXPECT_EQ(*result, expected);
    EXPECT_TRUE(fs::exists(FrameAssetHandler::storage() / (sha256Hex(large) + ".png")));
    EXPECT_TRUE(fs::exists(FrameAssetHandler::storage() / (sha256Hex(unknown) + ".bin")));
}

TEST_F(FrameAssetLinkingTest, DevelopmentServerReferencesBecomeProjectFilesOrStoredDownloads) {
    // Routes exist just for what must be downloaded. The logo, the spaced name and the star have
    // none, so fetching one of them instead of finding the project file would fail the link.
    server.route("/@fs" + (outside / "elsewhere.png").string(),
                 {.contentType = "image/png", .body = "outside"});
    server.route("/src/escape.png", {.contentType = "image/png", .body = "outside"});
    // This path has no extension, so "jpeg" has to come from the content type. For the script
    // below it is the other way round: the type is unknown and "js" comes from the path.
    server.route("/picture", {.contentType = "image/jpeg", .body = "generated"});
    server.route("/asset.js", {.contentType = "application/x-unknown", .body = "served"});
    auto base = server.baseURL();
    auto fsPath = base + "/@fs" + project.string();
    std::string html =
        "<img src=\"" + fsPath + "/src/logo.png#hero\">" + "<img src='" + base + "/src/two%20words.png'>" +
        "<div style=\"background: url(" + base + "/icons/star.svg)\"></div>" + "<img src=\"" + base + "/@fs" +
        (outside / "elsewhere.png").string() + "\">" + "<img src=\"" + base + "/src/escape.png\">" +
        "<img data-src=\"" + base + "/picture?w=1&amp;h=2\"><img src=\"" + base + "/picture?w=1&amp;h=2\">" +
        "<script src=\"" + base + "/asset.js\"></script>" + "<img src=\"https://example.com/remote.png\">" +
        "<img src=\"morvex-asset://stored/kept.png\">";

    // The Storybook root is the project itself, spelled with a trailing dot; the addresses must
    // still come out relative to the project.
    auto result = link(html, project, project / ".");
    ASSERT_TRUE(result) << result.error().message;
    // The fragment, the %20 and each quoting style survive. The file outside and the symlink to it
    // hold equal bytes and share one stored name, while the remote and the already stored address
    // stay as they were.
    std::string expected =
        "<img src=\"morvex-asset://project/src/logo.png#hero\">"
        "<img src='morvex-asset://project/src/two%20words.png'>"
        "<div style=\"background: url(morvex-asset://project/public/icons/star.svg)\"></div>"
        "<img src=\"" +
        stored("outside", "png") + "\">" + "<img src=\"" + stored("outside", "png") + "\">" +
        "<img data-src=\"" + stored("generated", "jpeg") + "\"><img src=\"" + stored("generated", "jpeg") +
        "\">" + "<script src=\"" + stored("served", "js") + "\"></script>" +
        "<img src=\"https://example.com/remote.png\">" + "<img src=\"morvex-asset://stored/kept.png\">";
    EXPECT_EQ(*result, expected);
    bool queryPlain = false;
    for (const auto& request : server.requests())
        queryPlain = queryPlain || request.path == "/picture";
    EXPECT_TRUE(queryPlain) << "the escaped query was sent with a plain \"&\"";

    // Without a project every local reference is downloaded.
    server.route("/src/logo.png", {.contentType = "image/png", .body = "logo"});
    // The logo has the address of a project file, but with no project given there is nothing to
    // match it to, so it is fetched.
    auto unconnected = link("<img src=\"" + base + "/src/logo.png\">", std::nullopt);
    ASSERT_TRUE(unconnected) << unconnected.error().message;
    EXPECT_EQ(*unconnected, "<img src=\"" + stored("logo", "png") + "\">");
}

TEST_F(FrameAssetLinkingTest, AFailedDownloadFailsTheWholeLink) {
    auto base = server.baseURL();
    server.route("/found.png", {.contentType = "image/png", .body = "found"});
    // One image can be fetched and the other cannot. The result is an error, not HTML with half of
    // its references replaced.
    auto result = link("<img src=\"" + base + "/found.png\"><img src=\"" + base + "/missing.png\">", project);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("HTTP 404"), std::string::npos) << result.error().message;

    // Covers a connection that is turned away, where no HTTP status exists to report.
    test::RefusingLoopbackPort refusing;
    auto refused =
        link("<img src=\"http://127.0.0.1:" + std::to_string(refusing.port()) + "/a.png\">", project);
    EXPECT_FALSE(refused);
}

TEST_F(FrameAssetLinkingTest, OnlyFilesInsideTheRepositoryCount) {
    // A package inside the project with its own public folder, as in a repository of several
    // packages.
    auto storybook = project / "packages/ui";
    fs::create_directories(storybook / "public");
    write(storybook / "public/badge.png", "badge");
    struct Case {
        std::string url;
        std::optional<fs::path> storybookRoot;
        std::optional<fs::path> expected;
    };
    // The badge is found in the Storybook's public folder and the star in the project's, so both
    // are searched. Paths that climb out, plainly or as %2e%2e, lead to a file that does exist and
    // still give nothing, as do a hidden folder, a Storybook root outside the project and a host
    // that is not local.
    const Case cases[] = {
        {"http://localhost:6006/src/logo.png", std::nullopt, project / "src/logo.png"},
        {"http://[::1]:6006/src/logo.png", std::nullopt, project / "src/logo.png"},
        {"http://localhost:6006/badge.png", storybook, storybook / "public/badge.png"},
        {"http://localhost:6006/icons/star.svg", storybook, project / "public/icons/star.svg"},
        {"http://localhost:6006/@fs" + (project / "src/logo.png").string(), std::nullopt,
         project / "src/logo.png"},
        {"http://localhost:6006/@fs" + (outside / "elsewhere.png").string(), std::nullopt, std::nullopt},
        {"http://localhost:6006/src/escape.png", std::nullopt, std::nullopt},
        {"http://localhost:6006/src/../../outside/elsewhere.png", std::nullopt, std::nullopt},
        {"http://localhost:6006/%2e%2e/outside/elsewhere.png", std::nullopt, std::nullopt},
        {"http://localhost:6006/elsewhere.png", outside, std::nullopt},
        {"http://localhost:6006/.storybook/secret.png", std::nullopt, std::nullopt},
        {"http://localhost:6006/src/absent.png", std::nullopt, std::nullopt},
        {"http://example.com/src/logo.png", std::nullopt, std::nullopt},
        {"http://localhost:6006/", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameAssetHandler::projectFile(c.url, project, c.storybookRoot), c.expected) << c.url;
}

} // namespace
} // namespace morvex
