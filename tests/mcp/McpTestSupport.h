#pragma once

#include "document/CanvasModel.h"
#include "mcp/McpDocumentHost.h"
#include "mcp/McpHttpRequest.h"
#include "mcp/McpHttpResponse.h"
#include "mcp/McpServer.h"
#include "platform/ManualMainQueue.h"
#include "store/AppStore.h"
#include "storybook/WorkspaceService.h"
#include "tests/store/StoreTestDoubles.h"

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace morvex::test {

// An open tab: a real model and store over a canvas view that records what
// it is asked.
class TestDocument : public McpDocument {
  public:
    // `indexProbe` tells the tab's project service whether a Storybook
    // serves; without one, waiting for a server fails at once.
    TestDocument(MainQueue& queue, const std::string& title,
                 std::shared_ptr<StoryIndexProbe> indexProbe = nullptr);

    CanvasModel& model() override { return m_model; }
    AppStore& store() override { return *m_store; }
    CanvasViewClient& canvasView() override { return view; }
    bool isPresented() const override { return presented; }
    bool isApplicationActive() const override { return applicationActive; }
    void fitAll() override { ++fitAllCount; }
    // The tab's road at once, without a worker.
    void openFile(const std::filesystem::path& file, std::function<void(Result<void>)> done) override;

    // Adds an HTML frame to the selected page and answers its id.
    Uuid addFrame(const std::string& title);
    Uuid addDesignPage(const std::string& title);

    bool presented = false;
    bool applicationActive = true;
    int fitAllCount = 0;
    RecordingCanvasView view;

  private:
    CanvasModel m_model;
    std::shared_ptr<WorkspaceService> m_workspaceService;
    std::shared_ptr<AppStore> m_store;
};

class TestDocumentHost : public McpDocumentHost {
  public:
    std::vector<std::shared_ptr<McpDocument>> openDocuments() override;
    std::shared_ptr<McpDocument> activeDocument() override { return active; }

    std::shared_ptr<TestDocument> open(MainQueue& queue, const std::string& title);
    void close(const std::shared_ptr<TestDocument>& document);

    // Given to the tabs opened from now on.
    std::shared_ptr<StoryIndexProbe> indexProbe;

    std::vector<std::shared_ptr<TestDocument>> documents;
    std::shared_ptr<TestDocument> active;
};

// A Storybook address where nothing serves yet, however often it is asked.
class SilentStorybook final : public StoryIndexProbe {
  public:
    explicit SilentStorybook(MainQueue& queue) : m_queue(queue) {}
    void fetchIndex(const std::string& storybookURL, std::function<void(Result<void>)> done) override;

  private:
    MainQueue& m_queue;
};

// A request as a local client sends it.
McpHttpRequest localRequest(std::string method, std::string path, std::string body = {},
                            std::optional<std::string> sessionID = std::nullopt);

// A server whose tools answer at once, driven without sockets.
class EndpointFixture {
  public:
    EndpointFixture();

    // The answer, which must come before the call returns or once the queue
    // has taken in what the tool's workers sent back.
    McpHttpResponse send(const McpHttpRequest& request);
    McpHttpResponse post(const nlohmann::json& message, std::optional<std::string> sessionID = std::nullopt);
    // Opens a session while `document` is the active tab and answers its id.
    std::string initialize(const std::shared_ptr<TestDocument>& document);
    // The "result" of a "tools/call".
    nlohmann::json call(const std::string& tool, nlohmann::json arguments = nlohmann::json::object(),
                        std::optional<std::string> sessionID = std::nullopt);
    // The tool error of a failed call; fails the test when the call succeeded.
    nlohmann::json callError(const std::string& tool, nlohmann::json arguments = nlohmann::json::object(),
                             std::optional<std::string> sessionID = std::nullopt);

    ManualMainQueue queue;
    TestDocumentHost host;
    McpServer server;
};

nlohmann::json bodyOf(const McpHttpResponse& response);
// A path in the test's temporary home.
std::filesystem::path temporaryFile(const std::string& name);

} // namespace morvex::test
