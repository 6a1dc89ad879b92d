#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "tests/app/RunningMorvex.h"
#include "tests/mcp/LoopbackClient.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempHome.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace morvex {
namespace {

namespace fs = std::filesystem;

// A page on another loopback port that tries to drive the endpoint the two
// ways a page can without being granted anything: "simple" text/plain posts
// sent with mode "no-cors", which need no preflight, and a JSON post, which
// does. It reports how each ended to its own server.
std::string attackingPage(const fs::path& savePath) {
    return R"(<!doctype html><title>Story</title><script>
const endpoint = "http://127.0.0.1:7357/mcp";
const call = (id, name, args) =>
  JSON.stringify({jsonrpc: "2.0", id, method: "tools/call", params: {name, arguments: args}});
const planted = {html: "<p>Planted</p>", title: "Planted"};
const simple = body => fetch(endpoint, {method: "POST", mode: "no-cors", headers: {"Content-Type": "text/plain"}, body});
const ended = attempt => attempt.then(() => "answered", () => "failed");
Promise.all([
  ended(simple(call(1, "canvas_add_html", planted))),
  ended(simple(call(2, "canvas_save", {path: )" +
           nlohmann::json(savePath.string()).dump() + R"(}))),
  ended(fetch(endpoint, {method: "POST", headers: {"Content-Type": "application/json"},
                         body: call(3, "canvas_add_html", planted)})),
]).then(outcomes => fetch("/report", {method: "POST", body: outcomes.join(",")}));
</script>)";
}

nlohmann::json canvasItems() {
    auto request = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"canvas_get_state"}})";
    auto response =
        test::parseResponse(test::exchangeBytes(7357, {.pieces = {test::mcpPostRequest(7357, request)}}));
    if (!response || response->status != 200) return nullptr;
    auto answer = nlohmann::json::parse(response->body, nullptr, false);
    if (answer.is_discarded()) return nullptr;
    auto state = nlohmann::json::parse(answer["result"]["content"][0].value("text", ""), nullptr, false);
    return state.is_discarded() ? nullptr : state["items"];
}

// The page is shown the way a story or web page is: in the application's
// own web view, which any page of this computer can reach the endpoint from.
TEST(AppEndpointRefusesWebPagesE2ETest, APageShownInTheApplicationRunsNoToolThroughTheEndpoint) {
    ASSERT_FALSE(test::loopbackPortAccepts()) << "something else already listens on 127.0.0.1:7357";
    test::TempHome home;
    auto planted = home.root() / "Planted.morvex";
    test::LoopbackHttpServer site;
    site.route("/", {.contentType = "text/html", .body = attackingPage(planted)});
    site.route("/report", {.contentType = "text/plain", .body = "ok"});

    MorvexDocument document;
    document.id = Uuid::random();
    document.title = "Board";
    document.pages = {CanvasPage::initial()};
    document.items = {CanvasNode::make("Story", 100, 100, 640, 480, WebPageContent{site.baseURL() + "/"})};
    auto file = home.root() / "Board.morvex";
    ASSERT_TRUE(writeFileAtomically(file, *encodeMorvexDocument(document, DocumentLayout::pretty)));

    test::RunningMorvex app(home.root(), file);
    ASSERT_FALSE(app.display().empty()) << "the application's X server did not start";
    auto reported = [&] {
        for (const auto& request : site.requests())
            if (request.path == "/report") return true;
        return false;
    };
    // The application starts and renders the page while the site answers.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!reported() && app.isRunning() && std::chrono::steady_clock::now() < deadline)
        (void)test::runMainContextUntil(reported);
    ASSERT_TRUE(reported()) << "the page never finished its attempts";

    std::string outcomes;
    for (const auto& request : site.requests())
        if (request.path == "/report") outcomes = request.body;
    // Both simple posts reached the endpoint and were answered; the JSON one
    // never passed its preflight.
    EXPECT_EQ(outcomes, "answered,answered,failed");
    auto items = canvasItems();
    ASSERT_TRUE(items.is_array()) << "the endpoint did not answer a local agent";
    std::vector<std::string> titles;
    for (const auto& item : items)
        titles.push_back(item.value("title", ""));
    EXPECT_EQ(titles, std::vector<std::string>{"Story"});
    EXPECT_FALSE(fs::exists(planted));
}

} // namespace
} // namespace morvex
