#pragma once

#include "platform/GLibMainQueue.h"

#include <functional>
#include <memory>
#include <thread>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace morvex {

// A thread of the endpoint's own with a GLib main context of its own, on
// which connections are accepted, checked, read, answered and closed, so
// that none of it waits behind the window's frames or holds them up.
// Nothing run here may touch GTK or an object of the main context.
class McpConnectionThread {
  public:
    McpConnectionThread();
    // Stops the thread once what it runs now has run; work posted later is dropped.
    ~McpConnectionThread();
    McpConnectionThread(const McpConnectionThread&) = delete;
    McpConnectionThread& operator=(const McpConnectionThread&) = delete;

    // Posts from any thread run on this one, in order. Shared, so that an
    // answer handed back after the thread has gone is dropped, not lost in
    // a freed queue.
    const std::shared_ptr<GLibMainQueue>& queue() const { return m_queue; }
    // Runs `work` on this thread and returns once it has run: only for
    // setting up and taking down, which take no time on this thread.
    void runAndWait(const std::function<void()>& work);

  private:
    GMainContext* m_context;
    GMainLoop* m_loop;
    std::shared_ptr<GLibMainQueue> m_queue;
    std::thread m_thread;
};

} // namespace morvex
