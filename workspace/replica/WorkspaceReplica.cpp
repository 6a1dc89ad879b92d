#include "workspace/replica/WorkspaceReplica.h"

#include "platform/MainQueue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace morvex {
namespace {

// Jobs submitted to replica threads and not yet run or dropped. A program that
// ends while one is left (a replica being built as the window closes) waits a
// moment for it, instead of tearing down the script engine and the statics
// under its feet.
class PendingJobs {
  public:
    ~PendingJobs() {
        std::unique_lock lock(m_mutex);
        m_idle.wait_for(lock, std::chrono::seconds(10), [this] { return m_pending == 0; });
    }

    void begin() {
        std::lock_guard lock(m_mutex);
        ++m_pending;
    }

    void end() {
        {
            std::lock_guard lock(m_mutex);
            --m_pending;
        }
        m_idle.notify_all();
    }

    bool idle() {
        std::lock_guard lock(m_mutex);
        return m_pending == 0;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_pending = 0;
};

PendingJobs& pendingJobs() {
    static PendingJobs jobs;
    return jobs;
}

// Lets go of replica threads away from the main thread: a dropped replica's
// thread may be in the middle of a merge of thousands of items, or tearing
// down its script contexts, and joining it would hold up the window for as
// long. The process waits for the threads it was handed when it ends.
template <typename Owner> class ThreadReaper {
  public:
    ThreadReaper() : m_thread([this] { run(); }) {}

    ~ThreadReaper() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void retire(std::shared_ptr<Owner> owner) {
        {
            std::lock_guard lock(m_mutex);
            m_retired.push_back(std::move(owner));
        }
        m_wake.notify_one();
    }

  private:
    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || !m_retired.empty(); });
            if (m_retired.empty()) break;
            auto owner = std::move(m_retired.front());
            m_retired.pop_front();
            lock.unlock();
            owner.reset();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Owner>> m_retired;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace

// The replica's thread: runs jobs in order against the core, which it alone
// creates, touches and destroys.
class WorkspaceReplica::Worker {
  public:
    explicit Worker(MainQueue& queue) : m_queue(queue) {
        // Made here, on the main thread, before any job, so that it is
        // destroyed after every static the jobs use.
        pendingJobs();
        m_thread = std::thread([this] { run(); });
    }

    ~Worker() {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            dropped.swap(m_jobs);
        }
        for (std::size_t job = 0; job < dropped.size(); ++job)
            pendingJobs().end();
        m_wake.notify_one();
        // The last owner normally lets go on the main thread; should it ever be
        // this thread, waiting for itself would never end.
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void submit(std::function<void()> job) {
        pendingJobs().begin();
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    MainQueue& queue() { return m_queue; }

    // Hands a finished job's outcome to the main queue, unless the replica
    // has been dropped: the queue may then be gone before this thread is
    // done, and nobody waits for the outcome.
    void postToMain(std::function<void()> task) {
        std::lock_guard lock(m_postMutex);
        if (!m_abandoned) m_queue.post(std::move(task));
    }

    // Called on the main thread when the replica is dropped; waits at most
    // for a post in progress, never for a job.
    void abandon() {
        std::lock_guard lock(m_postMutex);
        m_abandoned = true;
    }
    // Only for jobs, on this worker's thread.
    std::unique_ptr<WorkspaceReplicaCore>& core() { return m_core; }

  private:
    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_stopping) break;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
            pendingJobs().end();
        }
        m_core.reset();
    }

    MainQueue& m_queue;
    std::mutex m_postMutex;
    bool m_abandoned = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::unique_ptr<WorkspaceReplicaCore> m_core;
    std::thread m_thread;
};

bool WorkspaceReplica::threadsIdle() {
    return pendingJobs().idle();
}

void WorkspaceReplica::create(MainQueue& queue, std::string state,
                              Completion<std::unique_ptr<WorkspaceReplica>> completion) {
    auto worker = std::make_shared<Worker>(queue);
    Worker* raw = worker.get();
    // The worker's only owner travels with the job and comes back to the main
    // queue, so it is never released on its own thread.
    raw->submit([raw, owner = std::move(worker), state = std::move(state),
                 completion = std::move(completion)]() mutable {
        auto core = WorkspaceReplicaCore::create(state);
        std::optional<Error> failure;
        if (core)
            raw->core() = std::move(*core);
        else
            failure = core.error();
        raw->queue().post([owner = std::move(owner), failure = std::move(failure),
                           completion = std::move(completion)]() mutable {
            if (failure) {
                owner.reset();
                completion(std::unexpected(std::move(*failure)));
                return;
            }
            completion(std::unique_ptr<WorkspaceReplica>(new WorkspaceReplica(std::move(owner))));
        });
    });
}

void WorkspaceReplica::retire(std::shared_ptr<Worker> worker) {
    // Made after the job counter (every worker makes that first), so it is
    // gone, with every thread it was handed joined, before the counter is.
    static ThreadReaper<Worker> reaper;
    reaper.retire(std::move(worker));
}

void WorkspaceReplica::runOnOwnThread(MainQueue& queue, std::function<std::function<void()>()> work) {
    auto worker = std::make_shared<Worker>(queue);
    Worker* raw = worker.get();
    raw->submit([raw, owner = std::move(worker), work = std::move(work)]() mutable {
        auto finish = work();
        // The worker comes back to the main queue with the result, and is let go from there.
        raw->queue().post([owner = std::move(owner), finish = std::move(finish)]() mutable {
            retire(std::move(owner));
            finish();
        });
    });
}

WorkspaceReplica::WorkspaceReplica(std::shared_ptr<Worker> worker)
    : m_worker(std::move(worker)), m_alive(std::make_shared<bool>(true)) {}

WorkspaceReplica::~WorkspaceReplica() {
    *m_alive = false;
    m_worker->abandon();
    retire(std::move(m_worker));
}

template <typename T>
void WorkspaceReplica::schedule(std::function<Result<T>(WorkspaceReplicaCore&)> operation,
                                Completion<T> completion) {
    Worker* worker = m_worker.get();
    worker->submit([worker, alive = m_alive, operation = std::move(operation),
                    completion = std::move(completion)]() mutable {
        Result<T> result = operation(*worker->core());
        worker->postToMain([alive = std::move(alive), result = std::move(result),
                            completion = std::move(completion)]() mutable {
            if (*alive) completion(std::move(result));
        });
    });
}

void WorkspaceReplica::prepare(MorvexDocument document, std::string checkpoint,
                               Completion<WorkspaceReplicaPrepared> completion) {
    schedule<WorkspaceReplicaPrepared>(
        [document = std::move(document), checkpoint = std::move(checkpoint)](WorkspaceReplicaCore& core) {
            return core.prepare(document, checkpoint);
        },
        std::move(completion));
}

void WorkspaceReplica::merge(std::vector<std::string> states, MorvexDocument latest,
                             Completion<WorkspaceReplicaMerged> completion) {
    schedule<WorkspaceReplicaMerged>([states = std::move(states), latest = std::move(latest)](
                                         WorkspaceReplicaCore& core) { return core.merge(states, latest); },
                                     std::move(completion));
}

void WorkspaceReplica::rebase(MorvexDocument before, MorvexDocument after,
                              Completion<WorkspaceReplicaMerged> completion) {
    schedule<WorkspaceReplicaMerged>([before = std::move(before), after = std::move(after)](
                                         WorkspaceReplicaCore& core) { return core.rebase(before, after); },
                                     std::move(completion));
}

void WorkspaceReplica::undo(MorvexDocument document, bool redo, Completion<WorkspaceCRDTResult> completion) {
    schedule<WorkspaceCRDTResult>([document = std::move(document),
                                   redo](WorkspaceReplicaCore& core) { return core.undo(document, redo); },
                                  std::move(completion));
}

} // namespace morvex
