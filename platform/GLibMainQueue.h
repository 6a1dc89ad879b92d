#pragma once

#include "platform/MainQueue.h"

#include <memory>

typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

namespace morvex {

// The main queue over a GLib main context: the thread-default one unless
// told otherwise, which on the main thread is the context gtkmm's loop runs.
// Posts run at default priority, ahead of redraws' idle work, in the order
// they were made. Timers run at default priority too; what waits for a
// frame runs after GTK's redraw.
class GLibMainQueue final : public MainQueue {
  public:
    explicit GLibMainQueue(GMainContext* context = nullptr);
    ~GLibMainQueue() override;
    GLibMainQueue(const GLibMainQueue&) = delete;
    GLibMainQueue& operator=(const GLibMainQueue&) = delete;

    void post(std::function<void()> work) override;
    [[nodiscard]] Timer postAfter(std::chrono::milliseconds delay, std::function<void()> callback) override;
    [[nodiscard]] Timer every(std::chrono::milliseconds interval, std::function<void()> callback) override;
    [[nodiscard]] Timer postAfterFrame(std::function<void()> callback) override;
    std::chrono::steady_clock::time_point now() const override;

    GMainContext* context() const { return m_context; }
    // Drops the outstanding work and timers, and every later post, for good.
    // For an owner that ends while workers it let go may still post: it
    // closes the queue and keeps the object alive instead of destroying it.
    void close();

    struct Ledger;

  private:
    Timer schedule(std::chrono::milliseconds delay, std::function<void()> callback, bool repeats);
    // Attaches `source` unless the queue is closed; false when it was not.
    bool attach(GSource* source);

    GMainContext* m_context;
    std::shared_ptr<Ledger> m_ledger;
};

} // namespace morvex
