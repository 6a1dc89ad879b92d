#pragma once

#include "platform/SecretStore.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace morvex::test {

// Keeps secrets in memory for one test. `failing` makes every call fail the
// way an unreachable or locked service does.
class MemorySecretStore final : public SecretStore {
  public:
    Result<std::optional<std::string>> read(const std::string& service, const std::string& account) override {
        if (failing) return unavailable();
        auto found = items.find({service, account});
        if (found == items.end()) return std::optional<std::string>();
        return std::optional<std::string>(found->second);
    }

    Result<void> write(const std::string& service, const std::string& account,
                       const std::string& secret) override {
        if (failing) return unavailable();
        items[{service, account}] = secret;
        return {};
    }

    Result<void> remove(const std::string& service, const std::string& account) override {
        if (failing) return unavailable();
        items.erase({service, account});
        return {};
    }

    // Keyed by (service, account).
    std::map<std::pair<std::string, std::string>, std::string> items;
    bool failing = false;

  private:
    static std::unexpected<Error> unavailable() {
        return fail("The secret service is not available.", "secret-service");
    }
};

} // namespace morvex::test
