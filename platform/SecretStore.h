#pragma once

#include "platform/Error.h"

#include <memory>
#include <optional>
#include <string>

namespace morvex {

// Secrets of the user (session tokens) kept by the desktop's secret service,
// one item per service and account, never in a plain file. Main thread only.
// Every call waits a bounded time, so a missing or locked service fails
// instead of hanging the application.
class SecretStore {
  public:
    virtual ~SecretStore() = default;

    // None when no item exists; an error when the service could not answer.
    virtual Result<std::optional<std::string>> read(const std::string& service,
                                                    const std::string& account) = 0;
    // Replaces the item's secret, or adds the item.
    virtual Result<void> write(const std::string& service, const std::string& account,
                               const std::string& secret) = 0;
    // Removing an item that is not there succeeds.
    virtual Result<void> remove(const std::string& service, const std::string& account) = 0;

    // The desktop's secret service (libsecret), shared by the process.
    static SecretStore& system();
};

} // namespace morvex
