/*
 * Carries the conversation once a connection exists or is wanted. send passes the text to
 * sendPrompt, or to connect if no session is open; sendPrompt adds it to m_entries and starts a
 * turn. Messages from the agent enter through receive, which hands replies to receiveReply and
 * turns updates into entries or approvals. m_entries is the full record, and publishTranscript
 * copies its newest turn into m_turns for observers. A turn ends in promptReplied, reportError or
 * disconnect, each by way of finishTurn.
 */
#include "agent/AgentConversation.h"
#include "agent/AgentThreadRecap.h"
#include "agent/AgentWire.h"

#include <algorithm>

namespace morvex {

namespace {

std::optional<std::string> textMember(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// The shared empty object lets callers keep a reference and go on looking up keys when the member
// is missing. Otherwise the reference leads into the parent and must not outlive it.
const nlohmann::json& objectMember(const nlohmann::json& parent, std::string_view key) {
    static const nlohmann::json empty = nlohmann::json::object();
    if (!parent.is_object()) return empty;
    auto found = parent.find(key);
    return found != parent.end() && found->is_object() ? *found : empty;
}

} // namespace

// True means the text was taken on, not that the agent has received it.
bool AgentConversation::send(const std::string& text, AgentProvider provider, const std::string& directory,
                             const std::string& target,
                             const std::optional<AgentCanvasSelection>& selection) {
    if (m_historyLoading || m_busy || AgentWire::isBlank(text)) return false;
    if (m_sessionID) {
        // A thread that already has entries keeps its session and folder, even when the caller
        // names another directory.
        if (!m_entries.empty() || directory == m_directory) {
            sendPrompt(text, selection);
            return true;
        }
        // An empty thread whose project folder changed starts over there.
        disconnect(false);
        // disconnect has just stored the closed session's id here. Left in place, it would make
        // connect keep the old folder and resume there.
        m_resumeID.reset();
    }
    connect(provider, directory, target, text, selection);
    // connect leaves the conversation idle if it failed at once, so the caller learns that the
    // text was not accepted. Later failures show up only as an issue.
    return m_busy;
}

void AgentConversation::sendPrompt(const std::string& text,
                                   const std::optional<AgentCanvasSelection>& selection) {
    if (!m_sessionID) return;
    setBusy(true);
    setIssue(std::nullopt);
    // The first message chunk of this turn must open a new entry instead of adding to the previous
    // answer.
    m_replyIndex.reset();
    // Only the text that was sent is cleared; anything typed while the connection opened stays in
    // the composer.
    if (m_draft == text) setDraft("");

    // A session that was not resumed has only the context of a new one; a
    // thread with earlier turns tells the agent what they were.
    std::string recap;
    // Taken before the new prompt joins m_entries, so the recap covers earlier turns only.
    if (m_connectionContext) recap = AgentThreadRecap::text(m_entries);
    // The size before the push is the index the prompt is about to get: with four entries it
    // becomes entry 4. finishTurn writes the elapsed time there.
    m_turnStart = TurnStart{m_entries.size(), m_queue.now()};
    Entry prompt;
    prompt.kind = Entry::Kind::user;
    prompt.title = "You";
    prompt.text = text;
    if (selection) {
        prompt.context = selection->title;
        prompt.canvasItemID = selection->id;
    }
    m_entries.push_back(std::move(prompt));
    publishTranscript();

    // The agent gets more than the transcript shows: connection context, recap, canvas selection
    // and the typed text, in that order, with a blank line between the parts that exist.
    std::vector<std::string> parts;
    if (m_connectionContext) parts.push_back(*m_connectionContext);
    if (!recap.empty()) parts.push_back(std::move(recap));
    if (selection)
        parts.push_back("Canvas selection: " + selection->title + " (ID " + selection->id.toString() + ").");
    parts.push_back(text);
    std::string composed;
    for (const auto& part : parts)
        composed += (composed.empty() ? "" : "\n\n") + part;
    // Sent once per session. Later prompts find it empty and go out without context or recap.
    m_connectionContext.reset();

    nlohmann::json params = {
        {"sessionId", *m_sessionID},
        {"prompt", nlohmann::json::array({{{"type", "text"}, {"text", composed}}})},
    };
    request("session/prompt", std::move(params),
            [this](const nlohmann::json& result) { promptReplied(result); });
}

// The reply to session/prompt arrives when the turn is over, so it also disarms the Stop limit. A
// reason other than a normal end is shown with its underscores replaced: "max_tokens" becomes
// "Turn ended (max tokens)."
void AgentConversation::promptReplied(const nlohmann::json& result) {
    m_timeout.cancel();
    setApprovals({});
    setStopping(false);
    if (auto reason = textMember(result, "stopReason")) {
        if (*reason == "cancelled") {
            setIssue("Turn stopped.");
        } else if (*reason != "end_turn") {
            std::replace(reason->begin(), reason->end(), '_', ' ');
            setIssue("Turn ended (" + *reason + ").");
        }
    }
    finishTurn();
    setBusy(false);
    saveThread();
}

// A message without a method is a reply to one of our requests. One with both method and id is a
// request that waits for an answer, so unknown ones are answered as unsupported, while unknown
// notifications are ignored.
void AgentConversation::receive(const nlohmann::json& message) {
    auto method = textMember(message, "method");
    if (!method) return receiveReply(message);
    auto id = jsonRpcId(message);
    const auto& params = objectMember(message, "params");

    if (*method == "session/update") {
        if (!isOurSession(params)) return;
        auto update = params.find("update");
        if (update != params.end() && update->is_object()) apply(*update);
    } else if (*method == "session/request_permission") {
        if (id) requestPermission(*id, params);
    } else if (id) {
        write(AgentWire::unsupportedRequestAnswer(*id));
    }
}

bool AgentConversation::isOurSession(const nlohmann::json& params) const {
    return textMember(params, "sessionId") == m_sessionID;
}

// Queues the question for the person, whose choice comes back through decide. Once Stop was
// pressed, or for another session, it is answered at once with no option chosen.
void AgentConversation::requestPermission(const JsonRpcId& id, const nlohmann::json& params) {
    if (m_stopping || !isOurSession(params)) return write(AgentWire::permissionAnswer(id, std::nullopt));
    const auto& toolCall = objectMember(params, "toolCall");
    std::vector<Approval::Option> options;
    if (auto list = params.find("options"); list != params.end() && list->is_array()) {
        for (const auto& element : *list) {
            auto optionID = textMember(element, "optionId");
            auto name = textMember(element, "name");
            // An option needs an id to send back and a name to show; one lacking either is left
            // out.
            if (optionID && name) options.push_back(Approval::Option{*optionID, *name});
        }
    }
    // A request that cannot be shown would keep the agent waiting for good.
    if (options.empty()) return write(AgentWire::permissionAnswer(id, std::nullopt));

    auto approvals = m_approvals;
    approvals.push_back(Approval{id, textMember(toolCall, "title").value_or("Allow tool use?"),
                                 AgentWire::toolDetail(toolCall), std::move(options)});
    setApprovals(std::move(approvals));
}

void AgentConversation::apply(const nlohmann::json& update) {
    auto kind = textMember(update, "sessionUpdate");
    if (!kind) return;
    if (*kind == "config_option_update") {
        auto options = update.find("configOptions");
        if (options != update.end()) applyConfiguration(*options);
    } else if (*kind == "agent_message_chunk") {
        auto text = textMember(objectMember(update, "content"), "text");
        if (!text) return;
        // Streams into one entry: chunks "Hel" and "lo" become "Hello". The index is kept instead
        // of a pointer because m_entries may reallocate as it grows.
        if (m_replyIndex && *m_replyIndex < m_entries.size()) {
            m_entries[*m_replyIndex].text += *text;
        } else {
            m_replyIndex = m_entries.size();
            Entry reply;
            reply.kind = Entry::Kind::reply;
            reply.title = m_provider ? std::string(displayName(*m_provider)) : "Agent";
            reply.text = *text;
            m_entries.push_back(std::move(reply));
        }
        scheduleTranscriptUpdate();
    } else if (*kind == "tool_call" || *kind == "tool_call_update") {
        applyToolCall(update);
    }
}

// Adds a tool entry or updates the one known under the same id. Fields missing from an update keep
// their earlier values, and an update for an unknown id creates the entry.
void AgentConversation::applyToolCall(const nlohmann::json& update) {
    auto id = textMember(update, "toolCallId");
    if (!id) return;
    auto title = textMember(update, "title");
    auto status = textMember(update, "status");
    auto kind = textMember(update, "kind");
    auto detail = AgentWire::toolDetail(update);

    auto known = m_toolEntries.find(*id);
    if (known != m_toolEntries.end() && known->second < m_entries.size()) {
        auto& entry = m_entries[known->second];
        if (title) entry.title = *title;
        if (status) entry.status = *status;
        if (kind) entry.toolKind = *kind;
        if (!detail.empty()) entry.text = std::move(detail);
    } else {
        // The next message chunk opens a new reply after the tool.
        m_replyIndex.reset();
        // Stored before the push, when the size is still the index of the entry about to be added.
        m_toolEntries[*id] = m_entries.size();
        Entry tool;
        tool.kind = Entry::Kind::tool;
        tool.title = title.value_or("Tool");
        tool.text = std::move(detail);
        tool.status = status.value_or("pending");
        tool.toolKind = kind;
        m_entries.push_back(std::move(tool));
    }
    scheduleTranscriptUpdate();
}

void AgentConversation::applyConfiguration(const nlohmann::json& value) {
    if (auto options = AgentWire::configurationOptions(value)) setConfigurationOptions(std::move(*options));
}

void AgentConversation::decide(const Approval& approval, const Approval::Option& option) {
    // Copied first: the caller's approval may be an element of `approvals`.
    const JsonRpcId id = approval.id;
    const std::string optionID = option.id;
    auto approvals = m_approvals;
    auto removed = std::erase_if(approvals, [&](const Approval& waiting) { return waiting.id == id; });
    // The request may have been answered already, by Stop or an earlier click; a second answer
    // must not go out.
    if (removed == 0) return;
    setApprovals(std::move(approvals));
    write(AgentWire::permissionAnswer(id, optionID));
}

// Nothing changes locally yet: the new value appears once the agent's reply lists its options.
void AgentConversation::setConfiguration(const Configuration& option, const std::string& value) {
    if (m_busy || !m_sessionID || value == option.value) return;
    nlohmann::json params = {{"sessionId", *m_sessionID}, {"configId", option.id}, {"value", value}};
    request("session/set_config_option", std::move(params), [this](const nlohmann::json& result) {
        auto options = result.find("configOptions");
        if (options != result.end()) applyConfiguration(*options);
    });
}

// Also called by disconnect when no turn is running; it then only publishes the transcript.
void AgentConversation::finishTurn() {
    if (m_turnStart && m_turnStart->index < m_entries.size()) {
        std::chrono::duration<double> elapsed = m_queue.now() - m_turnStart->time;
        m_entries[m_turnStart->index].elapsed = elapsed.count();
    }
    m_turnStart.reset();
    publishTranscript();
}

// Rebuilds only the newest turn, from the last user entry to the end; entries before a first user
// entry are not published. Observers are not told if nothing changed.
void AgentConversation::publishTranscript() {
    m_transcriptUpdate.cancel();
    auto last = std::find_if(m_entries.rbegin(), m_entries.rend(),
                             [](const Entry& entry) { return entry.kind == Entry::Kind::user; });
    if (last == m_entries.rend()) return;
    // The base of a reverse iterator is the element after the one it points to. If the last user
    // entry is at index 2 of five, the turn takes it as the prompt and entries 3 and 4 as the
    // rest.
    AgentTurn turn{*last, std::vector<Entry>(last.base(), m_entries.end())};
    if (!m_turns.empty() && m_turns.back().id() == turn.id()) {
        if (m_turns.back() == turn) return;
        m_turns.back() = std::move(turn);
    } else {
        m_turns.push_back(std::move(turn));
    }
    m_observers.notify(Published::turns);
}

void AgentConversation::scheduleTranscriptUpdate() {
    // A waiting update is not postponed, so a steady stream of chunks still publishes at intervals
    // and shares one update among many chunks.
    if (m_transcriptUpdate.isActive()) return;
    m_transcriptUpdate = m_queue.postAfter(kTranscriptDelay, [this] { publishTranscript(); });
}

} // namespace morvex
