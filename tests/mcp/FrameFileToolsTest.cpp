/*
 * Sends JSON-RPC calls for the image import and HTML export tools through the real endpoint and
 * checks both the answers and the files left on disk. A call is finished on a later turn, so
 * `call` pumps the endpoint's queue and the GLib loop until the response arrives; `answer` and
 * `failure` build on it and first check whether the tool reported an error. Files live under a
 * temporary home and linked web assets come from a loopback server, which lets the tests compare
 * exact bytes, names and messages.
 */
#include "document/FrameAssets.h"
#include "document/ImageImport.h"
#include "mcp/tools/HtmlExportTool.h"
#include "mcp/tools/ImageImportTool.h"
#include "platform/AtomicFile.h"
#include "platform/Base64.h"
#include "platform/Sha256.h"
#include "tests/mcp/McpTestSupport.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempHome.h"

#include <chrono>
#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The stream is a temporary, so the file is flushed and closed when the statement ends and a tool
// can read it straight away. A file that already exists is truncated first.
void write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// A file that can't be read gives a marker text rather than an empty string, so a comparison with
// expected bytes fails and shows why.
std::string contents(const fs::path& file) {
    return readFile(file).value_or("<unreadable>");
}

std::size_t storedAssetCount() {
    std::error_code error;
    // The overload with an error code doesn't throw when the storage folder doesn't exist; that
    // case counts as no assets. Each entry of the folder counts, so a leftover partial file would
    // also raise the number.
    auto entries = fs::directory_iterator(FrameAssetHandler::storage(), error);
    return error ? 0 : static_cast<std::size_t>(std::distance(entries, fs::directory_iterator()));
}

// The endpoint with the two file tools over one open tab; a call is answered
// on a later turn, once the worker is done, while this thread's loop serves
// the stand-in web server.
class FrameFileToolsTest : public testing::Test {
  protected:
    // The tools must be registered before the first call, and they share the endpoint's queue,
    // which `call` has to keep running for an answer to come back.
    FrameFileToolsTest() : document(endpoint.host.open(endpoint.queue, "Board")) {
        registerImageImportTool(endpoint.server.tools(), endpoint.queue);
        registerHtmlExportTool(endpoint.server.tools(), endpoint.queue);
    }

    // Returns the `result` member of the response body, or JSON null when the body has none. A
    // timeout is recorded as a test failure and gives null as well.
    nlohmann::json call(const std::string& tool, nlohmann::json arguments) {
        nlohmann::json message = {{"jsonrpc", "2.0"},
                                  {"id", 1},
                                  {"method", "tools/call"},
                                  {"params", {{"name", tool}, {"arguments", std::move(arguments)}}}};
        std::optional<McpHttpResponse> response;
        endpoint.server.processHttp(localRequest("POST", "/mcp", message.dump()),
                                    [&](McpHttpResponse answer) { response = std::move(answer); });
        // A steady clock isn't moved by changes to the system time. The limit turns an answer that
        // doesn't come into a failed test instead of a hanging one.
        auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!response && std::chrono::steady_clock::now() < deadline) {
            // Both loops have to turn here. The queue delivers the tools' work for this thread,
            // and the GLib context lets the loopback server reply; without the second, an export
            // with a web link would wait for a server that can't run. Passing FALSE keeps each
            // iteration from blocking, and the inner loop goes on until no source is ready.
            endpoint.queue.runPending();
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            // The short sleep keeps the wait from using a full core and is skipped once the
            // response is there.
            if (!response) std::this_thread::sleep_for(1ms);
        }
        if (!response) {
            ADD_FAILURE() << tool << " never answered";
            return {};
        }
        return bodyOf(*response).value("result", nlohmann::json());
    }
    // The payload is JSON held as text in the first content item. Parsing runs with exceptions
    // off, so text that is no JSON gives a discarded value for the caller's comparison to reject.
    nlohmann::json answer(const std::string& tool, nlohmann::json arguments) {
        auto result = call(tool, std::move(arguments));
        EXPECT_FALSE(result.value("isError", false)) << result.dump();
        return nlohmann::json::parse(result["content"][0].value("text", ""), nullptr, false);
    }
    // The message comes from `structuredContent`; without one the result is an empty string. The
    // check is non-fatal, so when a call succeeds by surprise the caller's comparison still runs
    // and shows what was expected.
    std::string failure(const std::string& tool, nlohmann::json arguments) {
        auto result = call(tool, std::move(arguments));
        EXPECT_TRUE(result.value("isError", false)) << result.dump();
        return result.value("structuredContent", nlohmann::json::object()).value("message", "");
    }

    // The HTML goes into the model as given, so a test decides exactly which links the export will
    // meet. The optional is dereferenced unchecked: the model has to accept the item.
    Uuid addFrame(const std::string& html) {
        return *document->model().add(CanvasNode::make("Card", 0, 0, 300, 200, HTMLArtboardContent{html}),
                                      false);
    }

    // Members are built from top to bottom and destroyed in reverse. `endpoint` must stay above
    // `document`, which is opened from it, and `home` stays first so that the temporary folder
    // outlasts everything that may use it.
    TempHome home;
    EndpointFixture endpoint;
    std::shared_ptr<TestDocument> document;
    LoopbackHttpServer server;
};

TEST_F(FrameFileToolsTest, ImportsPngAndJpegFilesIntoTheStoreOnceEach) {
    struct Case {
        const char* type;
        int width;
        int height;
        std::vector<std::string> extensions;
    };
    // A JPEG may be stored under either of its two usual extensions, so the test accepts both and
    // takes the actual one from the answer.
    const Case cases[] = {{"png", 40, 30, {"png"}}, {"jpeg", 64, 48, {"jpeg", "jpg"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto bytes = encodedImage(c.width, c.height, c.type);
        auto file = home.root() / (std::string("picture.") + c.type);
        write(file, bytes);

        auto imported = answer("canvas_import_image", {{"path", file.string()}});
        auto name = imported.value("assetName", "");
        auto extension = name.substr(name.find('.') + 1);
        // A SHA-256 digest is 64 hex digits, so the first 65 characters are the digest and the
        // dot. The name depends on the bytes alone, not on `picture.png`.
        EXPECT_EQ(name.substr(0, 65), sha256Hex(bytes) + ".");
        EXPECT_NE(std::ranges::find(c.extensions, extension), c.extensions.end()) << name;
        EXPECT_EQ(imported, (nlohmann::json{{"imageURL", "morvex-asset://stored/" + name},
                                            {"assetName", name},
                                            {"width", c.width},
                                            {"height", c.height},
                                            {"bytes", bytes.size()}}));
        EXPECT_EQ(contents(FrameAssetHandler::storage() / name), bytes);
        // The same bytes again: the same address, nothing stored twice.
        EXPECT_EQ(answer("canvas_import_image", {{"path", file.string()}}), imported);
    }
    // Four imports ran, but only two distinct contents were among them. A repeated import ends at
    // the same hash-based name, so it adds no file.
    EXPECT_EQ(storedAssetCount(), 2u);
    EXPECT_TRUE(document->model().items().empty()) << "importing leaves the canvas as it was";
}

TEST_F(FrameFileToolsTest, ImportRefusesWhatIsNoImageWithinTheLimits) {
    write(home.root() / "notes.png", "just some text");
    fs::create_directories(home.root() / "folder.png");
    write(home.root() / "huge.png", "");
    // Resizing extends the empty file to 60,000,000 bytes without writing them out. That is above
    // 50 MB whether a megabyte means 1,000,000 or 1,048,576 bytes. The content is no image either,
    // so the size message shows that the size is judged first.
    fs::resize_file(home.root() / "huge.png", 60'000'000);
    write(home.root() / "tiny.png", encodedImage(2, 2, "png"));
    const std::string unreadable(ImageImport::kUnreadableMessage);
    struct Case {
        nlohmann::json arguments;
        std::string message;
    };
    // A path that is empty or no string counts as missing. The last path holds a zero byte right
    // after the name of a real image: cut off there, as a C string would be, it would name
    // `tiny.png` and import. The message spells the byte out as \x00.
    const Case cases[] = {
        {nlohmann::json::object(), "Missing path"},
        {{{"path", ""}}, "Missing path"},
        {{{"path", 42}}, "Missing path"},
        {{{"path", (home.root() / "notes.png").string()}}, unreadable},
        {{{"path", (home.root() / "missing.png").string()}}, unreadable},
        {{{"path", (home.root() / "folder.png").string()}}, unreadable},
        {{{"path", (home.root() / "huge.png").string()}}, "Choose an image smaller than 50 MB."},
        {{{"path", (home.root() / "tiny.png").string() + std::string(1, '\0') + ".txt"}},
         "The path “" + (home.root() / "tiny.png").string() +
             "\\x00.txt” holds a control character; paths with control characters are refused."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        EXPECT_EQ(failure("canvas_import_image", c.arguments), c.message);
    }
    EXPECT_EQ(storedAssetCount(), 0u);
}

TEST_F(FrameFileToolsTest, ARelativeImportPathCountsFromTheWorkingFolder) {
    auto bytes = encodedImage(3, 5, "png");
    fs::create_directories(home.root() / "work");
    write(home.root() / "work/logo.png", bytes);
    // The working folder belongs to the whole process, so it is put back before the expectation.
    // The change has to last until `answer` returns, because the path may be resolved on any turn
    // before that.
    auto previous = fs::current_path();
    fs::current_path(home.root() / "work");
    auto imported = answer("canvas_import_image", {{"path", "logo.png"}});
    fs::current_path(previous);
    EXPECT_EQ(imported.value("assetName", ""), sha256Hex(bytes) + ".png");
}

TEST_F(FrameFileToolsTest, ExportWritesTheFrameWithEveryLinkedAssetEmbedded) {
    // The frame links one asset from each source: the app's own store, the connected repository
    // and the web.
    auto stored = *FrameAssetHandler::store("stored bytes", "png");
    fs::create_directories(home.root() / "repo/img");
    write(home.root() / "repo/img/logo.svg", "<svg/>");
    WorkspaceConnection connection;
    connection.repositoryName = "repo";
    connection.repositoryRoot = (home.root() / "repo").string();
    connection.storybookRelativePath = ".";
    document->model().connectWorkspace(connection);
    server.route("/photo.jpg", {.contentType = "image/jpeg", .body = "jpeg bytes"});
    auto id = addFrame("<img src=\"morvex-asset://stored/" + stored +
                       "\"><img src=\"morvex-asset://project/img/logo.svg\">" + "<img src=\"" +
                       server.baseURL() + "/photo.jpg#x\">");
    auto destination = home.root() / "card.html";
    // The destination already exists as a regular file, so the comparison below also shows that an
    // export replaces the old content in full.
    write(destination, "an older export");

    auto exported = answer("canvas_export_html", {{"itemId", id.toString()}, {"path", destination.string()}});
    auto html = contents(destination);
    // The media type follows the extension for stored and project files. The fragment isn't part
    // of the request, which is why the route is plain `/photo.jpg`; it is put back after the
    // embedded data as `#x`.
    EXPECT_EQ(html, "<img src=\"data:image/png;base64," + base64Encode("stored bytes") + "\">" +
                        "<img src=\"data:image/svg+xml;base64," + base64Encode("<svg/>") + "\">" +
                        "<img src=\"data:image/jpeg;base64," + base64Encode("jpeg bytes") + "#x\">");
    EXPECT_EQ(exported, (nlohmann::json{{"path", destination.string()}, {"bytes", html.size()}}));
    EXPECT_EQ(fs::file_size(destination), html.size());
}

TEST_F(FrameFileToolsTest, ExportNamesOnlyHtmlFramesOfTheCurrentPage) {
    auto story = *document->model().add(storyItem("Button"), false);
    auto destination = home.root() / "out.html";
    struct Case {
        nlohmann::json itemId;
        std::string message;
    };
    const Case cases[] = {
        {nullptr, "Missing itemId"},
        {"", "Missing itemId"},
        {"not-a-uuid", "Unknown HTML frame"},
        {Uuid::random().toString(), "Unknown HTML frame"},
        {story.toString(), "Unknown HTML frame"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.itemId.dump());
        nlohmann::json arguments = {{"path", destination.string()}};
        // A null `itemId` in the table stands for leaving the argument out, not for sending JSON
        // null.
        if (!c.itemId.is_null()) arguments["itemId"] = c.itemId;
        EXPECT_EQ(failure("canvas_export_html", arguments), c.message);
    }
    EXPECT_FALSE(fs::exists(destination));

    // Ids are taken in either letter case.
    auto frame = addFrame("<p>Hi</p>");
    std::string lower = frame.toString();
    // The lambda takes an unsigned char because `std::tolower` is undefined for negative values.
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // With nothing to embed, the file is the frame's HTML as it stands: 3 bytes for the opening
    // tag, 2 for the text and 4 for the closing tag make 9. The same destination was still absent
    // above, so this call creates it.
    EXPECT_EQ(answer("canvas_export_html", {{"itemId", lower}, {"path", destination.string()}})["bytes"], 9);
}

TEST_F(FrameFileToolsTest, AFailedExportLeavesTheDestinationAsItWas) {
    server.route("/photo.jpg", {.contentType = "image/jpeg", .body = "jpeg bytes"});
    // The server has no route for this address and answers 404, while the second frame's link can
    // be fetched. Failures of `fine` therefore come from the path, not from the assets.
    auto missing = addFrame("<img src=\"" + server.baseURL() + "/gone.png\">");
    auto fine = addFrame("<img src=\"" + server.baseURL() + "/photo.jpg\">");
    auto existing = home.root() / "existing.html";
    write(existing, "kept");
    write(home.root() / "elsewhere.html", "not ours");
    fs::create_symlink(home.root() / "elsewhere.html", home.root() / "link.html");
    fs::create_directories(home.root() / "folder.html");

    EXPECT_EQ(failure("canvas_export_html", {{"itemId", missing.toString()}, {"path", existing.string()}}),
              "A linked asset couldn’t be downloaded (HTTP 404): " + server.baseURL() + "/gone.png");
    EXPECT_EQ(contents(existing), "kept");

    // The path is read once the assets are in: they were fetched, nothing was written.
    auto requestsBefore = server.requests().size();
    EXPECT_EQ(failure("canvas_export_html", {{"itemId", fine.toString()}}), "Missing path");
    // The frame holds a single link, so one more request means that its asset was fetched before
    // the missing path was noticed.
    EXPECT_EQ(server.requests().size(), requestsBefore + 1);

    // The link points at a regular file and is refused all the same. Following it would overwrite
    // `elsewhere.html`, and replacing it would destroy the link, so both are checked afterwards.
    auto refused = failure("canvas_export_html",
                           {{"itemId", fine.toString()}, {"path", (home.root() / "link.html").string()}});
    EXPECT_NE(refused.find("something other than a regular file"), std::string::npos) << refused;
    EXPECT_TRUE(fs::is_symlink(home.root() / "link.html"));
    EXPECT_EQ(contents(home.root() / "elsewhere.html"), "not ours");

    refused = failure("canvas_export_html",
                      {{"itemId", fine.toString()}, {"path", (home.root() / "folder.html").string()}});
    EXPECT_NE(refused.find("something other than a regular file"), std::string::npos) << refused;

    // Missing parent folders aren't created. The message names just the last part of the path and
    // the system's reason.
    auto unwritable = failure("canvas_export_html", {{"itemId", fine.toString()},
                                                     {"path", (home.root() / "no/such/out.html").string()}});
    EXPECT_EQ(unwritable,
              "Could not save “out.html”: No such file or directory. Nothing was written to disk.");
}

} // namespace
} // namespace morvex::test
