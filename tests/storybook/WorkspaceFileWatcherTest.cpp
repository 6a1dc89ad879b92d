/*
 * Checks that a WorkspaceFileWatcher reports changes under its paths as one debounced call. Two
 * clocks are at work: file events come in through the GLib main context in real time, while the
 * fixture's watcher debounces on a ManualMainQueue that moves only when a test advances it. A test
 * therefore changes files, waits for eventArrived(), then advances the queue and counts the calls.
 */
#include "storybook/WorkspaceFileWatcher.h"

#include "platform/GLibMainQueue.h"
#include "platform/ManualMainQueue.h"
#include "tests/storybook/ProjectTestSupport.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace morvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::writeText;

constexpr auto kDebounce = 400ms;

// Runs the default main context, where file events arrive, until `done`
// holds; false when a generous bound passes first.
bool runUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    // The iteration below blocks until some source is ready, so this timer wakes it about every 10
    // ms; without it a wait with no file events could sleep past the deadline.
    guint wake = g_timeout_add(
        10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(wake);
    return done();
}

class WorkspaceFileWatcherTest : public ::testing::Test {
  protected:
    WorkspaceFileWatcherTest() {
        fs::create_directories(root / "a/b");
        fs::create_directories(outside);
        writeText(root / "file.txt", "one\n");
    }

    // Waits until an event has set the debounce going on the manual clock.
    bool eventArrived() {
        // Needs an empty queue beforehand, since anything already pending makes it true at once.
        return runUntil([&] { return queue.pendingCount() > 0; });
    }

    fs::path root = test::makeTempFolder("watched");
    fs::path outside = test::makeTempFolder("outside");
    // Must stay above the watcher, which is constructed with it: members are built in this order
    // and destroyed in reverse.
    ManualMainQueue queue;
    WorkspaceFileWatcher watcher{queue, kDebounce};
    int calls = 0;
    int otherCalls = 0;
};

TEST_F(WorkspaceFileWatcherTest, FollowsFoldersMadeWhileWatching) {
    GLibMainQueue mainQueue;
    // Uses the real queue, so the 50 ms debounce passes by itself inside runUntil.
    WorkspaceFileWatcher live{mainQueue, 50ms};
    live.start({root}, [&] { ++calls; });

    fs::create_directories(root / "a/b/new");
    ASSERT_TRUE(runUntil([&] { return calls >= 1; }));
    int before = calls;
    // This write lies inside the new folder, so hearing it takes a monitor that was added after
    // start().
    writeText(root / "a/b/new/Button.tsx", "export {};\n");
    EXPECT_TRUE(runUntil([&] { return calls > before; }));
}

TEST_F(WorkspaceFileWatcherTest, ABurstGivesOneCallOnceTheDebouncePassed) {
    watcher.start({root}, [&] { ++calls; });
    for (const char* name : {"one.txt", "two.txt", "three.txt"})
        writeText(root / "a/b" / name, name);
    writeText(root / "file.txt", "two\n");
    ASSERT_TRUE(eventArrived());

    // At 399 ms nothing may have been called; the last millisecond completes the 400, and the four
    // writes count as one.
    queue.advance(kDebounce - 1ms);
    EXPECT_EQ(calls, 0);
    queue.advance(1ms);
    EXPECT_EQ(calls, 1);
}

TEST_F(WorkspaceFileWatcherTest, InstalledPackagesAreNotWatched) {
    fs::create_directories(root / "node_modules/react/cjs");
    watcher.start({root}, [&] { ++calls; });
    EXPECT_EQ(watcher.monitorCount(), 3u) << "the root, a and a/b";

    // Folders made later: packages installed later stay unwatched too.
    fs::create_directories(root / "a/node_modules/late");
    // Gives the test something to wait for: the count goes from 3 to 4 with a/c, and would pass 4
    // if the late packages were watched as well.
    fs::create_directories(root / "a/c");
    ASSERT_TRUE(runUntil([&] { return watcher.monitorCount() == 4; }));
    ASSERT_TRUE(eventArrived());
    queue.advance(kDebounce);
    EXPECT_EQ(watcher.monitorCount(), 4u);
    EXPECT_EQ(calls, 1);
}

TEST_F(WorkspaceFileWatcherTest, StopAndRestartDropWhatWasWatched) {
    struct Case {
        const char* name;
        // Runs once an event in root/a has arrived.
        std::function<void()> meanwhile;
        int calls;
        int otherCalls;
    };
    const std::vector<Case> cases{
        {"nothing", [] {}, 1, 0},
        {"stopped before the debounce passed", [&] { watcher.stop(); }, 0, 0},
        {"watching another folder", [&] { watcher.start({outside}, [&] { ++otherCalls; }); }, 0, 0},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        calls = otherCalls = 0;
        watcher.start({root / "a"}, [&] { ++calls; });
        writeText(root / "a/b/changed.txt", testCase.name);
        ASSERT_TRUE(eventArrived());
        testCase.meanwhile();
        queue.advance(kDebounce);
        EXPECT_EQ(calls, testCase.calls);
        EXPECT_EQ(otherCalls, testCase.otherCalls);
        // Stops and runs out the clock, so that nothing pending is left for the next row's
        // eventArrived() to mistake for a new event.
        watcher.stop();
        queue.advance(kDebounce);
    }

    // The replacement watch hears its own folder, and only once for both changes.
    watcher.start({root / "a"}, [&] { ++calls; });
    // A second start() replaces the first watch instead of adding to it, so the write in a/b must
    // go unheard.
    watcher.start({outside}, [&] { ++otherCalls; });
    calls = otherCalls = 0;
    writeText(root / "a/b/late.txt", "late");
    writeText(outside / "late.txt", "late");
    ASSERT_TRUE(eventArrived());
    queue.advance(kDebounce);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(otherCalls, 1);
}

TEST_F(WorkspaceFileWatcherTest, WatchesOnlyPathsThatExist) {
    watcher.start({root / "missing", root / "file.txt", outside}, [&] { ++calls; });
    EXPECT_EQ(watcher.watchedPaths(), (std::vector<fs::path>{root / "file.txt", outside}));

    watcher.start({root / "missing"}, [&] { ++calls; });
    EXPECT_TRUE(watcher.watchedPaths().empty());
    // Paths are filtered once, at start(): creating the folder afterwards does not bring it in.
    fs::create_directories(root / "missing");
    EXPECT_TRUE(watcher.watchedPaths().empty());

    // A watched file is heard on its own.
    watcher.start({root / "file.txt"}, [&] { ++calls; });
    writeText(root / "file.txt", "three\n");
    ASSERT_TRUE(eventArrived());
    queue.advance(kDebounce);
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace morvex
