#pragma once

#include "agent/AgentTransport.h"
#include "platform/MainQueue.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace morvex {

// Reads an adapter's standard output as JSON-RPC messages and its standard
// error as text, off the main thread, and hands both to the main queue.
//
// One thread reads both pipes, so that what the adapter wrote to standard
// error before it exited reaches `diagnostics` before `ended` runs: the
// explanation of an exit is never lost to the order two readers happened to
// finish in.
class AgentOutputReader {
  public:
    // Every handler runs on the main queue, and none runs once the reader is
    // destroyed.
    struct Handlers {
        std::function<void(std::vector<AgentRPCMessage>)> messages;
        std::function<void(std::string)> diagnostics;
        // The standard output ended: the adapter closed it or exited.
        std::function<void()> ended;
        std::function<void(AgentTransport::Failure)> failed;
    };

    AgentOutputReader(MainQueue& queue, UniqueFd output, UniqueFd errors, Handlers handlers);
    // Stops the thread at once, whatever the adapter is doing.
    ~AgentOutputReader();
    AgentOutputReader(const AgentOutputReader&) = delete;
    AgentOutputReader& operator=(const AgentOutputReader&) = delete;

  private:
    void run();
    // Posts `deliver` to run with the handlers if they still exist.
    void post(std::function<void(Handlers&)> deliver);
    // Reads what standard error holds now; false once it is closed or broken.
    bool readErrors();

    MainQueue& m_queue;
    std::shared_ptr<Handlers> m_handlers;
    // The thread's view of the handlers, fixed before it starts.
    const std::weak_ptr<Handlers> m_handlersForThread;
    UniqueFd m_output;
    UniqueFd m_errors;
    CancelSignal m_cancel;
    std::thread m_thread;
};

} // namespace morvex
