#include "tests/workspace/client/WorkspaceStandIn.h"

#include "tests/support/LoopbackHttpServer.h"

#include <libsoup/soup.h>
#include <stdexcept>
#include <strings.h>

namespace morvex::test {

struct WorkspaceStandIn::State {
    SoupServer* server = nullptr;
    std::string origin;
    Handler handler;
    std::vector<Request> requests;
    std::vector<std::pair<std::string, SoupServerMessage*>> held;
};

namespace {

void respond(SoupServerMessage* message, const WorkspaceStandIn::Reply& reply) {
    soup_server_message_set_status(message, static_cast<guint>(reply.status), nullptr);
    soup_server_message_set_response(message, reply.contentType.c_str(), SOUP_MEMORY_COPY, reply.body.data(),
                                     reply.body.size());
}

void serveStandIn(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    auto* state = static_cast<WorkspaceStandIn::State*>(data);
    WorkspaceStandIn::Request request{LoopbackHttpServer::readRequest(message, path)};
    state->requests.push_back(request);

    auto reply =
        state->handler ? state->handler(request) : WorkspaceStandIn::Reply{404, R"({"error":"none"})"};
    if (reply.held) {
        soup_server_message_pause(message);
        g_object_ref(message);
        state->held.emplace_back(request.path, message);
        return;
    }
    respond(message, reply);
}

} // namespace

std::optional<std::string> WorkspaceStandIn::Request::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return std::nullopt;
}

WorkspaceStandIn::WorkspaceStandIn(Handler handler) : m_state(std::make_unique<State>()) {
    m_state->handler = std::move(handler);
    m_state->server = soup_server_new(nullptr, nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(m_state->server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("The stand-in could not listen: " + message);
    }
    GSList* uris = soup_server_get_uris(m_state->server);
    int port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    m_state->origin = "http://127.0.0.1:" + std::to_string(port);
    soup_server_add_handler(m_state->server, nullptr, serveStandIn, m_state.get(), nullptr);
}

WorkspaceStandIn::~WorkspaceStandIn() {
    for (auto& [path, message] : m_state->held)
        g_object_unref(message);
    soup_server_disconnect(m_state->server);
    g_object_unref(m_state->server);
}

void WorkspaceStandIn::setHandler(Handler handler) {
    m_state->handler = std::move(handler);
}

std::string WorkspaceStandIn::origin() const {
    return m_state->origin;
}

const std::vector<WorkspaceStandIn::Request>& WorkspaceStandIn::requests() const {
    return m_state->requests;
}

std::vector<std::string> WorkspaceStandIn::lines() const {
    std::vector<std::string> lines;
    for (const auto& request : m_state->requests)
        lines.push_back(request.method + " " + request.path);
    return lines;
}

void WorkspaceStandIn::clearRequests() {
    m_state->requests.clear();
}

std::vector<std::string> WorkspaceStandIn::heldPaths() const {
    std::vector<std::string> paths;
    for (const auto& [path, message] : m_state->held)
        paths.push_back(path);
    return paths;
}

void WorkspaceStandIn::releaseHeld(const std::string& path, Reply reply) {
    for (auto it = m_state->held.begin(); it != m_state->held.end(); ++it) {
        if (it->first != path) continue;
        SoupServerMessage* message = it->second;
        m_state->held.erase(it);
        respond(message, reply);
        soup_server_message_unpause(message);
        g_object_unref(message);
        return;
    }
    throw std::logic_error("No request of that path is held: " + path);
}

} // namespace morvex::test
