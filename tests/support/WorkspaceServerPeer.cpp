#include "tests/support/WorkspaceServerPeer.h"

#include "tests/support/SourceTree.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cctype>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <glib.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace morvex::test {

namespace fs = std::filesystem;

namespace {

// Bytes go in as unsigned char because std::tolower does not accept negative values other than
// EOF.
std::string lowerCase(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Percent-encodes everything but the unreserved characters of a URL.
std::string queryValue(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            // High four bits first: '/' is 0x2F, so c >> 4 is 2 and c & 15 is 15, which gives
            // "%2F".
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

std::string nodeProgram() {
    // GLib returns a string the caller owns, or null when there is no such program; it is copied
    // and then freed with g_free.
    gchar* found = g_find_program_in_path("node");
    if (!found) return {};
    std::string path = found;
    g_free(found);
    return path;
}

// Reads one line from `fd`; empty when none comes within a minute, so a
// server that fails to start fails the test instead of hanging it.
std::string readLine(int fd) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        // Waits in slices of 100 ms so that the deadline is looked at again; a timeout and an
        // interrupted poll both just go round once more.
        if (::poll(&ready, 1, 100) <= 0) continue;
        char c = 0;
        // One byte at a time, so nothing after the line end is taken from the pipe. End of file,
        // as when the server exits early, leaves the loop and drops an unfinished line.
        if (::read(fd, &c, 1) != 1) break;
        if (c == '\n') return line;
        line += c;
    }
    return {};
}

Result<WorkspaceServerReply> parseReply(const std::string& raw) {
    auto headerEnd = raw.find("\r\n\r\n");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    if (headerEnd == std::string::npos || raw.rfind("HTTP/", 0) != 0)
        return fail("The workspace stand-in sent no HTTP reply.");
    WorkspaceServerReply reply;
    auto statusStart = raw.find(' ');
    // In "HTTP/1.0 200 OK" the first space is at index 8; atoi reads from index 9 and stops at the
    // next space, giving 200.
    reply.status = std::atoi(raw.c_str() + statusStart + 1);
    std::size_t lineStart = raw.find("\r\n") + 2;
    // The last header line ends at headerEnd itself, so the step of two past it ends the loop. A
    // reply without headers starts at headerEnd + 2 and skips the loop.
    while (lineStart < headerEnd) {
        auto lineEnd = raw.find("\r\n", lineStart);
        auto line = raw.substr(lineStart, lineEnd - lineStart);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            auto value = line.substr(colon + 1);
            // For a value that is empty or all spaces the search gives npos, and erase then clears
            // the whole of it.
            value.erase(0, value.find_first_not_of(' '));
            reply.headers.emplace_back(lowerCase(line.substr(0, colon)), value);
        }
        lineStart = lineEnd + 2;
    }
    reply.body = raw.substr(headerEnd + 4);
    return reply;
}

Result<nlohmann::json> jsonOf(const Result<WorkspaceServerReply>& reply) {
    if (!reply) return std::unexpected(reply.error());
    auto json = reply->json();
    // The status is judged before the body's form, so a refusal that carries no JSON still reports
    // its number.
    if (reply->status < 200 || reply->status > 299) {
        if (json.is_object() && json.contains("error") && json["error"].is_string())
            return fail(json["error"].get<std::string>());
        return fail("The workspace stand-in refused (" + std::to_string(reply->status) + ").");
    }
    if (json.is_discarded()) return fail("The workspace stand-in sent no JSON.");
    return json;
}

} // namespace

std::string WorkspaceServerReply::header(const std::string& name) const {
    // parseReply() stored the names in lower case, so only the wanted name needs lowering here.
    auto wanted = lowerCase(name);
    for (const auto& [key, value] : headers)
        if (key == wanted) return value;
    return {};
}

nlohmann::json WorkspaceServerReply::json() const {
    return nlohmann::json::parse(body, nullptr, false);
}

fs::path WorkspaceServerPeer::directory() {
    return sourcePath("tests/peers/workspace-server");
}

bool WorkspaceServerPeer::isInstalled() {
    return fs::exists(directory() / "node_modules/ws/package.json") &&
           fs::exists(directory() / "node_modules/yjs/package.json") && !nodeProgram().empty();
}

// A failed start does not throw: the early returns leave m_port at 0, which isRunning() reports as
// false.
WorkspaceServerPeer::WorkspaceServerPeer(WorkspaceServerOptions options) : m_options(std::move(options)) {
    auto node = nodeProgram();
    if (node.empty()) return;
    std::vector<std::string> arguments = {
        node,
        (directory() / "server.mjs").string(),
        "--exit-with-stdin",
        "--name",
        m_options.name,
        "--setup-secret",
        m_options.setupSecret,
        "--recovery-secret",
        m_options.recoverySecret,
        "--live-protocol",
        std::to_string(m_options.liveProtocol),
        "--invitation-status",
        m_options.invitationStatus ? (*m_options.invitationStatus ? "true" : "false") : "none",
        "--web-shares",
        m_options.webShares ? std::to_string(*m_options.webShares) : "none"};
    for (const auto& code : m_options.invitationCodes) {
        arguments.emplace_back("--invite");
        arguments.push_back(code);
    }
    if (!m_options.assets) arguments.emplace_back("--no-assets");

    int input[2], output[2];
    // Close-on-exec keeps the pipe ends themselves out of the child, while the copies made by dup2
    // below stay open in it. Otherwise the server would inherit the write end of its own input and
    // see no end of file when the test closes its end.
    if (::pipe2(input, O_CLOEXEC) != 0) return;
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    // These pointers lead into the strings of `arguments`, which must not change or go away before
    // the spawn.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns the error number itself; 0 means success.
    int spawned = ::posix_spawn(&pid, node.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent now gives up the child's two ends. With output[1] still open here, readLine()
    // would get no end of file from a server that died and would wait out its full minute.
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    if (spawned != 0) {
        ::close(input[1]);
        ::close(output[0]);
        return;
    }
    // Stored before the wait for the port, so that stop() can end and reap a child that never
    // reports one.
    m_pid = pid;
    // The server ends when this end closes, even if the test process dies.
    m_input = input[1];
    auto line = readLine(output[0]);
    ::close(output[0]);
    // An empty line or one that is no number gives 0. The range is checked before the cast, since
    // 65537 would wrap to port 1 in 16 bits.
    int port = std::atoi(line.c_str());
    if (port <= 0 || port > 65535) {
        stop();
        return;
    }
    m_port = static_cast<std::uint16_t>(port);
}

WorkspaceServerPeer::~WorkspaceServerPeer() {
    stop();
}

bool WorkspaceServerPeer::isRunning() const {
    if (m_pid <= 0 || m_port == 0) return false;
    // Zeroed first, because si_pid staying 0 is the sign that the child has not exited.
    siginfo_t info{};
    // WNOWAIT leaves an exited child unreaped, so that stop() can still collect it and its pid is
    // not reused meanwhile.
    if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    return info.si_pid == 0;
}

void WorkspaceServerPeer::stop() {
    // Closing the input asks for the exit that "--exit-with-stdin" names, and SIGTERM follows at
    // once. The -1 keeps a second call from closing a descriptor that may by then belong to
    // something else.
    if (m_input >= 0) {
        ::close(m_input);
        m_input = -1;
    }
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // 0 means the child still runs; its pid, once reaped, or -1 on an error ends the loop. After
    // ten seconds SIGKILL is sent and the wait becomes a blocking one.
    while (::waitpid(m_pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The pid is free for reuse once reaped, so a later stop() must not signal it.
    m_pid = -1;
    m_port = 0;
}

std::string WorkspaceServerPeer::origin() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::string WorkspaceServerPeer::joinLink(const std::string& code) const {
    return "morvex-workspace://join?server=" + queryValue(origin()) + "&invite=" + queryValue(code);
}

std::string WorkspaceServerPeer::webInvitationLink(const std::string& code) const {
    // Here the origin is the address itself and stays as it is; only the code is encoded.
    return origin() + "/#invite=" + queryValue(code);
}

std::string WorkspaceServerPeer::setupLink() const {
    return "morvex-workspace://setup?server=" + queryValue(origin()) +
           "&code=" + queryValue(m_options.setupSecret);
}

std::string WorkspaceServerPeer::recoverLink() const {
    return "morvex-workspace://recover?server=" + queryValue(origin()) +
           "&code=" + queryValue(m_options.recoverySecret);
}

Result<WorkspaceServerReply>
WorkspaceServerPeer::request(const std::string& method, const std::string& path,
                             const std::optional<nlohmann::json>& body, const std::string& token,
                             const std::vector<std::pair<std::string, std::string>>& headers) const {
    if (m_port == 0) return fail("The workspace stand-in is not running.");
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail("No socket for the workspace stand-in.");
    // The limit of 30 seconds holds for a single recv, not for the whole reply. When it runs out
    // with nothing received, parseReply() reports the failure.
    timeval limit{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return fail("The workspace stand-in does not answer.");
    }
    // HTTP/1.0: the reply is never chunked and ends when the server closes.
    std::string payload = body ? body->dump() : std::string();
    std::string message =
        method + " /" + path + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(m_port) + "\r\n";
    if (!token.empty()) message += "Authorization: Bearer " + token + "\r\n";
    if (body) message += "Content-Type: application/json\r\n";
    for (const auto& [name, value] : headers)
        message += name + ": " + value + "\r\n";
    // The length is sent without a body too, as 0; the blank line after it ends the headers.
    message += "Content-Length: " + std::to_string(payload.size()) + "\r\n\r\n" + payload;
    std::size_t sent = 0;
    while (sent < message.size()) {
        // send may take just part of the message, so the next round goes on from `sent`.
        // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE, which
        // by default would kill the test process.
        auto count = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) {
            ::close(fd);
            return fail("The workspace stand-in closed the connection.");
        }
        sent += static_cast<std::size_t>(count);
    }
    std::string raw;
    std::array<char, 65536> buffer{};
    ssize_t count = 0;
    while ((count = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0)
        raw.append(buffer.data(), static_cast<std::size_t>(count));
    ::close(fd);
    return parseReply(raw);
}

Result<nlohmann::json> WorkspaceServerPeer::join(const std::string& code, const std::string& name) const {
    // Sent without a token, since the session reply is what brings one.
    return jsonOf(request("POST", "join", nlohmann::json{{"invite", code}, {"name", name}}));
}

Result<nlohmann::json> WorkspaceServerPeer::setup(const std::string& name) const {
    return jsonOf(
        request("POST", "setup", nlohmann::json{{"secret", m_options.setupSecret}, {"name", name}}));
}

Result<void> WorkspaceServerPeer::addInvitation(const std::string& code) const {
    auto reply = TRY(jsonOf(request("POST", "_test/invites", nlohmann::json{{"code", code}})));
    (void)reply;
    return {};
}

Result<nlohmann::json> WorkspaceServerPeer::document(const Uuid& id) const {
    return jsonOf(request("GET", "_test/documents/" + id.toString()));
}

Result<std::int64_t> WorkspaceServerPeer::editDocument(const Uuid& id, const nlohmann::json& document) const {
    auto reply = TRY(
        jsonOf(request("PUT", "_test/documents/" + id.toString(), nlohmann::json{{"document", document}})));
    // Checked before the read, because get() throws on a value that is not a number.
    if (!reply.contains("revision") || !reply["revision"].is_number_integer())
        return fail("The workspace stand-in sent no revision.");
    return reply["revision"].get<std::int64_t>();
}

Result<std::vector<std::string>> WorkspaceServerPeer::assetNames() const {
    auto reply = TRY(jsonOf(request("GET", "_test/assets")));
    std::vector<std::string> names;
    // Entries that are not strings are skipped, and the server's order is kept.
    for (const auto& name : reply)
        if (name.is_string()) names.push_back(name.get<std::string>());
    return names;
}

Result<nlohmann::json> WorkspaceServerPeer::members() const {
    return jsonOf(request("GET", "_test/members"));
}

Result<nlohmann::json> WorkspaceServerPeer::liveConnections(const Uuid& id) const {
    return jsonOf(request("GET", "_test/documents/" + id.toString() + "/live"));
}

} // namespace morvex::test
