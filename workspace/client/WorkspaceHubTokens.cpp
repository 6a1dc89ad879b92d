// Session tokens: read from the keyring once per origin off the main thread,
// kept in memory, and kept in step with what is stored and forgotten.

#include "platform/BackgroundSecretStore.h"
#include "platform/SecretStore.h"
#include "workspace/client/WorkspaceHub.h"
#include "workspace/client/WorkspaceHubPrivate.h"

#include <glib.h>

namespace morvex {

namespace {

constexpr std::string_view kRejoin = "Join this workspace again in Settings → Workspaces to reconnect.";
constexpr std::string_view kKeyringUnavailable =
    "Morvex couldn’t read your workspace access because the keyring isn’t available. Your changes are "
    "kept on this computer.";
constexpr std::string_view kKeyringSilent =
    "The keyring didn’t answer, so Morvex couldn’t read your workspace access. Unlock the keyring, then "
    "try again. Your changes are kept on this computer.";
constexpr std::string_view kTokenPending = "Morvex is still reading your workspace access from the keyring.";
constexpr std::string_view kTokenNotSaved = "Morvex couldn’t save your workspace access in the keyring.";
constexpr std::string_view kTokenNotUpdated = "Morvex couldn’t update your workspace access in the keyring.";

// The error for an origin with no usable token, as opposed to a keyring that couldn't be read.
Error rejoin() {
    return workspaceError(std::string(kRejoin), kWorkspaceNoToken);
}

// A keyring that timed out gets a sentence about unlocking it, any other failure the general one.
// The code is the same, so callers can treat both alike.
Error keyringError(const Error& cause) {
    return workspaceError(
        std::string(cause.code == kSecretServiceTimedOut ? kKeyringSilent : kKeyringUnavailable),
        kWorkspaceKeyring);
}

// The inner optional of TokenEntry::known: none here means the keyring was asked and had nothing
// usable.
Result<std::string> answerOf(const std::optional<std::string>& known) {
    if (!known) return std::unexpected(rejoin());
    return *known;
}

} // namespace

// Delivers the token on a later turn or once a read ends, never inside this call, so callers may
// still be setting up when they ask.
void WorkspaceHub::token(const std::string& origin, Completion<std::string> completion) {
    // A provider replaces the keyring altogether; neither the map nor a read is involved.
    if (m_tokenProvider) {
        Handoff::post(m_handoff, [answer = m_tokenProvider(origin), completion = std::move(completion)] {
            completion(answer);
        });
        return;
    }
    auto& entry = m_tokens[origin];
    if (entry.known) {
        Handoff::post(m_handoff, [answer = answerOf(*entry.known), completion = std::move(completion)] {
            completion(answer);
        });
        return;
    }
    // Queued before the read is requested. If one is already running, readToken returns at once
    // and this waiter shares its answer.
    entry.waiters.push_back(std::move(completion));
    readToken(origin);
}

void WorkspaceHub::readToken(const std::string& origin) {
    auto& entry = m_tokens[origin];
    if (entry.known || entry.reading) return;
    entry.reading = true;
    // Drawn from a counter for the whole hub, so a read started after a forgotten one never has
    // the same number.
    entry.generation = ++m_tokenGeneration;
    m_keyring->read(std::string(kService), origin,
                    [this, origin, generation = entry.generation](Result<std::optional<std::string>> stored) {
                        tokenRead(origin, generation, std::move(stored));
                    });
}

void WorkspaceHub::tokenRead(const std::string& origin, std::uint64_t generation,
                             Result<std::optional<std::string>> stored) {
    // Say read 4 is running when the token is dropped and a new request starts read 5: the answer
    // to 4 fails the generation check and read 5 still serves its waiters.
    auto found = m_tokens.find(origin);
    // Forgotten or stored meanwhile: what is known now is newer than this.
    if (found == m_tokens.end() || !found->second.reading || found->second.generation != generation) return;
    // Moved out before the entry is erased or changed, because the waiters are called at the very
    // end, when the map is already up to date.
    auto waiters = std::move(found->second.waiters);
    Result<std::string> answer = std::unexpected(rejoin());
    if (!stored) {
        // Not kept: the next request reads again.
        answer = std::unexpected(keyringError(stored.error()));
        m_tokens.erase(found);
    } else {
        const auto& token = *stored;
        // A token that isn't valid UTF-8 is treated like none, so it never reaches a request
        // header.
        bool usable = token && g_utf8_validate(token->data(), static_cast<gssize>(token->size()), nullptr);
        found->second.reading = false;
        // None is remembered as well, so the keyring isn't asked again for this origin until a
        // token is stored or dropped.
        found->second.known = usable ? token : std::nullopt;
        if (usable) answer = *token;
    }
    for (auto& waiter : waiters)
        waiter(answer);
}

// Writes the token to the keyring first and to memory only if that worked, so a failed save leaves
// the known token and its waiters as they were.
void WorkspaceHub::storeToken(std::string token, std::string origin, Completion<void> completion) {
    // The keyring replaces or adds in one call; which of the two failed
    // decides the sentence.
    m_keyring->read(
        std::string(kService), origin,
        [this, token = std::move(token), origin = std::move(origin),
         completion = std::move(completion)](Result<std::optional<std::string>> existing) mutable {
            // A failed read counts as replacing; it affects only the wording of an error, and the
            // write is tried regardless.
            bool replacing = !existing || existing->has_value();
            m_keyring->write(
                std::string(kService), origin, token,
                [this, token, origin, replacing, completion = std::move(completion)](Result<void> written) {
                    if (!written)
                        return completion(std::unexpected(
                            workspaceError(std::string(replacing ? kTokenNotUpdated : kTokenNotSaved))));
                    auto& entry = m_tokens[origin];
                    auto waiters = std::move(entry.waiters);
                    // Resetting the entry clears its reading flag, so a keyring read still under
                    // way is ignored by tokenRead. The waiters were taken out first and get the
                    // new token now.
                    entry = TokenEntry{};
                    entry.known = std::optional<std::string>(token);
                    for (auto& waiter : waiters)
                        waiter(token);
                    completion({});
                });
        });
}

// Forgets the token in memory and tells those waiting to join again. The keyring isn't touched
// here, so a later request reads it afresh.
void WorkspaceHub::dropToken(const std::string& origin) {
    auto found = m_tokens.find(origin);
    if (found == m_tokens.end()) return;
    auto waiters = std::move(found->second.waiters);
    // Erased before the waiters run, so one that asks again starts a new read instead of joining
    // the old entry.
    m_tokens.erase(found);
    for (auto& waiter : waiters)
        waiter(std::unexpected(rejoin()));
}

// Answers at once for callers that can't wait, such as the live socket.
Result<std::string> WorkspaceHub::tokenInMemory(const std::string& origin) {
    if (m_tokenProvider) return m_tokenProvider(origin);
    auto found = m_tokens.find(origin);
    if (found != m_tokens.end() && found->second.known) return answerOf(*found->second.known);
    // Starts the read, or leaves a running one alone, so that a later call can succeed. Until then
    // the pending code sets this case apart from having no token.
    readToken(origin);
    return std::unexpected(workspaceError(std::string(kTokenPending), kWorkspaceTokenPending));
}

} // namespace morvex
