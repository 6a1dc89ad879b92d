#pragma once

#include "platform/Error.h"
#include "platform/MainQueue.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace morvex {

class SecretStore;

// The secret store as the main thread uses it. Every call runs on a worker
// thread of this object's own, one at a time in the order made, so a keyring
// that is slow, locked behind its unlock prompt or not answering never holds
// up the main loop; the completion runs on a later turn of the main queue.
// A call that has no answer within `answerLimit` completes with
// kSecretServiceTimedOut, and its late answer is dropped.
//
// Made, used and destroyed on the main thread. Destroying it drops every
// completion still waiting and lets a call already inside the store finish
// first (waiting at most `answerLimit`), so the store may go right after it;
// a call that hangs longer is left to the worker, and then `store` must
// outlive it.
class BackgroundSecretStore {
  public:
    template <typename T> using Completion = std::function<void(Result<T>)>;

    struct Options {
        // Above the system store's own limit on one call, so its own failure
        // normally arrives first.
        std::chrono::milliseconds answerLimit{12'000};
    };

    BackgroundSecretStore(MainQueue& queue, SecretStore& store, Options options);
    BackgroundSecretStore(MainQueue& queue, SecretStore& store)
        : BackgroundSecretStore(queue, store, Options{}) {}
    ~BackgroundSecretStore();
    BackgroundSecretStore(const BackgroundSecretStore&) = delete;
    BackgroundSecretStore& operator=(const BackgroundSecretStore&) = delete;

    // As SecretStore's calls of the same names.
    void read(std::string service, std::string account, Completion<std::optional<std::string>> completion);
    void write(std::string service, std::string account, std::string secret, Completion<void> completion);
    void remove(std::string service, std::string account, Completion<void> completion);

    struct Worker;
    struct Call;

  private:
    template <typename T> void run(std::function<Result<T>(SecretStore&)> work, Completion<T> completion);

    MainQueue& m_queue;
    Options m_options;
    std::shared_ptr<Worker> m_worker;
    // Calls still waiting for their answer or their time limit.
    std::set<std::shared_ptr<Call>> m_calls;
};

} // namespace morvex
