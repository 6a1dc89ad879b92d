// The session vault: one keyring item per origin, read and written on the
// keyring's worker thread so a slow or locked keyring never stalls the window.

#include "cloud/account/CloudEncoding.h"
#include "cloud/account/MorvexCloud.h"
#include "cloud/account/MorvexCloudParts.h"
#include "platform/BackgroundSecretStore.h"
#include "platform/JsonWriter.h"

namespace morvex {

using namespace cloudparts;

void MorvexCloud::restoreSession() {
    m_restoring = true;
    auto weak = weak_from_this();
    auto generation = m_credentialGeneration;
    m_keyring->read(std::string(vaultService), m_origin,
                    [weak, generation](Result<std::optional<std::string>> stored) {
                        auto self = weak.lock();
                        // An origin change or a sign-in since then owns the session now.
                        if (!self || self->m_credentialGeneration != generation) return;
                        // A keyring that cannot be read, no item, or one that does not
                        // decode: signed out, and the item is left as it is.
                        if (stored && *stored)
                            if (auto json = parseJson(**stored))
                                if (auto session = cloudSessionFromJson(*json, self->wallNow()))
                                    self->m_session = std::move(*session);
                        self->endRestore();
                    });
}

void MorvexCloud::endRestore() {
    if (!m_restoring) return;
    m_restoring = false;
    auto waiting = std::exchange(m_afterRestore, {});
    auto weak = weak_from_this();
    // On a later turn, as every step of the account's operations.
    m_services.queue.post([weak, waiting = std::move(waiting)] {
        if (!weak.lock()) return;
        for (const auto& work : waiting)
            work();
    });
}

void MorvexCloud::afterRestore(std::function<void()> work) {
    if (!m_restoring) return work();
    m_afterRestore.push_back(std::move(work));
}

void MorvexCloud::vaultWrite(std::string data, Done done) {
    auto weak = weak_from_this();
    auto origin = m_origin;
    // The keyring replaces or adds in one call; which of the two was meant
    // decides the message.
    m_keyring->read(
        std::string(vaultService), origin,
        [weak, origin, data = std::move(data), done](Result<std::optional<std::string>> existing) {
            auto self = weak.lock();
            if (!self) return;
            bool exists = existing && existing->has_value();
            self->m_keyring->write(
                std::string(vaultService), origin, data, [weak, exists, done](Result<void> written) {
                    if (!weak.lock()) return;
                    if (!written)
                        return done(failCloud(exists ? "Couldn’t update your sign-in in the keyring."
                                                     : "Couldn’t store your sign-in in the keyring."));
                    done({});
                });
        });
}

void MorvexCloud::vaultDelete(std::function<void()> then) {
    m_keyring->remove(std::string(vaultService), m_origin,
                      [then = std::move(then)](Result<void>) { then(); });
}

} // namespace morvex
