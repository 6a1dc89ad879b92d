#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace morvex {

// A handle on one scheduled callback. Destroying or cancelling it guarantees
// the callback never runs afterwards, so a timer dies with its owner and a
// debounce is an assignment: `m_saveTimer = queue.postAfter(delay, save);`
// drops the previous schedule. Handles are for the queue's own thread.
class Timer {
  public:
    // The part a queue shares with the handle. A queue implementation derives
    // from it when cancelling must also release something of its own.
    class State {
      public:
        State(std::function<void()> callback, bool repeats);
        virtual ~State() = default;
        State(const State&) = delete;
        State& operator=(const State&) = delete;

        bool isActive() const { return m_active; }
        bool repeats() const { return m_repeats; }
        void cancel();
        // Runs the callback if still scheduled; returns whether the queue
        // must schedule it again. The queue holds a strong reference while it
        // fires, so the callback may cancel or drop its own handle.
        bool fire();

      protected:
        virtual void didCancel() {}

      private:
        std::function<void()> m_callback;
        bool m_repeats;
        bool m_active = true;
    };

    Timer() = default;
    explicit Timer(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    ~Timer() { cancel(); }
    Timer(Timer&& other) noexcept = default;
    Timer& operator=(Timer&& other) noexcept;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void cancel();
    // False once cancelled, once a one-shot has fired, and once its queue is gone.
    bool isActive() const { return m_state && m_state->isActive(); }

  private:
    std::shared_ptr<State> m_state;
};

// The main loop as everything asynchronous sees it. `post` may be called from
// any thread, which is how background work hands its result back; timers are
// made and used on the queue's own thread. A queue that is destroyed drops
// its outstanding work and leaves its timers inactive.
class MainQueue {
  public:
    virtual ~MainQueue() = default;

    // Runs `work` on a later turn of the loop; posts run in the order made.
    virtual void post(std::function<void()> work) = 0;
    // Runs `callback` once after `delay`, unless the handle is gone by then.
    [[nodiscard]] virtual Timer postAfter(std::chrono::milliseconds delay,
                                          std::function<void()> callback) = 0;
    // Runs `callback` every `interval` (at least 1 ms) until the handle is gone.
    [[nodiscard]] virtual Timer every(std::chrono::milliseconds interval, std::function<void()> callback) = 0;
    // Runs `callback` once after the window has drawn the frame now due, or
    // a little later when no frame comes. Where nothing draws, as soon as
    // `postAfter` would.
    [[nodiscard]] virtual Timer postAfterFrame(std::function<void()> callback) {
        return postAfter(std::chrono::milliseconds(0), std::move(callback));
    }
    virtual std::chrono::steady_clock::time_point now() const = 0;
};

} // namespace morvex
