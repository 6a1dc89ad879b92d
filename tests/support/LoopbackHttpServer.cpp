/*
 * Answers HTTP requests from a table of prepared replies and keeps a record of what was asked. The
 * libsoup handler and the server object work on one shared State, reached in the handler through a
 * raw pointer, so it must outlive the listening server. Requests are handled while the main
 * context is iterated, which runMainContextUntil does under a time limit.
 */
#include "tests/support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace morvex::test {

struct LoopbackHttpServer::State {
    SoupServer* server = nullptr;
    std::uint16_t port = 0;
    std::map<std::string, Reply> routes;
    std::vector<Request> requests;
};

namespace {

void serve(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    auto* state = static_cast<LoopbackHttpServer::State*>(data);
    // Recorded before the route is looked up, so requests that end in a 404 or hang are listed
    // too.
    state->requests.push_back(LoopbackHttpServer::readRequest(message, path));

    auto found = state->routes.find(path);
    if (found == state->routes.end()) {
        soup_server_message_set_status(message, 404, nullptr);
        soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_COPY, "Not found", 9);
        return;
    }
    const auto& reply = found->second;
    if (reply.hang) {
        // Pausing holds the response back; nothing here resumes it, so the client waits until it
        // gives up or the server disconnects.
        soup_server_message_pause(message);
        return;
    }
    soup_server_message_set_status(message, static_cast<guint>(reply.status), nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    // Appending rather than replacing lets a reply send the same header name twice.
    for (const auto& [key, text] : reply.headers)
        soup_message_headers_append(headers, key.c_str(), text.c_str());
    // libsoup takes its own copy of the body, since route() may replace this reply while the
    // response is still being sent.
    soup_server_message_set_response(message, reply.contentType.c_str(), SOUP_MEMORY_COPY, reply.body.data(),
                                     reply.body.size());
}

} // namespace

LoopbackHttpServer::Request LoopbackHttpServer::readRequest(SoupServerMessage* message, const char* path) {
    Request request;
    request.method = soup_server_message_get_method(message);
    request.path = path;
    SoupMessageHeadersIter iterator;
    soup_message_headers_iter_init(&iterator, soup_server_message_get_request_headers(message));
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iterator, &name, &value))
        request.headers.emplace_back(name, value);
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    // The explicit length keeps a body that contains zero bytes whole.
    if (body && body->data) request.body.assign(body->data, static_cast<std::size_t>(body->length));
    return request;
}

LoopbackHttpServer::LoopbackHttpServer(std::uint16_t port) : m_state(std::make_unique<State>()) {
    m_state->server = soup_server_new(nullptr, nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(m_state->server, port, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("The loopback server could not listen: " + message);
    }
    // Asked for port 0, the system picks one, so the real number can only be read back after
    // listening has begun.
    GSList* uris = soup_server_get_uris(m_state->server);
    if (uris) m_state->port = static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    // A null path registers the handler for every path, which leaves the routing to `serve`.
    soup_server_add_handler(m_state->server, nullptr, serve, m_state.get(), nullptr);
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // Runs before m_state is destroyed, so the handler is cut off while its State still exists.
    soup_server_disconnect(m_state->server);
    g_object_unref(m_state->server);
}

void LoopbackHttpServer::route(const std::string& path, Reply reply) {
    m_state->routes[path] = std::move(reply);
}

std::uint16_t LoopbackHttpServer::port() const {
    return m_state->port;
}

std::string LoopbackHttpServer::baseURL() const {
    return "http://127.0.0.1:" + std::to_string(m_state->port);
}

// This is the live list: it grows as requests arrive, so a reference to an element may not survive
// further iteration of the context.
const std::vector<LoopbackHttpServer::Request>& LoopbackHttpServer::requests() const {
    return m_state->requests;
}

std::string LoopbackHttpServer::headerOf(const Request& request, const std::string& name) {
    for (const auto& [key, value] : request.headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return {};
}

RefusingLoopbackPort::RefusingLoopbackPort() {
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port asks the system for a free one; getsockname then tells which it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("No loopback port could be reserved.");
    m_port = ntohs(address.sin_port);
}

RefusingLoopbackPort::~RefusingLoopbackPort() {
    if (m_socket >= 0) ::close(m_socket);
}

bool runMainContextUntil(const std::function<bool()>& done) {
    bool gaveUp = false;
    // The timer also wakes the blocking iteration below, which could otherwise sleep forever when
    // no event comes.
    guint watchdog = g_timeout_add_seconds(
        30,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &gaveUp);
    // `done` is tested first, so a condition that already holds runs no iteration at all.
    while (!done() && !gaveUp)
        g_main_context_iteration(nullptr, TRUE);
    // A watchdog that fired has already removed itself, so its id is only removed here when it has
    // not.
    if (!gaveUp) g_source_remove(watchdog);
    return !gaveUp;
}

} // namespace morvex::test
