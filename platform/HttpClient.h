#pragma once

#include "platform/Error.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvex {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url = {};
    HttpHeaders headers = {};
    // Sent only when not empty, with `contentType`.
    std::string body = {};
    std::string contentType = {};
    // The whole exchange, from sending to the last byte of the answer.
    std::chrono::milliseconds timeout{60'000};
    // The longest answer body taken. A longer one fails with kHttpTooLarge as
    // soon as its announced length or the bytes read so far pass it; nothing
    // beyond that is read. None: no limit of the request's own.
    std::optional<std::uint64_t> maxBodyBytes = {};
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers = {};
    std::string body = {};

    // The first header of that name, compared without regard to ASCII case.
    std::optional<std::string> header(std::string_view name) const;
};

// Codes of the transport errors a completion may carry.
inline constexpr std::string_view kHttpInvalidURL = "http.invalidURL";
inline constexpr std::string_view kHttpTimedOut = "http.timedOut";
inline constexpr std::string_view kHttpCancelled = "http.cancelled";
inline constexpr std::string_view kHttpConnectionRefused = "http.connectionRefused";
inline constexpr std::string_view kHttpTransport = "http.transport";
// The answer's body was longer than the request's `maxBodyBytes`.
inline constexpr std::string_view kHttpTooLarge = "http.tooLarge";

// Whether `url` is an absolute http or https URL with a host, the only kind
// a request can be sent to.
bool isHttpURL(std::string_view url);

struct HttpClientOptions {
    // Longest wait for the next bytes while connecting, sending or receiving.
    std::chrono::seconds ioTimeout{60};
    // When set, no request runs longer, whatever its own timeout says.
    std::optional<std::chrono::milliseconds> resourceTimeout;
};

// HTTP requests over libsoup, with no cookie store and no local cache, so
// every answer comes from the server. Made, used and destroyed on the thread
// whose GLib main context runs the loop: completions run there, on a later
// turn of the loop, never inside `send`. Any answer with a status, whatever
// the status, is a response; only failing to get one is an error.
class HttpClient {
  public:
    using Completion = std::function<void(Result<HttpResponse>)>;

    explicit HttpClient(HttpClientOptions options = {});
    // Cancels every request still in flight; their completions never run.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void send(HttpRequest request, Completion completion);

    struct Pending;

  private:
    void finish(Pending* pending, Result<HttpResponse> result);

    struct Session;
    std::unique_ptr<Session> m_session;
    HttpClientOptions m_options;
    std::vector<Pending*> m_pending;
};

} // namespace morvex
