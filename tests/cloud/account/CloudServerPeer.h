#pragma once

#include "platform/GLibMainQueue.h"
#include "platform/HttpClient.h"
#include "platform/ProcessRunner.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/SourceTree.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace morvex::test {

// The Node stand-in of the web origin and cloud service
// (tests/peers/cloud-server/server.mjs), started for one test and stopped
// with it. Its sign-in page answers with the callback address a browser
// would be sent to.
class CloudServerPeer {
  public:
    explicit CloudServerPeer(const std::filesystem::path& folder) {
        auto log = folder / "cloud-server.log";
        auto portFile = folder / "cloud-server.port";
        std::ofstream(log).flush();
        ProcessRequest request;
        request.executable = MORVEX_NODE_PROGRAM;
        request.arguments = {sourcePath("tests/peers/cloud-server/server.mjs").string(), "--port-file",
                             portFile.string()};
        auto launched = ProcessRunner::launch(std::move(request), log);
        EXPECT_TRUE(launched) << (launched ? "" : launched.error().message);
        if (launched) m_process = std::move(*launched);
        // The loop must wake up to look at the file.
        auto poll = m_queue.every(std::chrono::milliseconds(10), [] {});
        EXPECT_TRUE(runMainContextUntil([&] {
            std::ifstream in(portFile);
            in >> m_port;
            return m_port != 0 || !m_process || !m_process->isRunning();
        }));
        EXPECT_NE(m_port, 0) << "the stand-in did not start";
    }

    ~CloudServerPeer() {
        if (m_process) m_process->terminate();
    }

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    // Sends one request and waits for its answer.
    HttpResponse fetch(const std::string& url, const std::string& method = "GET",
                       const std::string& body = {}, HttpHeaders headers = {}) {
        HttpRequest request;
        request.headers = std::move(headers);
        request.method = method;
        request.url = url;
        request.body = body;
        request.contentType = body.empty() ? "" : "application/json";
        std::optional<Result<HttpResponse>> reply;
        m_http.send(std::move(request), [&](Result<HttpResponse> result) { reply = std::move(result); });
        EXPECT_TRUE(runMainContextUntil([&] { return reply.has_value(); }));
        EXPECT_TRUE(reply && *reply) << (reply && !*reply ? reply->error().message : "");
        return reply && *reply ? **reply : HttpResponse{};
    }

    nlohmann::json control(const std::string& what, const nlohmann::json& body = nlohmann::json::object()) {
        return nlohmann::json::parse(fetch(origin() + "/__control/" + what, "POST", body.dump()).body);
    }

  private:
    GLibMainQueue m_queue;
    HttpClient m_http;
    std::unique_ptr<LaunchedProcess> m_process;
    int m_port = 0;
};

} // namespace morvex::test
