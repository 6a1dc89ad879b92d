/*
 * Keeps the conversation threads of a document: saves the current one, switches between them, and
 * loads the list when the conversation moves to another document. attach saves and clears, then
 * starts a load that ends in historyLoaded, which reopens the first thread. Leaving a thread takes
 * two steps in fixed order, saveThread and then clearThread, because clearing discards what saving
 * needs.
 */
#include "agent/AgentConversation.h"
#include "agent/AgentHistory.h"

namespace morvex {

std::optional<std::filesystem::path> AgentConversation::historyURL() const {
    if (!m_documentID) return std::nullopt;
    return m_historyDirectory / (m_documentID->toString() + ".json");
}

// Does nothing until there is a provider, a title and a document. The list is updated at once,
// while the file is written through m_queue and only a failure is reported back.
void AgentConversation::saveThread() {
    if (!m_provider) return;
    auto title = this->title();
    if (!title) return;
    auto url = historyURL();
    if (!url) return;

    Thread thread{m_threadID,  *m_provider, *title,
                  Date::now(), m_directory, m_sessionID ? m_sessionID : m_resumeID,
                  m_entries};
    auto threads = m_threads;
    // The old copy is removed and the new one goes to the front, so a thread appears once and the
    // last one saved leads the list.
    std::erase_if(threads, [&](const Thread& saved) { return saved.id == thread.id; });
    threads.insert(threads.begin(), thread);
    setThreads(std::move(threads));

    AgentHistory::save(m_queue, std::move(thread), *url, [weak = weak_from_this(), url] {
        auto self = weak.lock();
        // After a move to another document the message would name the wrong one.
        if (!self || self->historyURL() != url) return;
        self->setIssue("Morvex couldn’t save this conversation locally.");
    });
}

// Does not save; callers do that first if the thread matters.
void AgentConversation::clearThread() {
    disconnect(false);
    publish(Published::threadID, m_threadID, Uuid::random());
    // Has to follow disconnect, which puts the closed session's id here; otherwise the new thread
    // would resume the old one's session.
    m_resumeID.reset();
    setConfigurationOptions({});
    m_entries.clear();
    setTurns({});
    setDraft("");
    setDraftFocusRequest(std::nullopt);
    setIssue(std::nullopt);
    setAccount(std::nullopt);
    setProvider(std::nullopt);
}

// Taken by value because saveThread rewrites m_threads, where the caller's thread may live. No
// connection is made here: the stored session id and folder are used by the next connect.
void AgentConversation::openThread(Thread thread) {
    if (m_busy || thread.id == m_threadID) return;
    saveThread();
    clearThread();
    publish(Published::threadID, m_threadID, thread.id);
    setProvider(thread.provider);
    m_entries = std::move(thread.entries);
    setTurns(AgentTurn::group(m_entries));
    m_directory = thread.directory;
    m_resumeID = thread.sessionID;
}

void AgentConversation::attach(const Uuid& documentID) {
    if (m_documentID == documentID) return;
    // Must run before m_documentID changes, since the file to write is derived from it.
    saveThread();
    // Text typed before the first document arrived is the user's; a later
    // move to another document starts its composer empty.
    auto draft = m_documentID ? std::string() : m_draft;
    std::optional<Uuid> focus = m_documentID ? std::nullopt : m_draftFocusRequest;
    clearThread();
    setDraft(draft);
    setDraftFocusRequest(focus);
    m_documentID = documentID;
    setThreads({});

    // Numbers each load so that a late one is recognised: if load 1 ends after a second move has
    // started load 2, its result is dropped.
    const auto load = ++m_historyLoad;
    auto url = historyURL();
    if (!url) return;
    publish(Published::historyLoading, m_historyLoading, true);
    AgentHistory::loadListing(m_queue, *url,
                              [weak = weak_from_this(), load](Result<AgentHistory::Listing> listing) {
                                  auto self = weak.lock();
                                  if (!self || self->m_historyLoad != load) return;
                                  self->historyLoaded(std::move(listing));
                              });
}

// Unreadable files are reported at the very end, because openThread goes through clearThread,
// which would wipe the issue again.
void AgentConversation::historyLoaded(Result<AgentHistory::Listing> listing) {
    publish(Published::historyLoading, m_historyLoading, false);
    if (!listing) {
        setIssue("Morvex couldn’t load saved conversations.");
        return;
    }
    setThreads(std::move(listing->threads));
    if (!m_threads.empty()) {
        // What was typed while the history loaded survives the reopening.
        auto draft = m_draft;
        auto focus = m_draftFocusRequest;
        openThread(m_threads.front());
        setDraft(draft);
        setDraftFocusRequest(focus);
    }
    // A damaged thread file hides only itself; the person learns one is missing.
    if (auto unreadable = listing->unreadable.size(); unreadable > 0)
        setIssue("Morvex couldn’t read " +
                 (unreadable == 1 ? std::string("one saved conversation")
                                  : std::to_string(unreadable) + " saved conversations") +
                 "; the others are listed.");
}

} // namespace morvex
