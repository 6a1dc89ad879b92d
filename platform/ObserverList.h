#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace morvex {

// Callbacks told of a change, each for as long as its Subscription lives. An
// observer may subscribe or unsubscribe anyone, itself included, while being
// told; one removed that way is not called afterwards. Main thread only.
template <typename... Args> class ObserverList {
    using Observers = std::map<std::uint64_t, std::function<void(Args...)>>;

  public:
    class Subscription {
      public:
        Subscription() = default;
        Subscription(std::weak_ptr<Observers> observers, std::uint64_t id)
            : m_observers(std::move(observers)), m_id(id) {}
        ~Subscription() { cancel(); }
        Subscription(Subscription&& other) noexcept
            : m_observers(std::exchange(other.m_observers, {})), m_id(other.m_id) {}
        Subscription& operator=(Subscription&& other) noexcept {
            if (this != &other) {
                cancel();
                m_observers = std::exchange(other.m_observers, {});
                m_id = other.m_id;
            }
            return *this;
        }
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;

        void cancel() {
            if (auto observers = m_observers.lock()) observers->erase(m_id);
            m_observers.reset();
        }

      private:
        std::weak_ptr<Observers> m_observers;
        std::uint64_t m_id = 0;
    };

    [[nodiscard]] Subscription add(std::function<void(Args...)> observer) {
        auto id = m_nextID++;
        m_observers->emplace(id, std::move(observer));
        return Subscription(m_observers, id);
    }

    void notify(const Args&... args) {
        std::vector<std::uint64_t> ids;
        for (const auto& entry : *m_observers)
            ids.push_back(entry.first);
        // The list itself may go with its owner while an observer runs.
        auto observers = m_observers;
        for (auto id : ids) {
            auto found = observers->find(id);
            if (found == observers->end()) continue;
            auto observer = found->second;
            observer(args...);
        }
    }

    // Forgets every observer, for an owner being torn down.
    void clear() { m_observers->clear(); }

  private:
    std::shared_ptr<Observers> m_observers = std::make_shared<Observers>();
    std::uint64_t m_nextID = 1;
};

} // namespace morvex
