#pragma once

#include "agent/UniqueFd.h"

#include <atomic>
#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// One JSON-RPC message received from an agent: its top-level object.
struct AgentRPCMessage {
    nlohmann::json fields;
};

// Wakes a thread waiting on a pipe, at once and from any thread.
class CancelSignal {
  public:
    CancelSignal();
    ~CancelSignal();
    CancelSignal(const CancelSignal&) = delete;
    CancelSignal& operator=(const CancelSignal&) = delete;

    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }
    // Readable once cancelled; for poll().
    int fd() const { return m_fd.get(); }

  private:
    UniqueFd m_fd;
    std::atomic<bool> m_cancelled = false;
};

// The byte layer under an agent conversation: reading a child's pipes and
// cutting what they say into messages. Neither direction may make Morvex
// hold more than 8 MB for one child.
namespace AgentTransport {

inline constexpr std::size_t kChunkLimit = 32768;
inline constexpr std::size_t kFrameLimit = 8 * 1024 * 1024;

enum class Failure { oversizedFrame, readFailed };

// The sentence a person reads for the failure.
std::string describe(Failure failure);

// A write to a pipe whose reader is gone must fail with EPIPE, not end the
// application. Runs once per process.
void ignoreBrokenPipes();

// What one read of a descriptor that poll() reported gave.
struct Chunk {
    enum class Kind { data, noData, end };
    Kind kind = Kind::noData;
    std::string bytes;
};
std::expected<Chunk, Failure> readReady(int fd);

// Waits for the next chunk of `fd`, at most kChunkLimit bytes. None at the
// end of the stream and once `cancel` is signalled.
std::expected<std::optional<std::string>, Failure> read(int fd, const CancelSignal& cancel);

// Cuts a byte stream into lines and keeps those that are JSON objects. Owned
// by one reader.
class Framer {
  public:
    // The messages the bytes complete, in stream order. A line that would
    // grow past kFrameLimit fails, and the messages of the same call are lost
    // with it: the stream cannot be trusted after that.
    std::expected<std::vector<AgentRPCMessage>, Failure> append(std::string_view bytes);
    std::size_t bufferedBytes() const { return m_buffer.size(); }

  private:
    bool add(std::string_view bytes);

    std::string m_buffer;
};

} // namespace AgentTransport

} // namespace morvex
