#pragma once

#include "platform/Error.h"

#include <cstdint>
#include <functional>
#include <string>

namespace morvex {

// What the live transport needs of one WebSocket connection. A socket is
// made not yet started; `resume` starts it. Everything runs on the main
// thread, and every event and completion arrives on a later turn of the main
// loop, never inside the call that caused it. A socket may be destroyed from
// inside one of its own events or completions.
class WorkspaceLiveSocket {
  public:
    struct Message {
        enum class Kind { text, data };
        Kind kind = Kind::text;
        // UTF-8 text of a text frame, raw bytes of a data frame.
        std::string bytes;
    };

    struct Events {
        // Each frame received, in order.
        std::function<void(Message)> onMessage;
        // Receiving ended: the connection could not be opened, broke, or was
        // closed by the server. Nothing is delivered after it.
        std::function<void(Error)> onFailure;
    };

    using SendCompletion = std::function<void(Result<void>)>;

    // WebSocket close codes used by the transport.
    static constexpr std::uint16_t closeGoingAway = 1001;

    virtual ~WorkspaceLiveSocket() = default;

    // Starts connecting; `events` receives what arrives from then on.
    virtual void resume(Events events) = 0;
    // Closes with `code` and optional reason bytes. No event or completion of
    // this socket runs afterwards; neither does any once the socket is destroyed.
    virtual void cancel(std::uint16_t code, std::string reason = {}) = 0;
    // Sends one text frame. Completes once the frame is handed over (a frame
    // sent while the connection is still opening waits for it), or fails.
    virtual void send(std::string text, SendCompletion completion) = 0;
};

} // namespace morvex
