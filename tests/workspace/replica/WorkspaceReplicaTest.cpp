/*
 * Checks the threading around the replica: operations are handed over on the test's thread, run
 * elsewhere, and report back through a main queue. The test plays the main loop itself by running
 * the posted completions one by one, so it decides when a result arrives. Creation is asynchronous
 * too, and its completion has to be run before there is a replica to call. The list of posts is
 * shared between the threads and guarded by a mutex.
 */
#include "workspace/replica/WorkspaceReplica.h"

#include "platform/ManualMainQueue.h"
#include "tests/workspace/replica/ReplicaFixtures.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace morvex {
namespace {

using namespace test;

// A main queue whose posts a test runs one at a time, waiting for the
// replica's thread to deliver them; timers are not used here.
class WaitingMainQueue final : public MainQueue {
  public:
    void post(std::function<void()> work) override {
        {
            // The inner block releases the mutex before the notification, so the woken thread does
            // not run straight into a lock that is still held.
            std::lock_guard lock(m_mutex);
            m_posts.push_back(std::move(work));
            // Noted here because post runs on the thread that delivers the work; once the work is
            // run, that thread can no longer be told.
            m_posted.push_back(std::this_thread::get_id());
        }
        m_arrived.notify_all();
    }
    Timer postAfter(std::chrono::milliseconds delay, std::function<void()> callback) override {
        return m_timers.postAfter(delay, std::move(callback));
    }
    Timer every(std::chrono::milliseconds interval, std::function<void()> callback) override {
        return m_timers.every(interval, std::move(callback));
    }
    std::chrono::steady_clock::time_point now() const override { return m_timers.now(); }

    // Waits for the next post and runs it here.
    void runNext() {
        // The work is moved out and run after the lock is released. A completion may post again,
        // and with the mutex still held that would deadlock.
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            // The condition covers a post that came before the wait as well as a wakeup without
            // one. There is no time limit, so call this only when a post is due.
            m_arrived.wait(lock, [this] { return !m_posts.empty(); });
            work = std::move(m_posts.front());
            m_posts.pop_front();
        }
        work();
    }

    // Runs what has been posted so far, without waiting for more.
    void runPending() {
        std::deque<std::function<void()>> posts;
        {
            std::lock_guard lock(m_mutex);
            // Takes the whole list in one step: work posted while these run lands in the emptied
            // list and stays there for a later call.
            posts.swap(m_posts);
        }
        for (auto& work : posts)
            work();
    }

    // Returns a copy made under the lock. Entries stay after their work has run, so the list
    // covers all posts since the queue was made.
    std::vector<std::thread::id> postingThreads() {
        std::lock_guard lock(m_mutex);
        return m_posted;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<std::function<void()>> m_posts;
    std::vector<std::thread::id> m_posted;
    ManualMainQueue m_timers;
};

// The completion writes to a local variable by reference, which holds only because runNext runs it
// before this function returns.
std::unique_ptr<WorkspaceReplica> createReplica(WaitingMainQueue& queue, const std::string& state) {
    std::unique_ptr<WorkspaceReplica> replica;
    WorkspaceReplica::create(queue, state, [&](Result<std::unique_ptr<WorkspaceReplica>> created) {
        replica = valueOf(std::move(created));
    });
    queue.runNext();
    return replica;
}

TEST(WorkspaceReplicaTest, OperationsRunInOrderOffTheMainThreadAndCompleteOnIt) {
    WaitingMainQueue queue;
    const auto state = valueOf(newCRDT()->edit(sampleDocument(), "")).state;
    auto replica = createReplica(queue, state);
    ASSERT_TRUE(replica);

    auto edited = sampleDocument();
    edited.title = "Edited";
    // Needs no lock: the completions that fill it run inside runNext, on this thread.
    std::vector<std::string> seen;
    const auto mainThread = std::this_thread::get_id();
    replica->prepare(edited, state, [&](Result<WorkspaceReplicaPrepared> prepared) {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        seen.push_back("prepare " + valueOf(std::move(prepared)).local.document.title);
    });
    // Queued without waiting for prepare. It yields the sample's title only if the prepared edit
    // is already in the replica, so the text it records also proves the order.
    replica->undo(edited, false, [&](Result<WorkspaceCRDTResult> undone) {
        seen.push_back("undo " + valueOf(std::move(undone)).document.title);
    });
    // After the undo the local side equals the sample document again, and so does the server side:
    // the merge reports clean.
    replica->merge({}, sampleDocument(), [&](Result<WorkspaceReplicaMerged> merged) {
        seen.push_back("merge " + std::string(valueOf(std::move(merged)).dirty ? "dirty" : "clean"));
    });
    for (int i = 0; i < 3; ++i)
        queue.runNext();
    EXPECT_EQ(seen, (std::vector<std::string>{"prepare Edited", "undo Team canvas", "merge clean"}));
    // Includes the post that completed the creation, so that one must come from another thread as
    // well.
    for (const auto& thread : queue.postingThreads())
        EXPECT_NE(thread, mainThread);
}

TEST(WorkspaceReplicaTest, CreateReportsAnUnreadableState) {
    WaitingMainQueue queue;
    std::optional<Error> failure;
    WorkspaceReplica::create(queue, "////////", [&](Result<std::unique_ptr<WorkspaceReplica>> created) {
        // A failed assertion in here only leaves the lambda, not the test, which is why failure is
        // checked again outside.
        ASSERT_FALSE(created);
        failure = created.error();
    });
    queue.runNext();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, kCollaborationErrorCode);
}

// Dropping a replica neither waits for its running operation nor lets that
// operation reach the main queue afterwards: a tab closed mid-merge keeps the
// window responsive, and a queue gone at exit is never posted to.
TEST(WorkspaceReplicaTest, AGoneReplicaNeverCompletesNorTouchesTheQueue) {
    // Held by pointer so that the test can destroy the queue while the replica's thread may still
    // be at work.
    auto queue = std::make_unique<WaitingMainQueue>();
    auto replica = createReplica(*queue, valueOf(newCRDT()->edit(sampleDocument(), "")).state);
    ASSERT_TRUE(replica);
    bool completed = false;
    // Several operations, so that some are likely to be still running or waiting when the replica
    // is dropped.
    for (int i = 0; i < 3; ++i)
        replica->rebase(sampleDocument(), sampleDocument(),
                        [&](Result<WorkspaceReplicaMerged>) { completed = true; });
    replica.reset();
    // Runs completions that were posted before the drop. They too must find the replica gone and
    // leave completed unset.
    queue->runPending();
    queue.reset();
    // Waits up to 1000 times 10 ms, about ten seconds. Only once the threads are idle is it
    // certain that no late completion can follow, so completed is checked after this.
    for (int waited = 0; waited < 1000 && !WorkspaceReplica::threadsIdle(); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(WorkspaceReplica::threadsIdle());
    EXPECT_FALSE(completed);
}

} // namespace
} // namespace morvex
