#pragma once

#include "platform/SecretStore.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace morvex::test {

// A keyring that answers only when the test lets it: while the gate is
// closed every call waits inside the store, as a locked keyring waits on its
// unlock prompt or a hung service never answers. Counts the reads. Going away
// opens the gate and waits for the calls inside to leave.
class GatedSecretStore final : public SecretStore {
  public:
    ~GatedSecretStore() override {
        std::unique_lock lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_inside == 0; });
    }

    void close() {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void put(const std::string& service, const std::string& account, std::string secret) {
        std::lock_guard lock(m_mutex);
        m_items[{service, account}] = std::move(secret);
    }
    int reads() const {
        std::lock_guard lock(m_mutex);
        return m_reads;
    }
    // Calls waiting at the closed gate.
    int waiting() const {
        std::lock_guard lock(m_mutex);
        return m_inside;
    }

    Result<std::optional<std::string>> read(const std::string& service, const std::string& account) override {
        std::unique_lock lock(m_mutex);
        ++m_reads;
        pass(lock);
        auto found = m_items.find({service, account});
        if (found == m_items.end()) return std::optional<std::string>();
        return std::optional<std::string>(found->second);
    }
    Result<void> write(const std::string& service, const std::string& account,
                       const std::string& secret) override {
        std::unique_lock lock(m_mutex);
        pass(lock);
        m_items[{service, account}] = secret;
        return {};
    }
    Result<void> remove(const std::string& service, const std::string& account) override {
        std::unique_lock lock(m_mutex);
        pass(lock);
        m_items.erase({service, account});
        return {};
    }

  private:
    void pass(std::unique_lock<std::mutex>& lock) {
        ++m_inside;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
        --m_inside;
        m_changed.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    int m_reads = 0;
    int m_inside = 0;
    std::map<std::pair<std::string, std::string>, std::string> m_items;
};

} // namespace morvex::test
