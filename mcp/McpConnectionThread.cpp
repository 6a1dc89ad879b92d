#include "mcp/McpConnectionThread.h"

#include <condition_variable>
#include <glib.h>
#include <mutex>

namespace morvex {

McpConnectionThread::McpConnectionThread()
    : m_context(g_main_context_new()), m_loop(g_main_loop_new(m_context, FALSE)),
      m_queue(std::make_shared<GLibMainQueue>(m_context)) {
    m_thread = std::thread([context = m_context, loop = m_loop] {
        // GIO's asynchronous calls made on this thread complete on this context.
        g_main_context_push_thread_default(context);
        g_main_loop_run(loop);
        // Operations cancelled while stopping finish here and free what they hold.
        while (g_main_context_iteration(context, FALSE)) {
        }
        g_main_context_pop_thread_default(context);
    });
}

McpConnectionThread::~McpConnectionThread() {
    m_queue->close();
    // A source, not g_main_loop_quit, which the loop would miss when it has not begun to run yet.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        m_loop, nullptr);
    g_source_attach(quit, m_context);
    g_source_unref(quit);
    m_thread.join();
    g_main_loop_unref(m_loop);
    g_main_context_unref(m_context);
}

void McpConnectionThread::runAndWait(const std::function<void()>& work) {
    std::mutex mutex;
    std::condition_variable ran;
    bool done = false;
    m_queue->post([&] {
        work();
        std::lock_guard lock(mutex);
        done = true;
        ran.notify_one();
    });
    std::unique_lock lock(mutex);
    ran.wait(lock, [&] { return done; });
}

} // namespace morvex
