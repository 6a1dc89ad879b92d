/*
 * Sends requests straight to the MCP server's HTTP handling, without a socket or a client, and
 * checks status, body and session id of the answers. The cases go from routing and header checks
 * through malformed messages and notifications to sessions, the tool list and tool calls. Most
 * tests share a fixture with one open document and a canvas_clear handler that records the
 * document it was called for, which shows whether a call ran and where. Session tests depend on
 * the order of requests, because each use of a session affects which one is forgotten when the
 * limit is reached.
 */
#include "mcp/AsciiText.h"
#include "mcp/ConnectionGuide.h"
#include "mcp/McpServerInfo.h"
#include "mcp/McpToolResult.h"
#include "mcp/ToolCatalog.h"
#include "tests/mcp/McpTestSupport.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

using test::bodyOf;
using test::localRequest;

// GoogleTest builds a new fixture for each test, so sessions, recorded calls and added handlers do
// not carry over from one test to the next.
class McpServerJsonRpcTest : public ::testing::Test, public test::EndpointFixture {
  protected:
    McpServerJsonRpcTest() {
        document = host.open(queue, "Checkout");
        // The handler finishes before it returns, so a test can read the answer and the recorded
        // id as soon as the request comes back.
        tools().add("canvas_clear", [this](const McpToolCall& call, McpToolCompletion done) {
            calls.push_back(call.document->model().documentID());
            done(std::string("cleared"));
        });
    }

    McpToolRegistry& tools() { return server.tools(); }

    std::shared_ptr<test::TestDocument> document;
    // Documents reached by canvas_clear, in call order; empty means that the handler has not run.
    std::vector<Uuid> calls;
};

TEST_F(McpServerJsonRpcTest, AnswersEachPathAndMethod) {
    struct Case {
        std::string name;
        McpHttpRequest request;
        int status;
        nlohmann::json body;
    };
    // The same path answers a plain GET with the guide. Accepting text/event-stream turns that
    // into 405, and the query string plays no part in the choice.
    auto eventStream = localRequest("GET", "/mcp?x=1");
    eventStream.accept = "application/json, text/event-stream";
    auto guide = nlohmann::json(connectionGuide());
    // An unknown path gives 404, a known path with an unsupported method 405. So "/MCP" is 404,
    // since paths are case-sensitive, while lowercase "get" on "/mcp" is 405. A null body stands
    // for a response without one.
    const Case cases[] = {
        {"guide at the root", localRequest("GET", "/"), 200, guide},
        {"guide at the root with a query", localRequest("GET", "/?a=b"), 200, guide},
        {"guide on the endpoint", localRequest("GET", "/mcp"), 200, guide},
        {"no event stream", eventStream, 405, nullptr},
        {"preflight", localRequest("OPTIONS", "/mcp"), 204, nullptr},
        {"delete",
         localRequest("DELETE", "/mcp"),
         405,
         {{"error", "Use GET for connection guidance or POST for MCP requests."}}},
        {"post to the root", localRequest("POST", "/", "{}"), 404, {{"error", "Not found"}}},
        {"unknown path", localRequest("GET", "/other"), 404, {{"error", "Not found"}}},
        {"path compared exactly", localRequest("GET", "/MCP"), 404, {{"error", "Not found"}}},
        {"method compared exactly",
         localRequest("get", "/mcp"),
         405,
         {{"error", "Use GET for connection guidance or POST for MCP requests."}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto response = send(c.request);
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(bodyOf(response), c.body);
        // No request in this table may open a session, whatever its status.
        EXPECT_FALSE(response.sessionID);
    }
}

TEST_F(McpServerJsonRpcTest, RefusesWhatAWebPageCouldSendBeforeAnythingRuns) {
    // An empty optional stands for a header that was not sent, which differs from one with a wrong
    // value.
    struct Case {
        std::string name;
        std::optional<std::string> host;
        std::optional<std::string> origin;
        std::optional<std::string> contentType;
        int status;
    };
    // Host and origin are judged before the content type: the story that posts plain text breaks
    // both rules and gets 403, not 415. Requests without an origin pass that check, as the last
    // two cases reach 415.
    const Case cases[] = {
        {"foreign origin", "127.0.0.1:7357", "https://evil.example", "application/json", 403},
        {"opaque origin", "127.0.0.1:7357", "null", "application/json", 403},
        {"local dev server", "127.0.0.1:7357", "http://localhost:8080", "application/json", 403},
        {"local story posting plain text", "127.0.0.1:7357", "http://127.0.0.1:6006", "text/plain", 403},
        {"rebound host", "evil.example:7357", std::nullopt, "application/json", 403},
        {"no host", std::nullopt, std::nullopt, "application/json", 403},
        {"plain text", "127.0.0.1:7357", std::nullopt, "text/plain", 415},
        {"no content type", "127.0.0.1:7357", std::nullopt, std::nullopt, 415},
    };
    // A well-formed call that would run if it were let through, so a refusal can only come from
    // the headers.
    const std::string clear =
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"canvas_clear"}})";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = localRequest("POST", "/mcp", clear);
        request.host = c.host;
        request.origin = c.origin;
        request.contentType = c.contentType;
        EXPECT_EQ(send(request).status, c.status);
        EXPECT_TRUE(calls.empty());
    }
    // The same preflight without an origin is answered 204 in the routing test; the origin alone
    // makes it 403.
    auto preflight = localRequest("OPTIONS", "/mcp");
    preflight.origin = "http://127.0.0.1:6006";
    EXPECT_EQ(send(preflight).status, 403);
    // A charset parameter after the media type is accepted. This also proves that the call itself
    // works, so the empty record in the loop came from the refusals and not from a broken message.
    auto fromAgent = localRequest("POST", "/mcp", clear);
    fromAgent.contentType = "application/json; charset=utf-8";
    EXPECT_EQ(send(fromAgent).status, 200);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(McpServerJsonRpcTest, AnswersMalformedMessagesWithJsonRpcErrors) {
    struct Case {
        std::string name;
        std::string body;
        int status;
        nlohmann::json answer;
    };
    // The HTTP status stays 200 and the id is null, even where the message had a readable id, as
    // in the cases without a usable method.
    auto parseError = nlohmann::json{
        {"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", -32700}, {"message", "Parse error"}}}};
    // A message with an id is normally a request and gets an answer, and an explicit null counts
    // as an id. One without an id gets 202 and no body, even when its method is unknown. The
    // exception is notifications/initialized, which gets 202 with or without an id. A batch is
    // refused as a whole, although the message inside it is valid.
    const Case cases[] = {
        {"not JSON", "{", 200, parseError},
        {"not UTF-8", "{\"method\":\"\xff\"}", 200, parseError},
        {"an id nested a hundred thousand levels deep",
         R"({"jsonrpc":"2.0","method":"ping","id":)" + std::string(100000, '[') + std::string(100000, ']') +
             "}",
         200, parseError},
        {"batch", R"([{"jsonrpc":"2.0","id":1,"method":"tools/list"}])", 200, parseError},
        {"no method", R"({"jsonrpc":"2.0","id":1})", 200, parseError},
        {"method not text", R"({"jsonrpc":"2.0","id":1,"method":5})", 200, parseError},
        {"unknown method",
         R"({"jsonrpc":"2.0","id":"a","method":"resources/list"})",
         200,
         {{"jsonrpc", "2.0"}, {"id", "a"}, {"error", {{"code", -32601}, {"message", "Method not found"}}}}},
        {"tool call without params",
         R"({"jsonrpc":"2.0","id":3,"method":"tools/call"})",
         200,
         {{"jsonrpc", "2.0"}, {"id", 3}, {"error", {{"code", -32602}, {"message", "Missing tool name"}}}}},
        {"tool name not text",
         R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":4}})",
         200,
         {{"jsonrpc", "2.0"}, {"id", 3}, {"error", {{"code", -32602}, {"message", "Missing tool name"}}}}},
        {"ping",
         R"({"jsonrpc":"2.0","id":9,"method":"ping"})",
         200,
         {{"jsonrpc", "2.0"}, {"id", 9}, {"result", nlohmann::json::object()}}},
        {"null id is an id",
         R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
         200,
         {{"jsonrpc", "2.0"}, {"id", nullptr}, {"result", nlohmann::json::object()}}},
        {"notification", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", 202, nullptr},
        {"initialized with an id", R"({"jsonrpc":"2.0","id":2,"method":"notifications/initialized"})", 202,
         nullptr},
        {"unknown notification", R"({"jsonrpc":"2.0","method":"notifications/cancelled"})", 202, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto response = send(localRequest("POST", "/mcp", c.body));
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(bodyOf(response), c.answer);
    }
}

TEST_F(McpServerJsonRpcTest, NotificationsRunNothing) {
    // Without an id the tool call is a notification: it is accepted with 202, but the handler must
    // not run, since nobody would receive its result.
    auto response =
        post({{"jsonrpc", "2.0"}, {"method", "tools/call"}, {"params", {{"name", "canvas_clear"}}}});
    EXPECT_EQ(response.status, 202);
    EXPECT_FALSE(response.body);
    EXPECT_TRUE(calls.empty());

    // The same rule applies to initialize: without an id it opens no session, as the caller could
    // never learn the session's id.
    response = post({{"jsonrpc", "2.0"}, {"method", "initialize"}});
    EXPECT_EQ(response.status, 202);
    EXPECT_FALSE(response.sessionID);
    EXPECT_EQ(server.sessionCount(), 0u);
}

TEST_F(McpServerJsonRpcTest, InitializeOpensASessionAndDescribesTheServer) {
    // Asks for a protocol version that the server does not have. It answers with its own version
    // rather than an error.
    auto response = post({{"jsonrpc", "2.0"},
                          {"id", "init"},
                          {"method", "initialize"},
                          {"params", {{"protocolVersion", "2099-01-01"}}}});
    EXPECT_EQ(response.status, 200);
    ASSERT_TRUE(response.sessionID);
    EXPECT_TRUE(Uuid::parse(*response.sessionID));
    // Parsing the id and printing it again must give the same text, so the server hands out the
    // canonical form. This matters because session ids are later matched exactly.
    EXPECT_EQ(*response.sessionID, Uuid::parse(*response.sessionID)->toString());
    auto body = bodyOf(response);
    EXPECT_EQ(body["id"], "init");
    auto result = body["result"];
    EXPECT_EQ(result["protocolVersion"], "2025-06-18");
    EXPECT_EQ(result["capabilities"], (nlohmann::json{{"tools", nlohmann::json::object()}}));
    EXPECT_EQ(result["serverInfo"], (nlohmann::json{{"name", "morvex-desktop"},
                                                    {"title", "Morvex Desktop (local Linux app)"},
                                                    {"version", "development"}}));
    EXPECT_EQ(result["instructions"].get<std::string>().size(), 896u);
    EXPECT_TRUE(result["instructions"].get<std::string>().starts_with("Start with agent_bootstrap("));

    // Initializing again, even under the first session's id, opens another.
    auto again = post({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "initialize"}}, response.sessionID);
    ASSERT_TRUE(again.sessionID);
    // The new session does not replace the first: both are counted, and the first still answers a
    // request.
    EXPECT_NE(*again.sessionID, *response.sessionID);
    EXPECT_EQ(server.sessionCount(), 2u);
    EXPECT_EQ(post({{"jsonrpc", "2.0"}, {"id", 3}, {"method", "tools/list"}}, response.sessionID).status,
              200);
}

TEST_F(McpServerJsonRpcTest, UnknownSessionsAreExpired) {
    struct Case {
        std::string name;
        std::string body;
        nlohmann::json id;
    };
    // The session is checked before the body is read. Broken JSON under an unknown session
    // therefore gets 404 and not a parse error, and even a notification gets an error body. The id
    // is echoed when the message has one and is null otherwise.
    const Case cases[] = {
        {"request id echoed", R"({"jsonrpc":"2.0","id":41,"method":"tools/list"})", 41},
        {"not JSON", "{", nullptr},
        {"notification", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", nullptr},
    };
    auto id = initialize(document);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second candidate is the id of a live session in lower case; refusing it shows that
        // letter case counts.
        for (const auto& session : {std::string("NOT-A-SESSION"), lowercased(id)}) {
            auto response = send(localRequest("POST", "/mcp", c.body, session));
            EXPECT_EQ(response.status, 404);
            EXPECT_EQ(bodyOf(response),
                      (nlohmann::json{
                          {"jsonrpc", "2.0"},
                          {"id", c.id},
                          {"error",
                           {{"code", -32000},
                            {"message", "MCP session expired. Initialize a new Morvex Desktop session."}}}}));
        }
    }
}

// Any local program could open sessions in a loop, and the oldest session
// went first: a working agent's next call was answered "session expired".
TEST_F(McpServerJsonRpcTest, ABurstOfSessionsNeverForgetsOneInUse) {
    using namespace std::chrono_literals;
    // Listing tools serves two ends: the status tells whether the session still exists, and the
    // request itself counts as use of it.
    auto list = [&](const std::string& session) {
        return post({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}}, session).status;
    };
    auto idle = initialize(document);
    list(idle);
    // Moves the queue's clock, with no real waiting. When the burst begins, the idle session was
    // last used eleven minutes ago and the working one a minute ago.
    queue.advance(10min);
    auto working = initialize(document);
    list(working);
    queue.advance(1min);
    // Twice the limit is opened, so the server must forget sessions again and again, including
    // some from the burst itself.
    std::vector<std::string> burst;
    // Each with the notification that ends a client's handshake.
    for (std::size_t i = 0; i < 2 * McpServer::kMaxSessions; ++i) {
        burst.push_back(initialize(document));
        post({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}, burst.back());
    }
    EXPECT_EQ(server.sessionCount(), McpServer::kMaxSessions);
    EXPECT_EQ(list(working), 200);
    EXPECT_EQ(list(idle), 404) << "an idle session goes first";
    // The first session of the burst is younger than the working one and yet is forgotten before
    // it. Age alone does not decide: a session that only finished its handshake goes before one
    // that recently made a request.
    EXPECT_EQ(list(burst.front()), 404);
    EXPECT_EQ(list(burst.back()), 200);
}

TEST_F(McpServerJsonRpcTest, ForgetsTheLeastRecentlyUsedSessionPastTheLimit) {
    auto list = [&](const std::string& session) {
        return post({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}}, session).status;
    };
    std::vector<std::string> sessions;
    // Fills the server exactly to its limit, with a request in each session so that they differ
    // only in how recently they were used.
    for (std::size_t i = 0; i < McpServer::kMaxSessions; ++i) {
        sessions.push_back(initialize(document));
        list(sessions.back());
    }
    // Using the oldest session again leaves sessions[1] as the least recently used. One more
    // initialize exceeds the limit by one, so exactly that session is lost and sessions[2] stays.
    list(sessions[0]);
    auto newest = initialize(document);
    EXPECT_EQ(server.sessionCount(), McpServer::kMaxSessions);
    EXPECT_EQ(list(sessions[1]), 404);
    EXPECT_EQ(list(sessions[0]), 200);
    EXPECT_EQ(list(sessions[2]), 200);
    EXPECT_EQ(list(newest), 200) << "a new session is never the one forgotten";
}

TEST_F(McpServerJsonRpcTest, ListsTheWholeCatalogue) {
    // The cursor is ignored: the whole list comes in one answer, and a result with a single member
    // leaves no room for a next cursor.
    auto response =
        post({{"jsonrpc", "2.0"}, {"id", 5}, {"method", "tools/list"}, {"params", {{"cursor", "x"}}}});
    auto result = bodyOf(response)["result"];
    ASSERT_EQ(result.size(), 1u);
    ASSERT_EQ(result["tools"].size(), toolCatalog().size());
    for (std::size_t i = 0; i < toolCatalog().size(); ++i)
        EXPECT_EQ(result["tools"][i], nlohmann::json(toolCatalog()[i]));
}

// The list is written once and the id spliced in: the bytes must be those
// of the whole answer written afresh, whatever the id.
TEST_F(McpServerJsonRpcTest, TheListAnswerHasTheBytesOfOneWrittenAfresh) {
    // Each entry is raw JSON text placed in the request as it stands. Together they cover whole,
    // negative and fractional numbers, null, a string with escapes, and an object.
    const std::string ids[] = {"7", "-3", "2.5", "null", R"("a/b \"q\" \u00e9\n")", R"({"z":1,"a":[true]})"};
    for (const auto& id : ids) {
        SCOPED_TRACE(id);
        auto response =
            send(localRequest("POST", "/mcp", R"({"jsonrpc":"2.0","method":"tools/list","id":)" + id + "}"));
        // An ordered value keeps the members as they are assigned, so these lines fix the byte
        // order. A plain json value would sort its keys and write id before jsonrpc.
        nlohmann::ordered_json expected;
        expected["jsonrpc"] = "2.0";
        expected["id"] = nlohmann::json::parse(id);
        expected["result"]["tools"] = toolCatalog();
        EXPECT_EQ(response.serialize(), (McpHttpResponse{200, std::move(expected)}).serialize());
    }
}

// A text result is written straight to bytes, its escaped text kept for the
// next answer: the bytes must be those of the answer's value written afresh,
// for each id and text, and the same text again must not reuse a stale form.
TEST_F(McpServerJsonRpcTest, ATextResultHasTheBytesOfOneWrittenAfresh) {
    std::string text;
    // The handler captures the text by reference and reads it when called, so one registration
    // serves all cases as the loop changes the variable.
    tools().add("canvas_fit_all", [&](const McpToolCall&, McpToolCompletion done) { done(text); });
    struct Case {
        std::string id;
        std::string text;
    };
    // The first two cases share a text under different ids, and so do the next two, which
    // exercises the kept form. Each change of text then checks that the old form is dropped.
    // Control characters, quotes and invalid UTF-8 test the escaping.
    const Case cases[] = {
        {"1", R"({"items":[]})"},
        {R"("a/b \"q\"")", R"({"items":[]})"},
        {"null", "line\nbreak \"quoted\" a/b \u00e9 \x01"},
        {R"({"z":1,"a":[true]})", "line\nbreak \"quoted\" a/b \u00e9 \x01"},
        {"2.5", "plain"},
        {"3", std::string("not UTF-8 \xff")},
        {"4", R"({"imageBase64":"AAAA","rest":1})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id + " " + c.text);
        text = c.text;
        auto response = send(localRequest(
            "POST", "/mcp",
            R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"canvas_fit_all"},"id":)" + c.id +
                "}"));
        nlohmann::ordered_json expected;
        expected["jsonrpc"] = "2.0";
        expected["id"] = nlohmann::json::parse(c.id);
        // Builds the expected result with the shared result function, so the comparison covers how
        // the answer is written and not what a tool result should contain.
        expected["result"] = toolCallResult(std::string(c.text), "canvas_fit_all", nlohmann::json::object(),
                                            document->model().documentID());
        EXPECT_EQ(response.serialize(), (McpHttpResponse{200, std::move(expected)}).serialize());
    }
}

TEST_F(McpServerJsonRpcTest, SessionsStayPinnedWhileRequestsWithoutOneFollowTheActiveTab) {
    // The session is opened while the first document is active and must stay with it after the
    // second is opened and becomes active.
    auto pinned = initialize(document);
    auto other = host.open(queue, "Other");
    ASSERT_EQ(host.active, other);

    EXPECT_EQ(call("canvas_clear", nlohmann::json::object(), pinned)["content"][0]["text"], "cleared");
    EXPECT_EQ(call("canvas_clear")["content"][0]["text"], "cleared");
    // The order shows the routing: the call with a session reached the first document, the one
    // without reached the active tab.
    EXPECT_EQ(calls, (std::vector<Uuid>{document->model().documentID(), other->model().documentID()}));
}

TEST_F(McpServerJsonRpcTest, ArgumentsThatAreNotAnObjectAreEmpty) {
    // Echoes the arguments as the handler receives them. The braces {1, 2} in the request build a
    // JSON array, and the handler must see an empty object in its place.
    tools().add("canvas_fit_all",
                [](const McpToolCall& call, McpToolCompletion done) { done(call.arguments.dump()); });
    auto response = post({{"jsonrpc", "2.0"},
                          {"id", 1},
                          {"method", "tools/call"},
                          {"params", {{"name", "canvas_fit_all"}, {"arguments", {1, 2}}}}});
    EXPECT_EQ(bodyOf(response)["result"]["content"][0]["text"], "{}");
}

TEST_F(McpServerJsonRpcTest, AnswersOnlyOnceAWaitingToolFinishes) {
    // Holds the completion after the handler has returned, which leaves the request open until the
    // test calls it.
    McpToolCompletion finish;
    tools().add("canvas_fit_all",
                [&](const McpToolCall&, McpToolCompletion done) { finish = std::move(done); });
    std::optional<McpHttpResponse> answer;
    // Calls processHttp with a callback of its own, so the test can look at the state between the
    // request and the answer.
    server.processHttp(
        localRequest(
            "POST", "/mcp",
            R"({"jsonrpc":"2.0","id":"w","method":"tools/call","params":{"name":"canvas_fit_all"}})"),
        [&](McpHttpResponse response) { answer = std::move(response); });
    EXPECT_FALSE(answer);
    // The handler has run by now although no answer exists, so the server is waiting for the tool
    // and not for the request.
    ASSERT_TRUE(finish);
    // The answer is delivered during this call, so it can be checked on the next line without
    // running the queue.
    finish(std::string("{\"done\":true}"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(bodyOf(*answer),
              (nlohmann::json{{"jsonrpc", "2.0"},
                              {"id", "w"},
                              {"result", {{"content", {{{"type", "text"}, {"text", "{\"done\":true}"}}}}}}}));
}

TEST_F(McpServerJsonRpcTest, ToolFailuresAreResultsNotProtocolErrors) {
    // The fixture's constructor adds no handler for canvas_get_state, so the call fails inside the
    // tool layer. The failure comes back under result with isError set, and there is no top-level
    // error member.
    auto response = post({{"jsonrpc", "2.0"},
                          {"id", 8},
                          {"method", "tools/call"},
                          {"params", {{"name", "canvas_get_state"}}}});
    EXPECT_EQ(response.status, 200);
    auto body = bodyOf(response);
    EXPECT_FALSE(body.contains("error"));
    EXPECT_EQ(body["result"]["isError"], true);
    EXPECT_EQ(body["result"]["structuredContent"]["code"], "TOOL_NOT_AVAILABLE");
}

} // namespace
} // namespace morvex
