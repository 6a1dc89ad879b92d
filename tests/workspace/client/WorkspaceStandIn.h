#pragma once

#include "tests/support/LoopbackHttpServer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvex::test {

// A workspace server stand-in on 127.0.0.1, served by the thread's GLib main
// context. Each request is answered by `handler`; one it answers with `held`
// waits until the test releases it, so tests can see what is in flight.
class WorkspaceStandIn {
  public:
    struct Request : LoopbackHttpServer::Request {
        // The first header of that name (any case); none when absent.
        std::optional<std::string> header(const std::string& name) const;
    };

    struct Reply {
        int status = 200;
        std::string body = {};
        std::string contentType = "application/json";
        // Kept waiting until `releaseHeld`.
        bool held = false;
    };

    using Handler = std::function<Reply(const Request&)>;

    explicit WorkspaceStandIn(Handler handler = {});
    ~WorkspaceStandIn();
    WorkspaceStandIn(const WorkspaceStandIn&) = delete;
    WorkspaceStandIn& operator=(const WorkspaceStandIn&) = delete;

    void setHandler(Handler handler);
    // "http://127.0.0.1:<port>"
    std::string origin() const;
    const std::vector<Request>& requests() const;
    // "METHOD /path" of each request, in order.
    std::vector<std::string> lines() const;
    void clearRequests();

    // Paths of the requests being held, oldest first.
    std::vector<std::string> heldPaths() const;
    // Answers the held request of that path with `reply`.
    void releaseHeld(const std::string& path, Reply reply);

    struct State;

  private:
    std::unique_ptr<State> m_state;
};

} // namespace morvex::test
