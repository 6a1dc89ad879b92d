#pragma once

#include "mcp/AsciiText.h"
#include "mcp/CoreCanvasTools.h"
#include "tests/mcp/McpTestSupport.h"
#include "tests/store/StoreFixture.h"

#include <gtest/gtest.h>
#include <string>

namespace morvex::test {

// The endpoint with the canvas tools installed and one open, active tab;
// calls go in as HTTP requests without a session, so they act on that tab.
class CanvasToolsTest : public testing::Test {
  protected:
    CanvasToolsTest() : document(endpoint.host.open(endpoint.queue, "Board")), model(document->model()) {
        registerCoreCanvasTools(endpoint.server);
    }

    // The text of a successful call; a tool error fails the test.
    std::string text(const std::string& tool, nlohmann::json arguments = nlohmann::json::object()) {
        auto result = endpoint.call(tool, std::move(arguments));
        EXPECT_FALSE(result.value("isError", false)) << tool << ": " << result.dump();
        if (!result.contains("content") || result["content"].empty()) return {};
        return result["content"][0].value("text", "");
    }
    // The parsed JSON text of a successful call.
    nlohmann::json answer(const std::string& tool, nlohmann::json arguments = nlohmann::json::object()) {
        auto body = text(tool, std::move(arguments));
        return nlohmann::json::parse(body, nullptr, false);
    }
    // The message of a failed call.
    std::string failure(const std::string& tool, nlohmann::json arguments = nlohmann::json::object()) {
        return endpoint.callError(tool, std::move(arguments)).value("message", "");
    }

    Uuid add(CanvasNode item) {
        auto id = model.add(std::move(item), false);
        EXPECT_TRUE(id.has_value());
        return id.value_or(Uuid());
    }
    std::optional<CanvasNode> item(const Uuid& id) const {
        for (const auto& node : model.items())
            if (node.id == id) return node;
        return std::nullopt;
    }

    EndpointFixture endpoint;
    std::shared_ptr<TestDocument> document;
    CanvasModel& model;
};

} // namespace morvex::test
