#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

typedef struct _GtkWidget GtkWidget;

namespace morvex::test {

// How long a UI test waits for anything before it fails. A cold web process
// answers within a second or two; this allows for a heavily loaded machine,
// so reaching it means something is stuck, not slow.
inline constexpr std::chrono::milliseconds kUiDeadline = std::chrono::seconds(60);

// Calls `onExpiry` once from the main loop when `after` has passed, unless
// destroyed first.
class Deadline {
  public:
    Deadline(std::chrono::milliseconds after, std::function<void()> onExpiry);
    ~Deadline();
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    bool expired() const { return m_expired; }

  private:
    std::function<void()> m_onExpiry;
    unsigned m_source = 0;
    bool m_expired = false;
};

// Runs the default main context until `done` holds, which only main-loop
// callbacks may change. False when the deadline comes first.
[[nodiscard]] bool runMainLoopUntil(const std::function<bool()>& done,
                                    std::chrono::milliseconds deadline = kUiDeadline);

// Runs the main loop until the frame clock of `widget` has painted once more,
// so that what is on screen, and where the display will deliver input, is
// what the widget's state says. False when the widget is not in a window or
// the deadline comes first.
[[nodiscard]] bool waitForPaint(GtkWidget* widget, std::chrono::milliseconds deadline = kUiDeadline);

// Starts an operation that answers through a callback taking a T, and runs
// the main loop until it answers. Empty when the deadline comes first; a later
// answer is dropped.
template <typename T, typename Start>
std::optional<T> waitForCallback(Start&& start, std::chrono::milliseconds deadline = kUiDeadline) {
    auto answer = std::make_shared<std::optional<T>>();
    start([answer](T value) { answer->emplace(std::move(value)); });
    if (!runMainLoopUntil([&] { return answer->has_value(); }, deadline)) return std::nullopt;
    return std::move(*answer);
}

} // namespace morvex::test
