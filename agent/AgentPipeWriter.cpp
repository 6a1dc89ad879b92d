/*
 * Hands messages from the main thread to one writer thread, and their results back through the
 * main queue. enqueue() counts the bytes and adds an item under m_mutex, run() takes items in
 * order and writes each outside the lock, and complete() posts the result. The byte count is
 * touched on the main thread alone and so needs no lock, while m_items and m_closed are shared and
 * do.
 */
#include "agent/AgentPipeWriter.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>

namespace morvex {

std::expected<std::unique_ptr<AgentPipeWriter>, AgentTransport::Failure>
AgentPipeWriter::create(MainQueue& queue, int fd) {
    AgentTransport::ignoreBrokenPipes();
    UniqueFd duplicate(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!duplicate) return std::unexpected(AgentTransport::Failure::readFailed);
    // The writer thread waits in poll(), where closing can wake it.
    ::fcntl(duplicate.get(), F_SETFL, ::fcntl(duplicate.get(), F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<AgentPipeWriter>(new AgentPipeWriter(queue, std::move(duplicate)));
}

AgentPipeWriter::AgentPipeWriter(MainQueue& queue, UniqueFd fd) : m_queue(queue), m_fd(std::move(fd)) {
    m_thread = std::thread([this] { run(); });
}

AgentPipeWriter::~AgentPipeWriter() {
    close();
}

bool AgentPipeWriter::enqueue(std::string bytes, std::function<void(int)> completion) {
    // Bytes count until their completion runs, so the message being written is included. With
    // 8,388,000 bytes unsent, 608 more are accepted and 609 are refused.
    if (m_accounting->queuedBytes + bytes.size() > kQueueLimit) return false;
    m_accounting->queuedBytes += bytes.size();
    std::lock_guard lock(m_mutex);
    if (m_closed) {
        complete(Item{std::move(bytes), std::move(completion)}, ECANCELED);
        return true;
    }
    m_items.push_back(Item{std::move(bytes), std::move(completion)});
    m_wake.notify_one();
    return true;
}

void AgentPipeWriter::close() {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return;
        m_closed = true;
    }
    // The thread may be waiting in poll() or on m_wake, so both are woken. The descriptor is reset
    // only after the join, when no write can still use it.
    m_cancel.cancel();
    m_wake.notify_one();
    m_thread.join();
    m_fd.reset();
}

void AgentPipeWriter::complete(Item item, int code) {
    m_queue.post([accounting = std::weak_ptr<Accounting>(m_accounting), size = item.bytes.size(),
                  completion = std::move(item.completion), code] {
        // The completion may run after the writer is gone. The weak pointer then skips the count,
        // but the caller still gets its answer.
        if (auto alive = accounting.lock()) alive->queuedBytes -= size;
        if (completion) completion(code);
    });
}

int AgentPipeWriter::writeAll(const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = ::write(m_fd.get(), bytes.data() + written, bytes.size() - written);
        if (count >= 0) {
            written += static_cast<std::size_t>(count);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return errno;
        pollfd watched[2] = {{m_fd.get(), POLLOUT, 0}, {m_cancel.fd(), POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0 && errno != EINTR) return errno;
        if (m_cancel.isCancelled()) return ECANCELED;
    }
    return 0;
}

void AgentPipeWriter::run() {
    for (;;) {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_closed || !m_items.empty(); });
        // Tested before the items, so closing drops queued messages instead of writing them first.
        if (m_closed) {
            auto abandoned = std::move(m_items);
            m_items.clear();
            lock.unlock();
            for (auto& item : abandoned)
                complete(std::move(item), ECANCELED);
            return;
        }
        auto item = std::move(m_items.front());
        m_items.pop_front();
        lock.unlock();
        // Closing wakes a write that waits on the child with ECANCELED.
        int code = writeAll(item.bytes);
        complete(std::move(item), code);
    }
}

} // namespace morvex
