#pragma once

#include "workspace/replica/WorkspaceReplicaCore.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvex {

class MainQueue;

// The collaboration replica of one open workspace canvas, as the main loop
// uses it: each operation runs on the replica's own thread, one at a time in
// the order asked, and its completion runs on the main queue. Script engines
// belong to the thread that made them, so the contexts are created, used and
// destroyed on that thread only.
//
// Destroying the replica drops the operations still waiting and never calls
// their completions; the one running ends on its own thread, which is joined
// away from the main thread (and before the program ends).
class WorkspaceReplica {
  public:
    template <typename T> using Completion = std::function<void(Result<T>)>;

    // Builds the two contexts from `state` on a new thread; `completion` gets
    // the replica or the failure. Call on the main queue's thread.
    // Whether every job handed to a replica thread has run or been dropped.
    static bool threadsIdle();

    static void create(MainQueue& queue, std::string state,
                       Completion<std::unique_ptr<WorkspaceReplica>> completion);

    // Runs `work`, a one-off use of the script engine with contexts of its
    // own (a first save's reading of a server state), on a thread of its own
    // and hands its result to `completion` on the main queue.
    template <typename T>
    static void runAlone(MainQueue& queue, std::function<Result<T>()> work, Completion<T> completion) {
        runOnOwnThread(queue, [work = std::move(work), completion = std::move(completion)]() mutable {
            auto result = std::make_shared<Result<T>>(work());
            return std::function<void()>(
                [result, completion = std::move(completion)] { completion(std::move(*result)); });
        });
    }

    ~WorkspaceReplica();
    WorkspaceReplica(const WorkspaceReplica&) = delete;
    WorkspaceReplica& operator=(const WorkspaceReplica&) = delete;

    // See WorkspaceReplicaCore for what each operation does.
    void prepare(MorvexDocument document, std::string checkpoint,
                 Completion<WorkspaceReplicaPrepared> completion);
    void merge(std::vector<std::string> states, MorvexDocument latest,
               Completion<WorkspaceReplicaMerged> completion);
    void rebase(MorvexDocument before, MorvexDocument after, Completion<WorkspaceReplicaMerged> completion);
    void undo(MorvexDocument document, bool redo, Completion<WorkspaceCRDTResult> completion);

  private:
    class Worker;
    // Runs `work` on a new thread; what it returns runs on the main queue.
    static void runOnOwnThread(MainQueue& queue, std::function<std::function<void()>()> work);
    // Lets go of a worker away from the main thread.
    static void retire(std::shared_ptr<Worker> worker);
    explicit WorkspaceReplica(std::shared_ptr<Worker> worker);

    template <typename T>
    void schedule(std::function<Result<T>(WorkspaceReplicaCore&)> operation, Completion<T> completion);

    std::shared_ptr<Worker> m_worker;
    // False once the replica is gone: set and read on the main queue's thread
    // only, so a finished operation never reaches a completion of the past.
    std::shared_ptr<bool> m_alive;
};

} // namespace morvex
