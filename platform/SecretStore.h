#pragma once

#include "platform/Error.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// Codes of the failures of a secret-store call: the service could not be
// reached or refused, or it did not answer in time (a locked keyring waiting
// on its unlock prompt, a service that hangs).
inline constexpr std::string_view kSecretServiceUnavailable = "secret-service";
inline constexpr std::string_view kSecretServiceTimedOut = "secret-service.timedOut";

// Secrets of the user (session tokens) kept by the desktop's secret service,
// one item per service and account, never in a plain file. Every call blocks
// until the service answers, for a bounded time, so a missing or locked
// service fails instead of hanging: call it from a worker thread, never the
// main thread (BackgroundSecretStore does that for the main thread).
// Implementations are safe to call from any one thread at a time.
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
