/*
 * Imports images over HTTP from a loopback server in the same process and checks what is stored or
 * which message a refusal carries. The import blocks its thread while the server answers from the
 * main context's loop, so importFrom puts the import on a worker and runs the loop on the test
 * thread. Addresses that the server never has to answer, such as refused schemes, are imported
 * directly.
 */
#include "store/RemoteImageImport.h"

#include "tests/support/ImageFixtures.h"
#include "tests/support/LoopbackHttpServer.h"

#include <atomic>
#include <glib.h>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace morvex::test {
namespace {

// Bodies are sized from the import's own limit, so the cases at the limit and one byte over it
// keep hitting the edge if the limit changes.
constexpr std::size_t kLimit = ImageImport::kMaximumBytes;

class RemoteImageImportTest : public testing::Test {
  protected:
    // The server answers on this thread's loop while the download blocks a worker.
    Result<ImportedImage> importFrom(const std::string& url,
                                     std::chrono::seconds timeout = RemoteImageImport::kTimeout) {
        // Filled by the worker and read only after the join, so the two threads do not touch it at
        // the same time.
        std::optional<Result<ImportedImage>> image;
        std::atomic<bool> finished = false;
        std::thread worker([&] {
            image = RemoteImageImport::importRemoteImage(url, timeout);
            // Set after the image is stored, because the waiting loop takes it as the sign that
            // the result is there.
            finished = true;
            // The loop sleeps until something happens on it.
            g_main_context_wakeup(nullptr);
        });
        // A failed wait must not return early: destroying a thread that was not joined ends the
        // process, and the worker still refers to these locals.
        EXPECT_TRUE(runMainContextUntil([&] { return finished.load(); }));
        worker.join();
        return std::move(*image);
    }

    LoopbackHttpServer server;
};

TEST_F(RemoteImageImportTest, AnImageIsStoredByWhatItIsNotByItsName) {
    // The path says .jpg while the stored name must end in .png, so the suffix in the address
    // cannot be what decides.
    server.route("/photo.jpg", {.contentType = "image/png", .body = encodedImage(30, 20)});
    auto image = importFrom(server.baseURL() + "/photo.jpg");
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->width, 30);
    EXPECT_EQ(image->height, 20);
    EXPECT_TRUE(image->name.ends_with(".png"));
    EXPECT_EQ(image->source, "morvex-asset://stored/" + image->name);
}

TEST_F(RemoteImageImportTest, AnswersThatAreNotOneImageWithinTheLimitAreRefused) {
    struct Case {
        std::string name;
        LoopbackHttpServer::Reply reply;
        std::string_view message;
    };
    // A chunked reply carries no length up front, so its size shows only while the body arrives.
    // That is why the same oversized body ends in a different message.
    const std::vector<std::pair<std::string, std::string>> unannounced = {{"Transfer-Encoding", "chunked"}};
    // The 404 carries a valid image, so its status alone gets it refused. An empty body is refused
    // with the too-large message as well, so that message does not always mean too many bytes.
    const Case cases[] = {
        {"missing", {.status = 404, .body = encodedImage(4, 4)}, RemoteImageImport::kDownloadMessage},
        {"server-error", {.status = 500}, RemoteImageImport::kDownloadMessage},
        // Refused on the announced length, before the body is read.
        {"announced-too-large", {.body = std::string(kLimit + 1, 'x')}, RemoteImageImport::kDownloadMessage},
        // Cut off as the body passes the limit.
        {"unannounced-too-large",
         {.body = std::string(kLimit + 1, 'x'), .headers = unannounced},
         ImageImport::kTooLargeMessage},
        // Exactly the limit passes both checks and is judged as an image.
        {"at-the-limit", {.body = std::string(kLimit, 'x')}, ImageImport::kUnreadableMessage},
        {"words.png", {.contentType = "image/png", .body = "plain words"}, ImageImport::kUnreadableMessage},
        {"empty", {.body = ""}, ImageImport::kTooLargeMessage},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        server.route("/" + item.name, item.reply);
        auto image = importFrom(server.baseURL() + "/" + item.name);
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error().message, item.message);
    }
}

TEST_F(RemoteImageImportTest, OnlyHttpAndHttpsAsWrittenAreFetched) {
    server.route("/logo.png", {.contentType = "image/png", .body = encodedImage(4, 4)});
    // Cutting "http" off the base address leaves "://" with host, port and path. The "ftp" and
    // "HTTP" variants therefore point at the running server, where a wrongly sent request would be
    // recorded.
    std::string hostAndPath = server.baseURL().substr(std::string("http").size()) + "/logo.png";
    const std::vector<std::string> refused = {"file:///etc/hostname", "ftp" + hostAndPath,
                                              "HTTP" + hostAndPath,
                                              "data:image/png;base64,iVBORw0KGgo=", "/logo.png"};
    for (const auto& url : refused) {
        SCOPED_TRACE(url);
        // No loop runs during this call, so the server could not answer; the refusal has to come
        // before anything is fetched.
        auto image = RemoteImageImport::importRemoteImage(url);
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error().message, RemoteImageImport::kSchemeMessage);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RemoteImageImportTest, AServerThatDoesNotAnswerFailsWithinTheTimeout) {
    server.route("/slow.png", {.hang = true});
    // One second replaces the default timeout to keep the test short, as the server holds the
    // request without replying.
    EXPECT_FALSE(importFrom(server.baseURL() + "/slow.png", std::chrono::seconds(1)));
}

TEST_F(RemoteImageImportTest, ARefusedConnectionIsAFailure) {
    RefusingLoopbackPort port;
    // Nothing has to answer on this port, so the import can block the test thread directly.
    auto image =
        RemoteImageImport::importRemoteImage("http://127.0.0.1:" + std::to_string(port.port()) + "/a.png");
    EXPECT_FALSE(image);
}

} // namespace
} // namespace morvex::test
