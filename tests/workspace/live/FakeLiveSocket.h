#pragma once

#include "platform/MainQueue.h"
#include "workspace/live/WorkspaceLiveSocket.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvex::test {

// What a test sees of one socket the transport made; it outlives the socket,
// which the transport may drop at any time.
struct FakeSocketProbe {
    bool resumed = false;
    std::optional<std::uint16_t> closeCode;
    std::vector<std::string> sent;
    // Set to make every later send fail.
    bool failSends = false;
    WorkspaceLiveSocket::Events events;

    // The server sends a frame (delivered at once, as the loop would).
    void deliver(std::string bytes,
                 WorkspaceLiveSocket::Message::Kind kind = WorkspaceLiveSocket::Message::Kind::text) {
        if (events.onMessage) events.onMessage({kind, std::move(bytes)});
    }
    // The connection breaks.
    void breakConnection() {
        if (auto onFailure = events.onFailure) onFailure(Error{"broken", "test.broken"});
    }
};

// A socket of the transport's interface driven by the test. Sends complete on
// a later turn of the queue, and never once the socket is cancelled or gone.
class FakeLiveSocket final : public WorkspaceLiveSocket {
  public:
    FakeLiveSocket(MainQueue& queue, std::shared_ptr<FakeSocketProbe> probe)
        : m_queue(queue), m_probe(std::move(probe)) {}
    ~FakeLiveSocket() override { *m_alive = false; }

    void resume(Events events) override {
        m_probe->resumed = true;
        m_probe->events = std::move(events);
    }
    void cancel(std::uint16_t code, std::string) override {
        *m_alive = false;
        m_probe->closeCode = code;
        m_probe->events = {};
    }
    void send(std::string text, SendCompletion completion) override {
        m_probe->sent.push_back(std::move(text));
        Result<void> outcome =
            m_probe->failSends ? Result<void>(fail("send failed", "test.send")) : Result<void>();
        m_queue.post([alive = std::weak_ptr<bool>(m_alive), completion = std::move(completion), outcome] {
            auto flag = alive.lock();
            if (flag && *flag && completion) completion(outcome);
        });
    }

  private:
    MainQueue& m_queue;
    std::shared_ptr<FakeSocketProbe> m_probe;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace morvex::test
