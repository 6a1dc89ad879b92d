#pragma once

#include "agent/AgentCommand.h"
#include "agent/AgentProvider.h"
#include "platform/MainQueue.h"
#include "platform/ObserverList.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// Whether each agent provider can run here and how it is signed in, and the
// repairs: installing its adapter, signing in and out. One object for the
// whole application, shared by every tab. Main queue only.
class AgentSetup {
  public:
    enum class Status {
        checking,
        missingRuntime,
        missingProvider,
        signedOut,
        chatGPT,
        claudeAccount,
        apiBilling,
        unknown
    };

    enum class Published { statuses, currentOperation, operationTitle, error, canCancel };

    // The executable search list, read afresh for every lookup.
    using SearchList = std::function<std::vector<std::string>()>;
    using Done = std::function<void()>;

    // Over the application's main context, with the search list of the
    // process environment.
    static AgentSetup& shared();

    explicit AgentSetup(MainQueue& queue, SearchList searchList = nullptr);
    // Kills a command still running.
    ~AgentSetup();
    AgentSetup(const AgentSetup&) = delete;
    AgentSetup& operator=(const AgentSetup&) = delete;

    [[nodiscard]] ObserverList<Published>::Subscription observe(std::function<void(Published)> observer) {
        return m_observers.add(std::move(observer));
    }

    const std::map<AgentProvider, Status>& statuses() const { return m_statuses; }
    // A provider not checked yet reads as checking.
    Status status(AgentProvider provider) const;
    const std::optional<AgentProvider>& currentOperation() const { return m_currentOperation; }
    const std::optional<std::string>& operationTitle() const { return m_operationTitle; }
    const std::optional<std::string>& error() const { return m_error; }
    bool canCancel() const { return m_canCancel; }

    // What a successful sign-out asks of the application: disconnecting the
    // conversation of every tab that uses the provider.
    void setDisconnectSessions(std::function<void(AgentProvider)> disconnect) {
        m_disconnectSessions = std::move(disconnect);
    }

    // Re-reads both providers' status. Callers that come while a refresh
    // runs share it; one that comes during an operation returns at once.
    void refresh(Done done = nullptr);
    // Installs what is missing or signs in, as the provider's status asks.
    void connect(AgentProvider provider, Done done = nullptr);
    // Signs the provider's program out and disconnects its conversations.
    void signOut(AgentProvider provider, Done done = nullptr);
    // Stops a running installation or sign-in.
    void cancel();

    // How a provider program's status answer reads.
    static Status codexStatus(std::string_view output, int exitCode);
    static Status claudeStatus(std::string_view output);

  private:
    using Ran = std::function<void(Result<AgentCommandOutcome>)>;

    template <typename T> void publish(Published field, T& member, T value) {
        if (member == value) return;
        member = std::move(value);
        m_observers.notify(field);
    }
    void setStatus(AgentProvider provider, Status status);
    void setOperation(std::optional<AgentProvider> provider) {
        publish(Published::currentOperation, m_currentOperation, provider);
    }
    void setOperationTitle(std::optional<std::string> title) {
        publish(Published::operationTitle, m_operationTitle, std::move(title));
    }
    void setError(std::optional<std::string> error) { publish(Published::error, m_error, std::move(error)); }
    void setCanCancel(bool canCancel) { publish(Published::canCancel, m_canCancel, canCancel); }

    std::optional<std::string> resolve(std::string_view name) const;
    void afterRefresh(Done next);
    void check(AgentProvider provider, Done done);
    void install(AgentProvider provider, std::function<void(bool installed)> next);
    void signIn(AgentProvider provider, Done finish);
    void finishOperation(const Done& done);
    void run(const std::string& executable, std::vector<std::string> arguments, bool cancellable, Ran ran);

    MainQueue& m_queue;
    SearchList m_searchList;
    std::function<void(AgentProvider)> m_disconnectSessions;
    ObserverList<Published> m_observers;

    std::map<AgentProvider, Status> m_statuses;
    std::optional<AgentProvider> m_currentOperation;
    std::optional<std::string> m_operationTitle;
    std::optional<std::string> m_error;
    bool m_canCancel = false;
    // The running installation or sign-in, which the user may cancel.
    AgentCommand* m_activeCommand = nullptr;
    std::map<std::uint64_t, std::unique_ptr<AgentCommand>> m_commands;
    std::uint64_t m_nextCommand = 0;
    bool m_refreshing = false;
    std::vector<Done> m_refreshWaiters;
    bool m_operationCancelled = false;
};

} // namespace morvex
