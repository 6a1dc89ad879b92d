#include "platform/GLibMainQueue.h"

#include <algorithm>
#include <glib.h>
#include <limits>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace morvex {

// Every source the queue has attached and not yet seen destroyed, so that
// destroying the queue can take them all off a context that lives on.
struct GLibMainQueue::Ledger {
    std::mutex mutex;
    std::unordered_set<GSource*> sources;
    // Once closed, nothing more is attached: work handed in later is dropped.
    bool closed = false;
};

namespace {

class GLibTimerState final : public Timer::State {
  public:
    using Timer::State::State;

    // Valid while set: their destroy notifications clear them. A timer that
    // waits for a frame waits on two sources, and whichever ends first ends
    // the other.
    GSource* source = nullptr;
    GSource* fallback = nullptr;

    void forget(GSource* ended) {
        if (source == ended) source = nullptr;
        if (fallback == ended) fallback = nullptr;
    }
    void endSources() {
        for (GSource* live : {std::exchange(source, nullptr), std::exchange(fallback, nullptr)})
            if (live && !g_source_is_destroyed(live)) g_source_destroy(live);
    }

  protected:
    void didCancel() override { endSources(); }
};

struct SourceData {
    std::weak_ptr<GLibMainQueue::Ledger> ledger;
    GSource* source = nullptr;
    std::function<void()> work;
    std::weak_ptr<GLibTimerState> timer;
};

// GTK's redraw.
constexpr int kRedrawPriority = G_PRIORITY_HIGH_IDLE + 20;
// Just below it, so layout, the panels' updates and the paint of a due
// frame come first.
constexpr int kAfterRedrawPriority = kRedrawPriority + 1;
// A loop whose frames run long and back to back never reaches that
// priority: what waits for a frame waits two frames at most, and then runs
// beside the redraw, after a frame already due.
constexpr guint kLongestFrameWaitMilliseconds = 33;

void sourceDestroyed(gpointer pointer);
gboolean runTimer(gpointer pointer);

// Attached under the lock, so a queue closing meanwhile either sees the
// source and takes it off or has closed before it was made.
bool attachSource(GLibMainQueue::Ledger& ledger, GSource* source, GMainContext* context) {
    std::lock_guard lock(ledger.mutex);
    if (ledger.closed) return false;
    ledger.sources.insert(source);
    g_source_attach(source, context);
    return true;
}

// Puts `timer` on a source that runs after a due frame has drawn and on one
// that runs two frames later, whichever comes first.
void waitForAFrame(const std::shared_ptr<GLibMainQueue::Ledger>& ledger, GMainContext* context,
                   const std::shared_ptr<GLibTimerState>& timer) {
    GSource* afterFrame = g_idle_source_new();
    g_source_set_priority(afterFrame, kAfterRedrawPriority);
    GSource* fallback = g_timeout_source_new(kLongestFrameWaitMilliseconds);
    g_source_set_priority(fallback, kRedrawPriority);
    timer->source = afterFrame;
    timer->fallback = fallback;
    for (GSource* waiting : {afterFrame, fallback}) {
        g_source_set_callback(waiting, runTimer, new SourceData{ledger, waiting, nullptr, timer},
                              sourceDestroyed);
        // On a closed queue the unref below ends the timer, as a close would have.
        attachSource(*ledger, waiting, context);
    }
    g_source_unref(afterFrame);
    g_source_unref(fallback);
}

gboolean runPost(gpointer pointer) {
    auto* data = static_cast<SourceData*>(pointer);
    // Moved out so the captures go with this turn, whatever the work does.
    auto work = std::move(data->work);
    data->work = nullptr;
    if (work) work();
    return G_SOURCE_REMOVE;
}

gboolean runTimer(gpointer pointer) {
    auto* data = static_cast<SourceData*>(pointer);
    auto timer = data->timer.lock();
    return timer && timer->fire() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

// Runs whenever a source goes, whichever way: fired, cancelled, dropped by
// the queue or by its context.
void sourceDestroyed(gpointer pointer) {
    auto* data = static_cast<SourceData*>(pointer);
    if (auto ledger = data->ledger.lock()) {
        std::lock_guard lock(ledger->mutex);
        ledger->sources.erase(data->source);
    }
    if (auto timer = data->timer.lock()) {
        timer->forget(data->source);
        timer->cancel();
        // A timer that fired from one of two sources ends the other.
        timer->endSources();
    }
    delete data;
}

} // namespace

GLibMainQueue::GLibMainQueue(GMainContext* context)
    : m_context(context ? g_main_context_ref(context) : g_main_context_ref_thread_default()),
      m_ledger(std::make_shared<Ledger>()) {}

GLibMainQueue::~GLibMainQueue() {
    close();
    g_main_context_unref(m_context);
}

void GLibMainQueue::close() {
    std::unordered_set<GSource*> sources;
    {
        std::lock_guard lock(m_ledger->mutex);
        m_ledger->closed = true;
        sources.swap(m_ledger->sources);
        // Destroying one source releases captures that may destroy others.
        for (GSource* source : sources)
            g_source_ref(source);
    }
    for (GSource* source : sources) {
        g_source_destroy(source);
        g_source_unref(source);
    }
}

bool GLibMainQueue::attach(GSource* source) {
    return attachSource(*m_ledger, source, m_context);
}

void GLibMainQueue::post(std::function<void()> work) {
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    auto* data = new SourceData{m_ledger, source, std::move(work), {}};
    g_source_set_callback(source, runPost, data, sourceDestroyed);
    attach(source);
    g_source_unref(source);
}

Timer GLibMainQueue::postAfter(std::chrono::milliseconds delay, std::function<void()> callback) {
    return schedule(std::max(delay, std::chrono::milliseconds(0)), std::move(callback), false);
}

Timer GLibMainQueue::every(std::chrono::milliseconds interval, std::function<void()> callback) {
    return schedule(std::max(interval, std::chrono::milliseconds(1)), std::move(callback), true);
}

Timer GLibMainQueue::postAfterFrame(std::function<void()> callback) {
    auto state = std::make_shared<GLibTimerState>(std::move(callback), false);
    waitForAFrame(m_ledger, m_context, state);
    return Timer(std::move(state));
}

std::chrono::steady_clock::time_point GLibMainQueue::now() const {
    // GLib times its sources on the monotonic clock, as steady_clock is on Linux.
    return std::chrono::steady_clock::now();
}

Timer GLibMainQueue::schedule(std::chrono::milliseconds delay, std::function<void()> callback, bool repeats) {
    auto state = std::make_shared<GLibTimerState>(std::move(callback), repeats);
    GSource* source = g_timeout_source_new(static_cast<guint>(
        std::min<std::chrono::milliseconds::rep>(delay.count(), std::numeric_limits<guint>::max())));
    state->source = source;
    auto* data = new SourceData{m_ledger, source, nullptr, state};
    g_source_set_callback(source, runTimer, data, sourceDestroyed);
    // A closed queue never attaches it: the unref then ends the timer.
    attach(source);
    g_source_unref(source);
    return Timer(std::move(state));
}

} // namespace morvex
