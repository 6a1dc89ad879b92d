/*
 * Lets a test talk to an McpServer in process: a JSON message becomes a local HTTP request, goes
 * through processHttp, and the answer is unpacked into JSON again. callError builds on call, call
 * and initialize on post, and post on send, which pumps the queue if the answer did not come at
 * once. The tabs the server sees are TestDocuments held by TestDocumentHost, and initialize swaps
 * the active one for the length of the handshake.
 */
#include "tests/mcp/McpTestSupport.h"

#include "document/RecentDocuments.h"
#include "storybook/WorkspaceError.h"
#include "tests/support/QueuePump.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace morvex::test {

// Members are built in the order the class declares them, so view, m_model and m_workspaceService
// exist before the store is created from them.
TestDocument::TestDocument(MainQueue& queue, const std::string& title,
                           std::shared_ptr<StoryIndexProbe> indexProbe)
    : m_model(queue),
      m_workspaceService(WorkspaceService::create({.queue = queue, .indexProbe = std::move(indexProbe)})),
      m_store(AppStore::create(AppStoreServices{
          .model = m_model,
          .canvasView = view,
          .queue = queue,
          .workspaceService = m_workspaceService,
          .agentConversation = nullptr,
          .makeWorkspaceDocuments = {},
      })) {
    m_model.replace(title);
}

// Calls `done` exactly once and before returning, on failure as well; fitting, noting the file and
// readying the Storybook happen after a successful open alone.
void TestDocument::openFile(const std::filesystem::path& file, std::function<void(Result<void>)> done) {
    auto opened = m_model.open(file);
    if (opened) {
        fitAll();
        RecentDocuments::shared().note(file);
        m_store->ensureStorybookReady();
    }
    done(std::move(opened));
}

Uuid TestDocument::addFrame(const std::string& title) {
    auto node = CanvasNode::make(title, 80, 80, 400, 300, HTMLArtboardContent{"<p>Hello</p>"});
    return *m_model.add(std::move(node), false);
}

// Placed at x 600 so that it clears a frame from addFrame, which spans x 80 to 480 in the same
// row.
Uuid TestDocument::addDesignPage(const std::string& title) {
    LiveDesignPageContent page;
    page.slug = "page";
    page.storyTitle = "Morvex/Design pages";
    page.baseURL = "http://127.0.0.1:6006";
    page.source = "export function Page() { return null; }";
    auto node = CanvasNode::make(title, 600, 80, 400, 300, page);
    return *m_model.add(std::move(node), false);
}

// Posts the failure instead of calling `done` directly, so the asker gets its answer from the
// queue, after fetchIndex has returned.
void SilentStorybook::fetchIndex(const std::string&, std::function<void(Result<void>)> done) {
    m_queue.post([done = std::move(done)] { done(std::unexpected(WorkspaceError::storybookUnavailable())); });
}

std::vector<std::shared_ptr<McpDocument>> TestDocumentHost::openDocuments() {
    return {documents.begin(), documents.end()};
}

std::shared_ptr<TestDocument> TestDocumentHost::open(MainQueue& queue, const std::string& title) {
    auto document = std::make_shared<TestDocument>(queue, title, indexProbe);
    documents.push_back(document);
    active = document;
    return document;
}

// Closing a background tab leaves `active` alone; closing the active one hands over to the tab
// opened last. With A, B and C open and C active, closing C activates B, while closing A changes
// nothing.
void TestDocumentHost::close(const std::shared_ptr<TestDocument>& document) {
    std::erase(documents, document);
    if (active == document) active = documents.empty() ? nullptr : documents.back();
}

McpHttpRequest localRequest(std::string method, std::string path, std::string body,
                            std::optional<std::string> sessionID) {
    McpHttpRequest request;
    request.method = std::move(method);
    request.path = std::move(path);
    request.body = std::move(body);
    request.sessionID = std::move(sessionID);
    request.host = "127.0.0.1:7357";
    // Tests the field, not the parameter, because `method` was moved from above.
    if (request.method == "POST") request.contentType = "application/json";
    return request;
}

EndpointFixture::EndpointFixture() : server(queue, host, McpServerOptions{.port = 0}) {}

McpHttpResponse EndpointFixture::send(const McpHttpRequest& request) {
    std::optional<McpHttpResponse> answer;
    server.processHttp(request, [&](McpHttpResponse response) { answer = std::move(response); });
    // A tool that hands its work to a worker answers once the worker's outcome is back.
    if (!answer) pumpUntil(queue, [&] { return answer.has_value(); });
    EXPECT_TRUE(answer.has_value()) << "no answer to " << request.method << " " << request.path;
    // The expectation has already failed the test by now; the fallback lets the caller carry on
    // with a response instead of reading an empty optional.
    return answer.value_or(McpHttpResponse{0});
}

McpHttpResponse EndpointFixture::post(const nlohmann::json& message, std::optional<std::string> sessionID) {
    return send(localRequest("POST", "/mcp", message.dump(), std::move(sessionID)));
}

// The previously active tab is put back once the handshake is answered, so opening a session
// leaves the host as it was. Without a session id in the response the result is an empty string.
std::string EndpointFixture::initialize(const std::shared_ptr<TestDocument>& document) {
    auto previous = host.active;
    host.active = document;
    auto response =
        post({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", nlohmann::json::object()}});
    host.active = previous;
    EXPECT_EQ(response.status, 200);
    return response.sessionID.value_or("");
}

// An answer that has no "result" yields null.
nlohmann::json EndpointFixture::call(const std::string& tool, nlohmann::json arguments,
                                     std::optional<std::string> sessionID) {
    auto response = post({{"jsonrpc", "2.0"},
                          {"id", 7},
                          {"method", "tools/call"},
                          {"params", {{"name", tool}, {"arguments", std::move(arguments)}}}},
                         std::move(sessionID));
    EXPECT_EQ(response.status, 200);
    return bodyOf(response).value("result", nlohmann::json());
}

// A failing tool still answers with status 200; the failure shows in isError, and its payload is
// in structuredContent.
nlohmann::json EndpointFixture::callError(const std::string& tool, nlohmann::json arguments,
                                          std::optional<std::string> sessionID) {
    auto result = call(tool, std::move(arguments), std::move(sessionID));
    EXPECT_EQ(result.value("isError", false), true) << result.dump();
    return result.value("structuredContent", nlohmann::json::object());
}

std::filesystem::path temporaryFile(const std::string& name) {
    return std::filesystem::path(std::getenv("HOME")) / name;
}

nlohmann::json bodyOf(const McpHttpResponse& response) {
    // A written body takes precedence. Parsing with exceptions turned off gives a discarded value
    // for malformed text instead of throwing.
    if (response.writtenBody) return nlohmann::json::parse(*response.writtenBody, nullptr, false);
    return response.body ? nlohmann::json(*response.body) : nlohmann::json();
}

} // namespace morvex::test
