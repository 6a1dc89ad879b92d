/*
 * Runs a node script as a child process and learns its port from the first line it prints. The
 * object returned owns the process and ends it when destroyed.
 */
#include "bench/SdkReferenceServer.h"

#include <cstdio>
#include <cstdlib>
#include <gio/gio.h>

namespace morvex::bench {

std::filesystem::path mcpClientPeerScript(const char* name) {
    return std::filesystem::path(MORVEX_MCP_CLIENT_PEER_DIR) / name;
}

std::unique_ptr<SdkReferenceServer> SdkReferenceServer::start(const std::filesystem::path& fixture) {
    return start("sdk-reference-server.mjs", fixture);
}

std::unique_ptr<SdkReferenceServer> SdkReferenceServer::start(const char* script,
                                                              const std::filesystem::path& input) {
    gchar* node = g_find_program_in_path("node");
    if (!node) return nullptr;
    auto scriptPath = mcpClientPeerScript(script).string();
    auto inputText = input.string();
    // These point into the named strings above, which must outlive the spawn; the null ends the
    // list.
    const gchar* argv[] = {node, scriptPath.c_str(), inputText.c_str(), nullptr};
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
    g_free(node);
    if (!process) {
        std::fprintf(stderr, "node did not start: %s\n", error->message);
        g_clear_error(&error);
        return nullptr;
    }
    // Owned from here on, so the early return below also ends the process.
    auto server = std::unique_ptr<SdkReferenceServer>(new SdkReferenceServer(process));
    GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process));
    // Blocks until the script prints a line or its output ends, which gives null.
    gchar* line = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
    if (line) server->m_port = static_cast<std::uint16_t>(std::atoi(line));
    g_free(line);
    g_object_unref(lines);
    // Zero stands for no line or one that does not start with a number.
    if (server->m_port == 0) return nullptr;
    return server;
}

SdkReferenceServer::~SdkReferenceServer() {
    g_subprocess_force_exit(m_process);
    // Waits for the kill to take effect, so the process is gone before its handle is released.
    g_subprocess_wait(m_process, nullptr, nullptr);
    g_object_unref(m_process);
}

} // namespace morvex::bench
