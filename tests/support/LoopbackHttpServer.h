#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef struct _SoupServerMessage SoupServerMessage;

namespace morvex::test {

// A stand-in HTTP server on 127.0.0.1 at a port of the system's choosing,
// served by the thread's GLib main context: it answers only while the test
// runs that context (see runMainContextUntil).
class LoopbackHttpServer {
  public:
    struct Reply {
        int status = 200;
        std::string contentType = "application/json";
        std::string body = {};
        std::vector<std::pair<std::string, std::string>> headers = {};
        // Never answers, for time-limit tests.
        bool hang = false;
    };

    struct Request {
        std::string method;
        std::string path;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
    };

    // What a client sent: method, path, headers in order, and body.
    static Request readRequest(SoupServerMessage* message, const char* path);

    // Listens on `port`, or on one the system chooses when it is 0 (a server
    // started again where an earlier one stopped).
    explicit LoopbackHttpServer(std::uint16_t port = 0);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // Paths without a route answer 404.
    void route(const std::string& path, Reply reply);
    std::uint16_t port() const;
    // "http://127.0.0.1:<port>", without a trailing "/".
    std::string baseURL() const;
    const std::vector<Request>& requests() const;
    // The value of the first request header of that name, "" when absent.
    static std::string headerOf(const Request& request, const std::string& name);

    struct State;

  private:
    std::unique_ptr<State> m_state;
};

// A loopback port bound by this object but not listening, so a connection to
// it is refused and no other program can take the port meanwhile.
class RefusingLoopbackPort {
  public:
    RefusingLoopbackPort();
    ~RefusingLoopbackPort();
    RefusingLoopbackPort(const RefusingLoopbackPort&) = delete;
    RefusingLoopbackPort& operator=(const RefusingLoopbackPort&) = delete;

    std::uint16_t port() const { return m_port; }

  private:
    int m_socket = -1;
    std::uint16_t m_port = 0;
};

// Runs the thread's main context until `done` holds. Gives up, returning
// false, if 30 seconds pass first, so a fault fails the test instead of
// hanging it.
bool runMainContextUntil(const std::function<bool()>& done);

} // namespace morvex::test
