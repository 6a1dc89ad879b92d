/*
 * Polls an adapter's two output pipes and a cancel signal on one thread, and posts what it reads
 * to the main queue. Only the reader keeps the handlers alive; posted jobs hold a weak pointer and
 * do nothing once it is gone. The thread ends at the first failure, at the end of standard output
 * or on cancel.
 */
#include "agent/AgentOutputReader.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>

namespace morvex {

using AgentTransport::Chunk;
using AgentTransport::Failure;

AgentOutputReader::AgentOutputReader(MainQueue& queue, UniqueFd output, UniqueFd errors, Handlers handlers)
    : m_queue(queue), m_handlers(std::make_shared<Handlers>(std::move(handlers))),
      m_handlersForThread(m_handlers), m_output(std::move(output)), m_errors(std::move(errors)) {
    // Standard error is only ever read as far as it has bytes.
    if (m_errors) ::fcntl(m_errors.get(), F_SETFL, ::fcntl(m_errors.get(), F_GETFL) | O_NONBLOCK);
    // Started last, when every member it uses is ready.
    m_thread = std::thread([this] { run(); });
}

AgentOutputReader::~AgentOutputReader() {
    // Dropping the handlers first silences deliveries already queued. The thread must be joined
    // before the members it reads from are destroyed.
    m_handlers.reset();
    m_cancel.cancel();
    m_thread.join();
}

void AgentOutputReader::post(std::function<void(Handlers&)> deliver) {
    // Captures the weak pointer and not `this`, because the job may run after the reader is gone.
    m_queue.post([handlers = m_handlersForThread, deliver = std::move(deliver)] {
        if (auto alive = handlers.lock()) deliver(*alive);
    });
}

bool AgentOutputReader::readErrors() {
    for (;;) {
        auto chunk = AgentTransport::readReady(m_errors.get());
        if (!chunk || chunk->kind == Chunk::Kind::end) return false;
        if (chunk->kind == Chunk::Kind::noData) return true;
        post([bytes = std::move(chunk->bytes)](Handlers& handlers) mutable {
            handlers.diagnostics(std::move(bytes));
        });
    }
}

void AgentOutputReader::run() {
    AgentTransport::Framer framer;
    bool errorsOpen = static_cast<bool>(m_errors);
    auto failed = [this](Failure failure) {
        post([failure](Handlers& handlers) { handlers.failed(failure); });
    };

    for (;;) {
        // poll ignores a negative descriptor, so a closed error pipe cannot keep waking the loop.
        pollfd watched[3] = {
            {m_output.get(), POLLIN, 0},
            {errorsOpen ? m_errors.get() : -1, POLLIN, 0},
            {m_cancel.fd(), POLLIN, 0},
        };
        if (::poll(watched, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return failed(Failure::readFailed);
        }
        if (m_cancel.isCancelled()) return;
        if (errorsOpen && watched[1].revents) errorsOpen = readErrors();
        if (watched[0].revents & POLLNVAL) return failed(Failure::readFailed);
        // A hang-up must lead to a read as well, since that read is what finds the remaining bytes
        // and then the end.
        if (!(watched[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;

        auto chunk = AgentTransport::readReady(m_output.get());
        if (!chunk) return failed(chunk.error());
        if (chunk->kind == Chunk::Kind::end) {
            // Whatever the adapter wrote to standard error before it went is
            // already in that pipe.
            if (errorsOpen) readErrors();
            return post([](Handlers& handlers) { handlers.ended(); });
        }
        if (chunk->kind == Chunk::Kind::noData) continue;
        auto messages = framer.append(chunk->bytes);
        if (!messages) return failed(messages.error());
        if (!messages->empty())
            post([messages = std::move(*messages)](Handlers& handlers) mutable {
                handlers.messages(std::move(messages));
            });
    }
}

} // namespace morvex
