/*
 * Checks the step that makes a page self-contained by replacing its linked assets with base64 data
 * URLs. The fixture prepares a project file, a stored asset and a loopback HTTP server. Its
 * snapshot helper runs the conversion on a worker thread while the test thread runs the main
 * context that serves the downloads. The tests compare the exact output, then cover references
 * that make the whole conversion fail, the size limit, and markup with nothing to embed.
 */
#include "preview/FrameAssetSnapshot.h"

#include "document/FrameAssets.h"
#include "platform/Base64.h"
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

// Builds the replacement a test expects. The fragment goes after the encoded bytes, so a reference
// such as url(...#icon) can keep pointing at its element.
std::string data(const std::string& mimeType, const std::string& bytes, const std::string& fragment = "") {
    return "data:" + mimeType + ";base64," + base64Encode(bytes) + fragment;
}

class FrameAssetSnapshotTest : public testing::Test {
  protected:
    void SetUp() override {
        project = home.root() / "project";
        fs::create_directories(project / "img");
        write(project / "img/logo.png", "logo bytes");
        write(project / ".env", "SECRET=1");
        stored = FrameAssetHandler::store("stored bytes", "png").value();
    }

    static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

    // The snapshot, taken on a worker as the export takes it, while this
    // thread's loop serves the stand-in server.
    Result<std::string> snapshot(const std::string& html, std::optional<fs::path> root) {
        // The worker fills result before it sets finished, and the test thread reads result only
        // after join, so the plain optional needs no lock.
        std::optional<Result<std::string>> result;
        std::atomic<bool> finished = false;
        std::thread worker([&] {
            result = FrameAssetSnapshot::snapshot(html, root);
            finished = true;
            // The loop may be asleep with nothing of its own to do.
            g_main_context_wakeup(nullptr);
        });
        // A failed expectation does not return, so a wait that times out still reaches join.
        // Destroying a thread that is still joinable would end the whole test program.
        EXPECT_TRUE(test::runMainContextUntil([&] { return finished.load(); }));
        worker.join();
        return std::move(*result);
    }

    test::TempHome home;
    fs::path project;
    std::string stored;
    test::LoopbackHttpServer server;
};

TEST_F(FrameAssetSnapshotTest, EmbedsStoredProjectAndRemoteAssetsWhereTheyAreReferenced) {
    server.route("/photo.jpg", {.contentType = "image/jpeg", .body = "jpeg bytes"});
    // The route has a bare "&" while the page below writes "&amp;", so the reference must be
    // unescaped before it is fetched.
    server.route("/a&b.svg", {.contentType = "image/svg+xml", .body = "<svg/>"});
    // The charset parameter is expected to be dropped: the data URL below says just text/html.
    server.route("/raw", {.contentType = "text/html; charset=utf-8", .body = "raw bytes"});
    auto base = server.baseURL();
    // The references vary in form on purpose: double and single quotes, an upper-case attribute
    // name, and a url() inside a style. The address in the paragraph is text, not a reference, and
    // must survive.
    std::string html = "<img src=\"morvex-asset://stored/" + stored + "\">" +
                       "<img SRC='morvex-asset://project/img/logo.png#hero'>" +
                       "<div style=\"background:url(" + base + "/a&amp;b.svg#icon)\"></div>" + "<img src=\"" +
                       base + "/photo.jpg\"><img src=\"" + base + "/photo.jpg?v=2\">" + "<link href=\"" +
                       base + "/raw\"><img src=\"" + base + "/photo.jpg\">" + "<p>Plain text naming " + base +
                       "/photo.jpg stays text.</p>";

    auto result = snapshot(html, project);
    ASSERT_TRUE(result) << result.error().message;
    auto jpeg = data("image/jpeg", "jpeg bytes");
    std::string expected = "<img src=\"" + data("image/png", "stored bytes") + "\">" + "<img SRC='" +
                           data("image/png", "logo bytes", "#hero") + "'>" + "<div style=\"background:url(" +
                           data("image/svg+xml", "<svg/>", "#icon") + ")\"></div>" + "<img src=\"" + jpeg +
                           "\"><img src=\"" + jpeg + "\">" + "<link href=\"" +
                           data("text/html", "raw bytes") + "\"><img src=\"" + jpeg + "\">" +
                           "<p>Plain text naming " + base + "/photo.jpg stays text.</p>";
    EXPECT_EQ(*result, expected);
    // Each distinct address is fetched once, the query-carrying one on its own.
    EXPECT_EQ(server.requests().size(), 4u);
}

TEST_F(FrameAssetSnapshotTest, AnAssetThatCannotBeEmbeddedFailsTheWholeSnapshot) {
    server.route("/gone.png", {.status = 404, .contentType = "text/plain", .body = "Not found"});
    write(project / "img/huge.png", "");
    // One byte over the limit, reached by resizing an empty file so that the test need not write
    // the content itself.
    fs::resize_file(project / "img/huge.png", FrameAssetSnapshot::kMaximumAssetBytes + 1);
    test::RefusingLoopbackPort refusing;
    struct Case {
        std::string reference;
        bool withRoot;
        std::string message;
    };
    const std::string missingStored(64, 'a');
    // The logo.png case names a file that does exist; it fails because withRoot is false and no
    // project is passed.
    const Case cases[] = {
        {"morvex-asset://stored/" + missingStored + ".png", true, "A linked frame asset is missing"},
        {"morvex-asset://project/img/logo.png", false, "A linked frame asset is missing"},
        {"morvex-asset://project/.env", true, "A linked frame asset is missing"},
        {"morvex-asset://project/img/huge.png", true, "larger than 50 MB"},
        {server.baseURL() + "/gone.png", true, "couldn’t be downloaded (HTTP 404)"},
        {"http://127.0.0.1:" + std::to_string(refusing.port()) + "/x.png", true, "couldn’t be downloaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        // The first image can be embedded, so the failure shows that one bad reference is enough
        // and that no half-converted page comes back.
        auto html = "<img src=\"morvex-asset://stored/" + stored + "\"><img src=\"" + c.reference + "\">";
        auto result = snapshot(html, c.withRoot ? std::optional(project) : std::nullopt);
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().message.find(c.message), std::string::npos) << result.error().message;
    }
}

TEST_F(FrameAssetSnapshotTest, ADownloadLargerThanTheAssetLimitIsCutOff) {
    // The body is one byte over the limit, the smallest download that must be refused. No project
    // is passed below, as a remote asset does not need one.
    server.route("/big.bin", {.contentType = "application/octet-stream",
                              .body = std::string(FrameAssetSnapshot::kMaximumAssetBytes + 1, 'x')});
    auto result = snapshot("<img src=\"" + server.baseURL() + "/big.bin\">", std::nullopt);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message,
              "A linked asset is larger than 50 MB: " + server.baseURL() + "/big.bin");
}

TEST_F(FrameAssetSnapshotTest, MarkupWithoutLinkedAssetsComesBackUnchanged) {
    // Both addresses sit in attributes that could hold a linked asset, but mailto: and data: are
    // not schemes to embed, so the markup must come back byte for byte.
    std::string html = "<p style=\"color:red\">Hi <a href=\"mailto:a@b.c\">mail</a> <img "
                       "src=\"data:image/png;base64,AAAA\"></p>";
    auto result = snapshot(html, project);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(*result, html);
}

} // namespace
} // namespace morvex
