#pragma once

#include "document/CanvasModel.h"
#include "mcp/tools/FrameNodeTools.h"
#include "mcp/tools/HtmlFrameTools.h"
#include "tests/mcp/McpTestSupport.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace morvex::test {

// The endpoint with the HTML frame and frame node tools over one open tab,
// whose frame pages are a stand-in: it records each request and answers what
// `pageAnswer` says (by default an edit result). canvas_get_screenshot is a
// stand-in too, answering a tiny picture. Calls may finish on a later turn
// (image imports run on a worker), so each runs the main loop until answered.
class FrameToolsTest : public testing::Test {
  protected:
    struct PageRequest {
        Uuid itemID;
        nlohmann::json request;
    };

    FrameToolsTest() : document(endpoint.host.open(endpoint.queue, "Board")), model(document->model()) {
        auto& tools = endpoint.server.tools();
        registerHtmlFrameTools(tools, [this](McpDocument&, const Uuid& itemID, const nlohmann::json& request,
                                             std::function<void(Result<std::string>)> done) {
            pageRequests.push_back({itemID, request});
            done(pageAnswer(request));
        });
        registerFrameNodeTools(tools);
        tools.add("canvas_get_screenshot", [this](McpToolCall call, McpToolCompletion done) {
            screenshotArguments.push_back(call.arguments);
            if (duringScreenshot) duringScreenshot();
            done(screenshotAnswer);
        });
    }

    // The "tools/call" result, once the call has answered.
    nlohmann::json call(const std::string& tool, nlohmann::json arguments = nlohmann::json::object()) {
        nlohmann::json message{{"jsonrpc", "2.0"},
                               {"id", 7},
                               {"method", "tools/call"},
                               {"params", {{"name", tool}, {"arguments", std::move(arguments)}}}};
        std::optional<McpHttpResponse> answer;
        endpoint.server.processHttp(localRequest("POST", "/mcp", message.dump()),
                                    [&](McpHttpResponse response) { answer = std::move(response); });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!answer && std::chrono::steady_clock::now() < deadline) {
            if (endpoint.queue.runPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(answer.has_value()) << tool << " never answered";
        if (!answer) return {};
        return bodyOf(*answer).value("result", nlohmann::json());
    }
    // The parsed text of a successful call.
    nlohmann::json answer(const std::string& tool, nlohmann::json arguments = nlohmann::json::object()) {
        auto result = call(tool, std::move(arguments));
        EXPECT_FALSE(result.value("isError", false)) << tool << ": " << result.dump();
        auto text = result["content"][0].value("text", "");
        auto parsed = nlohmann::json::parse(text, nullptr, false);
        return parsed.is_discarded() ? nlohmann::json(text) : parsed;
    }
    // The message of a failed call.
    std::string failure(const std::string& tool, nlohmann::json arguments = nlohmann::json::object()) {
        auto result = call(tool, std::move(arguments));
        EXPECT_TRUE(result.value("isError", false)) << tool << ": " << result.dump();
        return result.value("structuredContent", nlohmann::json::object()).value("message", "");
    }

    std::optional<CanvasNode> item(const Uuid& id) const {
        for (const auto& node : model.items())
            if (node.id == id) return node;
        return std::nullopt;
    }

    EndpointFixture endpoint;
    std::shared_ptr<TestDocument> document;
    CanvasModel& model;
    std::vector<PageRequest> pageRequests;
    std::function<Result<std::string>(const nlohmann::json&)> pageAnswer = [](const nlohmann::json& request) {
        if (request.value("operation", "") == "outline")
            return Result<std::string>(
                R"({"nodes":[{"nodeId":"root"}],"total":1,"offset":0,"nextOffset":null,)"
                R"("includeHidden":false})");
        return Result<std::string>(R"({"updated":true,"createdCount":0,"removedCount":0})");
    };
    std::vector<nlohmann::json> screenshotArguments;
    std::function<void()> duringScreenshot;
    McpResult<std::string> screenshotAnswer =
        std::string(R"({"itemId":"X","width":4,"height":3,"nodeId":null,"imageBase64":"iVBORw0K"})");
};

} // namespace morvex::test
