/*
 * Covers two main queues that hand out the same Timer handles. ManualMainQueue has a clock that
 * moves only through advance(), so its tests can state exact orders and times. GLibMainQueue runs
 * on a real GMainContext, so its tests iterate that context until a condition holds, or for a set
 * time to show that nothing ran. In both, a Timer owns its scheduled work: cancelling, destroying
 * or overwriting the handle drops the work, which is why the tests keep their handles in named
 * variables.
 */
#include "platform/GLibMainQueue.h"
#include "platform/ManualMainQueue.h"

#include <functional>
#include <glib.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace morvex {
namespace {

using namespace std::chrono_literals;

struct Recorder {
    std::vector<std::string> events;
    // The returned function points back at this Recorder, so the Recorder must stay in place for
    // as long as the queue may run it; the name is copied.
    std::function<void()> note(std::string name) {
        return [this, name] { events.push_back(name); };
    }
};

TEST(ManualMainQueueTest, RunsDueWorkByDueTimeThenCreationOrder) {
    ManualMainQueue queue;
    Recorder recorder;
    Timer late = queue.postAfter(30ms, recorder.note("30"));
    Timer first = queue.postAfter(10ms, recorder.note("10a"));
    Timer middle = queue.postAfter(20ms, recorder.note("20"));
    Timer second = queue.postAfter(10ms, recorder.note("10b"));
    queue.post(recorder.note("post"));

    // The window up to 25 ms takes in the post, both 10 ms timers and the 20 ms one, four in all.
    // Afterwards the clock stands at the end of the window, not at the last due time.
    EXPECT_EQ(queue.advance(25ms), 4u);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"post", "10a", "10b", "20"}));
    EXPECT_EQ(queue.now(), std::chrono::steady_clock::time_point{} + 25ms);
    EXPECT_TRUE(late.isActive());

    // Brings the clock to exactly 30 ms: work due at the very end of a window runs too.
    queue.advance(5ms);
    EXPECT_EQ(recorder.events.back(), "30");
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(ManualMainQueueTest, WorkMadeWhileAdvancingRunsWhenItFallsInsideTheWindow) {
    ManualMainQueue queue;
    Recorder recorder;
    std::vector<std::chrono::steady_clock::time_point> times;
    // Declared outside the callback that fills them; as locals in it they would cancel their work
    // when it returned.
    Timer inside, beyond;
    Timer trigger = queue.postAfter(10ms, [&] {
        recorder.events.push_back("trigger");
        inside = queue.postAfter(5ms, [&] {
            recorder.events.push_back("inside");
            times.push_back(queue.now());
        });
        beyond = queue.postAfter(50ms, recorder.note("beyond"));
        queue.post(recorder.note("posted"));
    });
    Timer afterTrigger = queue.postAfter(12ms, recorder.note("12"));

    // The trigger runs at 10 ms and makes work due at once, at 15 ms and at 60 ms. The first two
    // fall inside the 20 ms window and take their places around the 12 ms timer; the last stays
    // pending.
    queue.advance(20ms);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"trigger", "posted", "12", "inside"}));
    ASSERT_EQ(times.size(), 1u);
    // During a callback now() is that callback's due time, 10 + 5, not the end of the window.
    EXPECT_EQ(times[0], std::chrono::steady_clock::time_point{} + 15ms);
    EXPECT_TRUE(beyond.isActive());
}

TEST(ManualMainQueueTest, RunPendingRunsPostsInOrderWithoutMovingTheClock) {
    ManualMainQueue queue;
    Recorder recorder;
    Timer later = queue.postAfter(1ms, recorder.note("timer"));
    queue.post([&] {
        recorder.events.push_back("a");
        queue.post(recorder.note("c"));
    });
    queue.post(recorder.note("b"));

    // The count includes "c", which "a" posts during the run; it joins the end of the line, behind
    // "b".
    EXPECT_EQ(queue.runPending(), 3u);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(queue.now(), std::chrono::steady_clock::time_point{});
    EXPECT_TRUE(later.isActive());
}

TEST(ManualMainQueueTest, CancelledOrDestroyedTimersNeverRun) {
    ManualMainQueue queue;
    int runs = 0;
    Timer cancelled = queue.postAfter(10ms, [&] { ++runs; });
    cancelled.cancel();
    {
        Timer dropped = queue.postAfter(10ms, [&] { ++runs; });
    }
    Timer movedFrom = queue.postAfter(10ms, [&] { ++runs; });
    Timer movedTo = std::move(movedFrom);
    // Assigning an empty Timer drops the work held until then, just as cancel() or leaving the
    // scope does.
    movedTo = Timer();

    EXPECT_FALSE(cancelled.isActive());
    EXPECT_FALSE(movedFrom.isActive());
    EXPECT_EQ(queue.pendingCount(), 0u);
    queue.advance(1s);
    EXPECT_EQ(runs, 0);
}

TEST(ManualMainQueueTest, ActivityFollowsTheTimersLife) {
    ManualMainQueue queue;
    EXPECT_FALSE(Timer().isActive());

    Timer once = queue.postAfter(10ms, [] {});
    Timer repeating = queue.every(10ms, [] {});
    // A one-shot timer stops being active once it has run, while a repeating one stays active
    // between its runs.
    EXPECT_TRUE(once.isActive());
    queue.advance(10ms);
    EXPECT_FALSE(once.isActive());
    EXPECT_TRUE(repeating.isActive());
}

TEST(ManualMainQueueTest, EveryRepeatsAtItsIntervalUntilCancelledFromInside) {
    ManualMainQueue queue;
    std::vector<std::chrono::milliseconds> ticks;
    // Declared before the assignment so that the callback can capture it by reference and cancel
    // it.
    Timer timer;
    timer = queue.every(10ms, [&] {
        ticks.push_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(queue.now().time_since_epoch()));
        if (ticks.size() == 3) timer.cancel();
    });

    // The window has room for 10, 20 and 30 ms. The third tick cancels the timer from inside, so
    // the next 100 ms add nothing.
    queue.advance(35ms);
    EXPECT_EQ(ticks, (std::vector<std::chrono::milliseconds>{10ms, 20ms, 30ms}));
    EXPECT_FALSE(timer.isActive());
    queue.advance(100ms);
    EXPECT_EQ(ticks.size(), 3u);
}

TEST(ManualMainQueueTest, OwnerDestroyedInsideItsTimerCallbackIsSafe) {
    ManualMainQueue queue;
    struct Owner {
        Timer timer;
    };
    auto owner = std::make_unique<Owner>();
    int runs = 0;
    owner->timer = queue.every(10ms, [&] {
        ++runs;
        // Destroys the Timer whose callback is running. The queue must get through the rest of
        // that call without the handle and must not schedule the ticks at 20 to 50 ms.
        owner.reset();
    });

    queue.advance(50ms);
    EXPECT_EQ(runs, 1);
}

TEST(ManualMainQueueTest, ReschedulingDebounces) {
    ManualMainQueue queue;
    int saves = 0;
    Timer debounce;
    // Assigning over the old Timer cancels it, so each edit pushes the save back to 100 ms from
    // now.
    auto edit = [&] { debounce = queue.postAfter(100ms, [&] { ++saves; }); };

    edit();
    // The first save would be due at 100 ms, but the edit at 60 ms moves it to 160. At 120 ms
    // nothing has been saved, and at 160 ms exactly one save runs.
    queue.advance(60ms);
    edit();
    queue.advance(60ms);
    EXPECT_EQ(saves, 0);
    queue.advance(40ms);
    EXPECT_EQ(saves, 1);

    // Rescheduling from inside the callback itself starts a fresh round.
    debounce = queue.postAfter(10ms, [&] {
        ++saves;
        edit();
    });
    // The callback saves at 170 ms and replaces its own handle with one due at 270, which the next
    // 100 ms reach.
    queue.advance(10ms);
    EXPECT_TRUE(debounce.isActive());
    queue.advance(100ms);
    EXPECT_EQ(saves, 3);
}

TEST(ManualMainQueueTest, TimersOutlivingTheQueueAreInert) {
    int runs = 0;
    // Declared outside the queue's scope so that they outlive it. The handles must still answer
    // isActive() and accept cancel(), with no work left behind them.
    Timer once, repeating;
    {
        ManualMainQueue queue;
        once = queue.postAfter(10ms, [&] { ++runs; });
        repeating = queue.every(10ms, [&] { ++runs; });
        queue.post([&] { ++runs; });
    }
    EXPECT_FALSE(once.isActive());
    EXPECT_FALSE(repeating.isActive());
    once.cancel();
    EXPECT_EQ(runs, 0);
}

// Runs `context` until `done` says so, or until a generous guard ends a hung loop.
bool runUntil(GMainContext* context, const std::function<bool()>& done) {
    bool timedOut = false;
    // The loop below blocks until some source is ready, so without this one a condition that is
    // never met would hang the test.
    GSource* guard = g_timeout_source_new_seconds(10);
    g_source_set_callback(
        guard, [](gpointer flag) { return *static_cast<bool*>(flag) = true, G_SOURCE_REMOVE; }, &timedOut,
        nullptr);
    g_source_attach(guard, context);
    while (!done() && !timedOut)
        g_main_context_iteration(context, TRUE);
    // Destroyed even if it never fired, because the source holds a pointer to the local timedOut
    // and would otherwise stay attached after the return.
    g_source_destroy(guard);
    g_source_unref(guard);
    // Asks again instead of looking at timedOut, so a condition met in the same iteration as the
    // guard still counts.
    return done();
}

// Runs `context` for `duration`, so work dropped would have run by then.
void runFor(GMainContext* context, std::chrono::milliseconds duration) {
    // A queue of its own on the same context, so the wait works even after the queue under test
    // was closed or destroyed.
    GLibMainQueue clock(context);
    bool done = false;
    Timer finish = clock.postAfter(duration, [&] { done = true; });
    ASSERT_TRUE(runUntil(context, [&] { return done; }));
}

// Gives each test its own context and makes it the thread's default, which is where a
// GLibMainQueue built without an argument attaches. The context is popped before its reference is
// given up.
class GLibMainQueueTest : public testing::Test {
  protected:
    void SetUp() override { g_main_context_push_thread_default(m_context); }
    void TearDown() override {
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }
    GMainContext* m_context = g_main_context_new();
};

TEST_F(GLibMainQueueTest, RunsPostsAndTimersOnTheThreadDefaultContext) {
    GLibMainQueue queue;
    ASSERT_EQ(queue.context(), m_context);
    Recorder recorder;
    int ticks = 0;

    queue.post(recorder.note("post 1"));
    queue.post(recorder.note("post 2"));
    Timer cancelled = queue.postAfter(1ms, recorder.note("cancelled"));
    cancelled.cancel();
    Timer repeating;
    repeating = queue.every(1ms, [&] {
        if (++ticks == 3) repeating.cancel();
    });
    Timer once = queue.postAfter(10ms, recorder.note("timer"));

    // The third tick and the 10 ms timer may come in either order, so the wait asks for both. The
    // cancelled timer was due well before the last event and would show up in the list.
    ASSERT_TRUE(runUntil(m_context, [&] { return ticks == 3 && recorder.events.size() == 3; }));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"post 1", "post 2", "timer"}));
    EXPECT_FALSE(once.isActive());
    EXPECT_FALSE(repeating.isActive());
}

// GTK's redraw, whose source the frame clock attaches while a frame is due.
constexpr int kGtkRedrawPriority = G_PRIORITY_HIGH_IDLE + 20;

// What GTK's frame clock attaches once a frame is due.
void attachAFrame(GMainContext* context, std::vector<std::string>& events) {
    GSource* frame = g_idle_source_new();
    g_source_set_priority(frame, kGtkRedrawPriority);
    g_source_set_callback(
        frame,
        +[](gpointer events) {
            static_cast<std::vector<std::string>*>(events)->push_back("frame");
            return G_SOURCE_REMOVE;
        },
        &events, nullptr);
    g_source_attach(frame, context);
    // The context keeps its own reference until the source has run once and removed itself; events
    // must live until then.
    g_source_unref(frame);
}

TEST_F(GLibMainQueueTest, WorkThatWaitsForAFrameRunsAfterTheFrameDue) {
    GLibMainQueue queue;
    Recorder recorder;
    Timer late;
    Timer afterFrame;
    queue.post([&] {
        afterFrame = queue.postAfterFrame(recorder.note("after the frame"));
        late = queue.postAfter(1ms, recorder.note("timer"));
        // Makes the 1 ms timer overdue before the frame is attached. Both are then ready when the
        // loop comes round again, and their priorities decide the order, not the time.
        std::this_thread::sleep_for(20ms);
        attachAFrame(m_context, recorder.events);
    });
    ASSERT_TRUE(runUntil(m_context, [&] { return recorder.events.size() == 3; }));
    // A timer runs ahead of GTK's redraw, however late.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"timer", "frame", "after the frame"}));
    EXPECT_FALSE(afterFrame.isActive());
}

TEST_F(GLibMainQueueTest, FramesThatRunBackToBackHoldOffWhatWaitsForThemOnlySoLong) {
    GLibMainQueue queue;
    // A frame clock whose frames are always due.
    GSource* frames = g_idle_source_new();
    g_source_set_priority(frames, kGtkRedrawPriority);
    g_source_set_callback(
        frames, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(frames, m_context);
    bool ran = false;
    Timer afterFrame = queue.postAfterFrame([&] { ran = true; });
    // The source above is ready in every iteration and would starve anything of lower priority. If
    // the wait for a frame had no bound, only the ten-second guard would end this loop, and the
    // check would fail.
    EXPECT_TRUE(runUntil(m_context, [&] { return ran; }));
    g_source_destroy(frames);
    g_source_unref(frames);
}

TEST_F(GLibMainQueueTest, WorkCancelledWhileItWaitsForAFrameNeverRuns) {
    GLibMainQueue queue;
    int runs = 0;
    Timer afterFrame = queue.postAfterFrame([&] { ++runs; });
    EXPECT_TRUE(afterFrame.isActive());
    afterFrame.cancel();
    Timer dropped = queue.postAfterFrame([&] { ++runs; });
    // Closing must drop the second piece of work although its own Timer was never cancelled.
    queue.close();
    EXPECT_FALSE(dropped.isActive());
    runFor(m_context, 50ms);
    EXPECT_EQ(runs, 0);
}

TEST_F(GLibMainQueueTest, DestroyingTheQueueDropsItsWork) {
    int runs = 0;
    Timer outstanding;
    {
        GLibMainQueue queue;
        outstanding = queue.postAfter(1ms, [&] { ++runs; });
        queue.post([&] { ++runs; });
    }
    EXPECT_FALSE(outstanding.isActive());

    // Runs the context far beyond the 1 ms the timer asked for, so work that survived the queue
    // would be counted.
    runFor(m_context, 20ms);
    EXPECT_EQ(runs, 0);
}

// An owner that ends while workers it let go still run closes its queue:
// what was pending, and whatever a worker posts afterwards, is dropped with
// its captures, and nothing new is scheduled.
TEST_F(GLibMainQueueTest, AClosedQueueDropsPendingAndLaterWork) {
    GLibMainQueue queue;
    int runs = 0;
    Timer pending = queue.postAfter(1ms, [&] { ++runs; });
    queue.post([&] { ++runs; });
    queue.close();
    EXPECT_FALSE(pending.isActive());

    auto capture = std::make_shared<int>(0);
    std::weak_ptr<int> watched = capture;
    // The capture is moved into the thread, so after the join only the queue could still own it;
    // the weak pointer shows whether it does.
    std::thread([&queue, capture = std::move(capture), &runs]() mutable {
        queue.post([capture, &runs] { ++runs; });
    }).join();
    EXPECT_TRUE(watched.expired()) << "the dropped work kept its captures";
    // Scheduling on a closed queue still returns a Timer, but one that is inactive from the start.
    Timer late = queue.postAfter(1ms, [&] { ++runs; });
    EXPECT_FALSE(late.isActive());

    runFor(m_context, 20ms);
    EXPECT_EQ(runs, 0);
}

} // namespace
} // namespace morvex
