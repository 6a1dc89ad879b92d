/*
 * Carries newline-separated JSON messages from an agent's pipe to the program. A blocking read
 * waits on the pipe and on a cancel signal together, and returns raw chunks whose borders need not
 * match those of messages. The framer joins the chunks, cuts them at line feeds and parses each
 * line. Failures come back as values, which describe() turns into text for the person.
 */
#include "agent/AgentTransport.h"

#include "platform/JsonWriter.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>

namespace morvex {

Result<Pipe> Pipe::make() {
    int ends[2];
    // Close-on-exec keeps the ends out of programs started later; a stray copy of the write end
    // would stop the reader from ever seeing the end of the data.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return fail("Could not create a pipe: " + std::system_category().message(errno) + ".", "pipe");
    return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

CancelSignal::CancelSignal() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CancelSignal::~CancelSignal() = default;

void CancelSignal::cancel() {
    // Only the first call goes on to write; later ones find the flag set and return.
    if (m_cancelled.exchange(true)) return;
    // An eventfd takes an eight-byte integer. The reader never drains it, so it stays readable and
    // also wakes polls that begin after the cancel.
    const std::uint64_t one = 1;
    if (m_fd) {
        [[maybe_unused]] auto written = ::write(m_fd.get(), &one, sizeof one);
    }
}

namespace AgentTransport {

std::string describe(Failure failure) {
    switch (failure) {
    case Failure::oversizedFrame:
        return "The agent sent a message larger than 8 MB. Send a message to reconnect.";
    case Failure::readFailed:
        return "The agent connection closed. Send a message to reconnect.";
    }
    return {};
}

// Makes writing to a pipe whose reader is gone fail with EPIPE instead of killing the process. The
// setting holds for the whole process.
void ignoreBrokenPipes() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        sigaction(SIGPIPE, &action, nullptr);
    });
}

std::expected<Chunk, Failure> readReady(int fd) {
    std::string bytes(kChunkLimit, '\0');
    ssize_t count = ::read(fd, bytes.data(), bytes.size());
    if (count < 0) {
        if (errno == EINTR || errno == EAGAIN) return Chunk{Chunk::Kind::noData, {}};
        return std::unexpected(Failure::readFailed);
    }
    if (count == 0) return Chunk{Chunk::Kind::end, {}};
    bytes.resize(static_cast<std::size_t>(count));
    return Chunk{Chunk::Kind::data, std::move(bytes)};
}

// No value means either cancelled or end of data; a caller that must tell them apart asks the
// signal.
std::expected<std::optional<std::string>, Failure> read(int fd, const CancelSignal& cancel) {
    for (;;) {
        if (cancel.isCancelled()) return std::nullopt;
        pollfd watched[2] = {{fd, POLLIN, 0}, {cancel.fd(), POLLIN, 0}};
        int ready = ::poll(watched, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(Failure::readFailed);
        }
        // Checked again after waking, so a cancel wins over data that arrived together with it.
        if (cancel.isCancelled()) return std::nullopt;
        if (watched[0].revents & POLLNVAL) return std::unexpected(Failure::readFailed);
        // A hang-up also leads to a read, because bytes may still be waiting in the pipe; the end
        // is reported once read returns zero.
        if (!(watched[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        auto chunk = readReady(fd);
        if (!chunk) return std::unexpected(chunk.error());
        if (chunk->kind == Chunk::Kind::end) return std::nullopt;
        if (chunk->kind == Chunk::Kind::data) return std::move(chunk->bytes);
    }
}

bool Framer::add(std::string_view bytes) {
    // Checked before appending, so a refused piece leaves the buffer unchanged. A frame of exactly
    // the limit is accepted.
    if (m_buffer.size() + bytes.size() > kFrameLimit) return false;
    m_buffer.append(bytes);
    return true;
}

std::expected<std::vector<AgentRPCMessage>, Failure> Framer::append(std::string_view bytes) {
    std::vector<AgentRPCMessage> messages;
    std::string_view rest = bytes;
    for (auto newline = rest.find('\n'); newline != std::string_view::npos; newline = rest.find('\n')) {
        if (!add(rest.substr(0, newline))) return std::unexpected(Failure::oversizedFrame);
        // A carriage return before the line feed is white space to the parser.
        if (auto value = parseJson(m_buffer); value && value->is_object())
            messages.push_back(AgentRPCMessage{std::move(*value)});
        // Lines that are empty, malformed or no JSON object are dropped silently, and the buffer
        // is emptied for the next line either way.
        m_buffer.clear();
        rest.remove_prefix(newline + 1);
    }
    // The unfinished tail waits for the next call: {"a":1}, a line feed and {"b" yield one message
    // and keep {"b" in the buffer.
    if (!add(rest)) return std::unexpected(Failure::oversizedFrame);
    return messages;
}

} // namespace AgentTransport

} // namespace morvex
