#include "platform/BackgroundSecretStore.h"

#include "platform/SecretStore.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace morvex {

// What the worker thread shares with its owner. The thread holds it strongly
// and outlives the owner when a call is still running; the owner clears
// `queue` when it goes, so late answers are dropped.
struct BackgroundSecretStore::Worker {
    SecretStore* store = nullptr;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    MainQueue* queue = nullptr;
    bool started = false;
    bool stopped = false;
    // A call is inside the store.
    bool running = false;

    void post(std::function<void()> work) {
        std::lock_guard lock(mutex);
        if (queue) queue->post(std::move(work));
    }

    static void loop(std::shared_ptr<Worker> worker) {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(worker->mutex);
                worker->wake.wait(lock, [&] { return worker->stopped || !worker->jobs.empty(); });
                if (worker->stopped) return;
                job = std::move(worker->jobs.front());
                worker->jobs.pop_front();
                worker->running = true;
            }
            job();
            {
                std::lock_guard lock(worker->mutex);
                worker->running = false;
            }
            worker->wake.notify_all();
        }
    }
};

// One call from its start until its answer or its time limit, whichever comes
// first. Only the main thread touches it; the worker holds it weakly.
struct BackgroundSecretStore::Call {
    virtual ~Call() = default;
    BackgroundSecretStore* owner = nullptr;
    bool finished = false;
    Timer deadline;
};

namespace {

template <typename T> struct TypedCall final : BackgroundSecretStore::Call {
    BackgroundSecretStore::Completion<T> completion;
};

} // namespace

BackgroundSecretStore::BackgroundSecretStore(MainQueue& queue, SecretStore& store, Options options)
    : m_queue(queue), m_options(options), m_worker(std::make_shared<Worker>()) {
    m_worker->store = &store;
    m_worker->queue = &queue;
}

BackgroundSecretStore::~BackgroundSecretStore() {
    {
        std::unique_lock lock(m_worker->mutex);
        m_worker->stopped = true;
        m_worker->queue = nullptr;
        m_worker->jobs.clear();
        m_worker->wake.notify_all();
        // A call inside the store normally ends at once: let it, so the store
        // can go after its owner. One that hangs is left to the worker after
        // the limit (the process-wide store never goes).
        m_worker->wake.wait_for(lock, m_options.answerLimit, [&] { return !m_worker->running; });
    }
    m_calls.clear();
}

template <typename T>
void BackgroundSecretStore::run(std::function<Result<T>(SecretStore&)> work, Completion<T> completion) {
    auto call = std::make_shared<TypedCall<T>>();
    call->owner = this;
    call->completion = std::move(completion);
    m_calls.insert(call);

    // Runs on the main thread, for the answer or the time limit, whichever
    // is first; nothing once the owner is gone.
    auto finish = [](const std::weak_ptr<TypedCall<T>>& weak, Result<T> result) {
        auto call = weak.lock();
        if (!call || call->finished) return;
        call->finished = true;
        call->deadline.cancel();
        auto done = std::move(call->completion);
        call->owner->m_calls.erase(call);
        // Last: the completion may destroy the owner.
        if (done) done(std::move(result));
    };

    std::weak_ptr<TypedCall<T>> weak = call;
    call->deadline = m_queue.postAfter(m_options.answerLimit, [weak, finish] {
        finish(weak, fail("The keyring didn’t answer in time.", std::string(kSecretServiceTimedOut)));
    });

    auto job = [worker = std::weak_ptr<Worker>(m_worker), work = std::move(work), weak, finish] {
        auto strong = worker.lock();
        if (!strong) return;
        auto result = work(*strong->store);
        strong->post(
            [weak, finish, result = std::move(result)]() mutable { finish(weak, std::move(result)); });
    };
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->jobs.push_back(std::move(job));
        if (!m_worker->started) {
            m_worker->started = true;
            std::thread(&Worker::loop, m_worker).detach();
        }
    }
    m_worker->wake.notify_one();
}

void BackgroundSecretStore::read(std::string service, std::string account,
                                 Completion<std::optional<std::string>> completion) {
    run<std::optional<std::string>>([service = std::move(service), account = std::move(account)](
                                        SecretStore& store) { return store.read(service, account); },
                                    std::move(completion));
}

void BackgroundSecretStore::write(std::string service, std::string account, std::string secret,
                                  Completion<void> completion) {
    run<void>([service = std::move(service), account = std::move(account), secret = std::move(secret)](
                  SecretStore& store) { return store.write(service, account, secret); },
              std::move(completion));
}

void BackgroundSecretStore::remove(std::string service, std::string account, Completion<void> completion) {
    run<void>([service = std::move(service),
               account = std::move(account)](SecretStore& store) { return store.remove(service, account); },
              std::move(completion));
}

} // namespace morvex
