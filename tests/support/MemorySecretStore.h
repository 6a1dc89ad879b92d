#pragma once

#include "platform/SecretStore.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace morvex::test {

// Keeps secrets in memory for one test. `failing` makes every call fail the
// way an unreachable or locked service does. The calls come from the
// keyring's worker thread: a test sets `items` and `failing` while no call
// runs, and reads an item that a call may be changing through `item`.
class MemorySecretStore final : public SecretStore {
  public:
    Result<std::optional<std::string>> read(const std::string& service, const std::string& account) override {
        std::lock_guard lock(m_mutex);
        if (failing) return unavailable();
        auto found = items.find({service, account});
        if (found == items.end()) return std::optional<std::string>();
        return std::optional<std::string>(found->second);
    }

    Result<void> write(const std::string& service, const std::string& account,
                       const std::string& secret) override {
        std::lock_guard lock(m_mutex);
        if (failing) return unavailable();
        items[{service, account}] = secret;
        return {};
    }

    Result<void> remove(const std::string& service, const std::string& account) override {
        std::lock_guard lock(m_mutex);
        if (failing) return unavailable();
        items.erase({service, account});
        return {};
    }

    std::optional<std::string> item(const std::string& service, const std::string& account) const {
        std::lock_guard lock(m_mutex);
        auto found = items.find({service, account});
        if (found == items.end()) return std::nullopt;
        return found->second;
    }

    // Keyed by (service, account).
    std::map<std::pair<std::string, std::string>, std::string> items;
    bool failing = false;

  private:
    static std::unexpected<Error> unavailable() {
        return fail("The keyring is not available.", std::string(kSecretServiceUnavailable));
    }

    mutable std::mutex m_mutex;
};

} // namespace morvex::test
