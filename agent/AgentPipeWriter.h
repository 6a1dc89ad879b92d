#pragma once

#include "agent/AgentTransport.h"
#include "platform/MainQueue.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace morvex {

// Writes to a child's standard input off the main thread. However slowly the
// child reads, the main thread never waits and at most kQueueLimit unsent
// bytes are held for it.
class AgentPipeWriter {
  public:
    static constexpr std::size_t kQueueLimit = 8 * 1024 * 1024;

    // Writes through a private duplicate of `fd`, which stays the caller's.
    static std::expected<std::unique_ptr<AgentPipeWriter>, AgentTransport::Failure> create(MainQueue& queue,
                                                                                           int fd);
    ~AgentPipeWriter();
    AgentPipeWriter(const AgentPipeWriter&) = delete;
    AgentPipeWriter& operator=(const AgentPipeWriter&) = delete;

    // Main thread only. Queues whole messages; false, with nothing queued and
    // no completion ever, when they would bring the unsent bytes past
    // kQueueLimit. Otherwise `completion` runs once on the main queue: 0 once
    // the bytes are written, else the error number of the failed write.
    bool enqueue(std::string bytes, std::function<void(int)> completion);
    // Abandons what is still queued (each completes with ECANCELED) and
    // closes the duplicate, which the child reads as the end of its input.
    void close();
    std::size_t queuedBytes() const { return m_accounting->queuedBytes; }

  private:
    struct Item {
        std::string bytes;
        std::function<void(int)> completion;
    };
    // Main-thread bookkeeping that completions update while the writer lives.
    struct Accounting {
        std::size_t queuedBytes = 0;
    };

    AgentPipeWriter(MainQueue& queue, UniqueFd fd);
    void run();
    int writeAll(const std::string& bytes);
    void complete(Item item, int code);

    MainQueue& m_queue;
    UniqueFd m_fd;
    std::shared_ptr<Accounting> m_accounting = std::make_shared<Accounting>();
    CancelSignal m_cancel;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Item> m_items;
    bool m_closed = false;
    std::thread m_thread;
};

} // namespace morvex
