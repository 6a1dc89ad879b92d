#pragma once

#include "agent/AgentRecords.h"
#include "agent/AgentTurn.h"
#include "agent/ChildProcess.h"
#include "platform/MainQueue.h"
#include "platform/ObserverList.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

namespace AgentHistory {
struct Listing;
}

class AgentOutputReader;
class AgentPipeWriter;

// The agent session of one document tab: the adapter process and its ACP
// session, the transcript of the current thread, the saved threads of the
// document, the permission requests waiting for an answer and the session's
// options. Everything here runs on the main queue; the views read the
// published values and are told of each change through `observe`.
class AgentConversation : public std::enable_shared_from_this<AgentConversation> {
  public:
    using Entry = AgentConversationEntry;
    using Approval = AgentConversationApproval;
    using Configuration = AgentConversationConfiguration;
    using Thread = AgentConversationThread;

    // The published values, named for observers.
    enum class Published {
        threads,
        threadID,
        configuration,
        historyLoading,
        turns,
        approvals,
        busy,
        stopping,
        issue,
        account,
        provider,
        draft,
        draftFocusRequest,
        mcpNotice,
    };

    static constexpr int kProtocolVersion = 1;
    static constexpr std::chrono::milliseconds kConnectLimit{45000};
    static constexpr std::chrono::milliseconds kStopGrace{5000};
    static constexpr std::chrono::milliseconds kTranscriptDelay{50};
    static constexpr std::size_t kDiagnosticsLimit = 1500;
    static constexpr std::string_view kMcpServerName = "morvex_canvas";
    static constexpr std::string_view kMcpServerURL = "http://127.0.0.1:7357/mcp";

    // The executable search list: the absolute folders of the environment's
    // PATH, then the fixed folders where Node.js, npm packages and the agent
    // programs are installed, the adapter folder's npm binaries last.
    static std::vector<std::string> executablePaths(const Environment& environment);
    // The first "<folder>/<name>" in list order that is an executable file.
    static std::optional<std::string> resolve(std::string_view name, const std::vector<std::string>& folders);
    // The npm prefix agent setup installs the adapters into.
    static std::filesystem::path adapterDirectory();
    // The folder of saved threads, beside the adapters' folder.
    static std::filesystem::path defaultHistoryDirectory();

    static std::shared_ptr<AgentConversation> create(MainQueue& queue, std::vector<std::string> searchPaths,
                                                     std::filesystem::path historyDirectory);
    // Ends the adapter run without saving.
    ~AgentConversation();
    AgentConversation(const AgentConversation&) = delete;
    AgentConversation& operator=(const AgentConversation&) = delete;

    [[nodiscard]] ObserverList<Published>::Subscription observe(std::function<void(Published)> observer) {
        return m_observers.add(std::move(observer));
    }

    // Published values.
    const std::vector<Thread>& threads() const { return m_threads; }
    const Uuid& threadID() const { return m_threadID; }
    const std::vector<Configuration>& configuration() const { return m_configuration; }
    bool historyLoading() const { return m_historyLoading; }
    const std::vector<AgentTurn>& turns() const { return m_turns; }
    const std::vector<Approval>& approvals() const { return m_approvals; }
    bool busy() const { return m_busy; }
    bool stopping() const { return m_stopping; }
    const std::optional<std::string>& issue() const { return m_issue; }
    // Why the conversation runs without Morvex's canvas tools, for the panel; none while they are given.
    const std::optional<std::string>& mcpNotice() const { return m_mcpNotice; }
    // Asked when a session opens: why the local endpoint cannot serve the
    // agent now (none: it can). Unset, the endpoint is taken to be there.
    void setMcpEndpointProblem(std::function<std::optional<std::string>()> problem) {
        m_mcpEndpointProblem = std::move(problem);
    }
    const std::optional<std::string>& account() const { return m_account; }
    const std::optional<AgentProvider>& provider() const { return m_provider; }
    const std::string& draft() const { return m_draft; }
    const std::optional<Uuid>& draftFocusRequest() const { return m_draftFocusRequest; }

    // The composer edits the draft directly.
    void setDraft(std::string draft);
    // Puts a prepared prompt into the draft, unless it is there already, and
    // asks the composer to take focus.
    void stageDraft(const std::string& text);
    // Forgets how the provider was signed in, after it signed out.
    void clearAccount();

    // The folder the current thread's agent works in; empty before it connects.
    const std::string& directory() const { return m_directory; }
    // The title of the current thread: that of its first prompt.
    std::optional<std::string> title() const;
    // The title a prompt gives a thread: its first line, at most 55
    // characters, cut at a word with "…" when longer.
    static std::string threadTitle(std::string_view text);

    // Connects ahead of the first prompt; nothing while busy, while the
    // history loads or with a session open.
    void prepare(AgentProvider provider, const std::string& directory, const std::string& target);
    // Sends a prompt, connecting first when needed. False when refused: while
    // busy, while the history loads, for an empty prompt, or when the adapter
    // could not be started.
    bool send(const std::string& text, AgentProvider provider, const std::string& directory,
              const std::string& target, const std::optional<AgentCanvasSelection>& selection = std::nullopt);
    // Interrupts the running turn, or the connection being made.
    void stop();
    // Ends the adapter run; with `save`, the thread is written afterwards.
    void disconnect(bool save);
    // Answers a waiting permission request with one of its options.
    void decide(const Approval& approval, const Approval::Option& option);
    // Asks the agent to change one option of the session.
    void setConfiguration(const Configuration& option, const std::string& value);

    // Binds the conversation to a document and reopens its newest thread.
    void attach(const Uuid& documentID);
    void saveThread();
    // Starts an empty thread; nothing is saved.
    void clearThread();
    // Continues a saved thread; its next prompt resumes its session. Taken
    // by value: the caller's thread may be an element of `threads`.
    void openThread(Thread thread);
    // The older history file of the document, from which its thread folder
    // is named; none before the first attach.
    std::optional<std::filesystem::path> historyURL() const;

  private:
    struct PendingRequest {
        std::function<void(const nlohmann::json& result)> onResult;
        // Replaces the usual handling of an error reply when set.
        std::function<void(const nlohmann::json& error)> onError;
    };
    struct TurnStart {
        std::size_t index;
        std::chrono::steady_clock::time_point time;
    };

    AgentConversation(MainQueue& queue, std::vector<std::string> searchPaths,
                      std::filesystem::path historyDirectory);

    // Publishing.
    template <typename T> void publish(Published field, T& member, T value) {
        if (member == value) return;
        member = std::move(value);
        m_observers.notify(field);
    }
    void setBusy(bool busy) { publish(Published::busy, m_busy, busy); }
    void setStopping(bool stopping) { publish(Published::stopping, m_stopping, stopping); }
    void setIssue(std::optional<std::string> issue) { publish(Published::issue, m_issue, std::move(issue)); }
    void setMcpNotice(std::optional<std::string> notice) {
        publish(Published::mcpNotice, m_mcpNotice, std::move(notice));
    }
    void setAccount(std::optional<std::string> account) {
        publish(Published::account, m_account, std::move(account));
    }
    void setProvider(std::optional<AgentProvider> provider) {
        publish(Published::provider, m_provider, provider);
    }
    void setApprovals(std::vector<Approval> approvals) {
        publish(Published::approvals, m_approvals, std::move(approvals));
    }
    void setConfigurationOptions(std::vector<Configuration> options) {
        publish(Published::configuration, m_configuration, std::move(options));
    }
    void setThreads(std::vector<Thread> threads) {
        publish(Published::threads, m_threads, std::move(threads));
    }
    void setTurns(std::vector<AgentTurn> turns) { publish(Published::turns, m_turns, std::move(turns)); }
    void setDraftFocusRequest(std::optional<Uuid> request) {
        publish(Published::draftFocusRequest, m_draftFocusRequest, request);
    }

    // Connecting.
    void connect(AgentProvider provider, const std::string& directory, const std::string& target,
                 std::optional<std::string> prompt, std::optional<AgentCanvasSelection> selection);
    Result<void> launch(AgentProvider provider);
    void initializeSession(const nlohmann::json& result, AgentProvider provider, const std::string& target,
                           std::optional<std::string> prompt, std::optional<AgentCanvasSelection> selection);
    void openSession(nlohmann::json servers, const std::string& target, std::optional<std::string> prompt,
                     std::optional<AgentCanvasSelection> selection);
    void sessionOpened(const nlohmann::json& result, const std::optional<std::string>& resumedID,
                       const nlohmann::json& servers, const std::string& target,
                       std::optional<std::string> prompt, std::optional<AgentCanvasSelection> selection);
    void request(const std::string& method, nlohmann::json params,
                 std::function<void(const nlohmann::json&)> onResult,
                 std::function<void(const nlohmann::json&)> onError = nullptr);
    void write(nlohmann::json message);
    void expire(std::chrono::milliseconds duration, std::string message);
    void adapterEnded(const Uuid& run);
    void appendDiagnostics(const std::string& bytes, const Uuid& run);
    void receiveReply(const nlohmann::json& message);
    void reportError(const nlohmann::json& error);

    // The session.
    void sendPrompt(const std::string& text, const std::optional<AgentCanvasSelection>& selection);
    void promptReplied(const nlohmann::json& result);
    void receive(const nlohmann::json& message);
    bool isOurSession(const nlohmann::json& params) const;
    void requestPermission(const JsonRpcId& id, const nlohmann::json& params);
    void apply(const nlohmann::json& update);
    void applyToolCall(const nlohmann::json& update);
    void applyConfiguration(const nlohmann::json& value);
    void finishTurn();
    void publishTranscript();
    void scheduleTranscriptUpdate();

    // The history.
    void historyLoaded(Result<AgentHistory::Listing> listing);

    MainQueue& m_queue;
    ObserverList<Published> m_observers;

    std::vector<Thread> m_threads;
    Uuid m_threadID = Uuid::random();
    std::vector<Configuration> m_configuration;
    std::optional<Uuid> m_documentID;
    bool m_historyLoading = false;
    // Counts attaches, so a load that an attach replaced is dropped.
    std::uint64_t m_historyLoad = 0;
    std::optional<std::string> m_resumeID;
    std::vector<Entry> m_entries;
    std::vector<AgentTurn> m_turns;
    Timer m_transcriptUpdate;
    std::vector<Approval> m_approvals;
    bool m_busy = false;
    bool m_stopping = false;
    std::optional<std::string> m_issue;
    std::optional<std::string> m_mcpNotice;
    std::function<std::optional<std::string>()> m_mcpEndpointProblem;
    std::optional<std::string> m_account;
    std::optional<AgentProvider> m_provider;
    std::string m_draft;
    std::optional<Uuid> m_draftFocusRequest;

    std::unique_ptr<ChildProcess> m_process;
    std::unique_ptr<AgentPipeWriter> m_input;
    std::unique_ptr<AgentOutputReader> m_reader;
    Timer m_timeout;
    Uuid m_runID = Uuid::random();
    std::string m_diagnostics;
    std::map<std::int64_t, PendingRequest> m_pending;
    std::int64_t m_nextRequest = 0;
    std::optional<std::string> m_sessionID;
    // Whether the agent of this run said it can resume sessions.
    bool m_agentResumes = false;
    std::map<std::string, std::size_t> m_toolEntries;
    std::optional<std::size_t> m_replyIndex;
    std::optional<TurnStart> m_turnStart;
    std::optional<std::string> m_connectionContext;
    std::string m_directory;
    std::vector<std::string> m_searchPaths;
    std::filesystem::path m_historyDirectory;
};

} // namespace morvex
