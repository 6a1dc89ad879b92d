/*
 * Covers the conversation's creation and teardown, its draft and its thread titles. Draft changes
 * go through `publish`, which tells observers only when the value differs. Titles are computed on
 * demand from the first user entry, in grapheme clusters, so a cut never splits a visible
 * character.
 */
#include "agent/AgentConversation.h"

#include "agent/AgentOutputReader.h"
#include "agent/AgentPipeWriter.h"
#include "agent/AgentWire.h"
#include "agent/Graphemes.h"

#include <glib.h>

namespace morvex {

namespace {

constexpr std::size_t kTitleLength = 55;
constexpr std::size_t kShortTitleLength = 50;

bool startsWithLineBreak(std::string_view cluster) {
    // A CR LF pair is one cluster, so its first code point is enough. Invalid UTF-8 gives a value
    // that matches no case.
    gunichar first = g_utf8_get_char_validated(cluster.data(), static_cast<gssize>(cluster.size()));
    switch (first) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

std::string joined(const std::vector<std::string_view>& clusters, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count && i < clusters.size(); ++i)
        text += clusters[i];
    return text;
}

} // namespace

std::shared_ptr<AgentConversation> AgentConversation::create(MainQueue& queue,
                                                             std::vector<std::string> searchPaths,
                                                             std::filesystem::path historyDirectory) {
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<AgentConversation>(
        new AgentConversation(queue, std::move(searchPaths), std::move(historyDirectory)));
}

AgentConversation::AgentConversation(MainQueue& queue, std::vector<std::string> searchPaths,
                                     std::filesystem::path historyDirectory)
    : m_queue(queue), m_searchPaths(std::move(searchPaths)), m_historyDirectory(std::move(historyDirectory)) {
}

AgentConversation::~AgentConversation() {
    // Nobody is left to tell.
    m_observers.clear();
    disconnect(false);
}

void AgentConversation::setDraft(std::string draft) {
    publish(Published::draft, m_draft, std::move(draft));
}

void AgentConversation::stageDraft(const std::string& text) {
    // A match anywhere in the draft counts as present. A blank draft is replaced; otherwise the
    // text follows after an empty line.
    if (m_draft.find(text) == std::string::npos) {
        setDraft(AgentWire::isBlank(m_draft) ? text : m_draft + "\n\n" + text);
    }
    // A fresh identifier always differs from the last, so focus is requested even when the draft
    // did not change.
    setDraftFocusRequest(Uuid::random());
}

void AgentConversation::clearAccount() {
    setAccount(std::nullopt);
}

std::optional<std::string> AgentConversation::title() const {
    for (const auto& entry : m_entries)
        if (entry.kind == Entry::Kind::user) return threadTitle(entry.text);
    return std::nullopt;
}

std::string AgentConversation::threadTitle(std::string_view text) {
    // No more than 55 clusters are fetched, so a full 55 is taken to mean that the text may go on.
    auto clusters = graphemeClusters(text, kTitleLength);
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        if (startsWithLineBreak(clusters[i])) {
            clusters.resize(i);
            break;
        }
    }
    // Also the result for a text that begins with a line break.
    if (clusters.empty()) return "New thread";
    if (clusters.size() < kTitleLength) return joined(clusters, clusters.size());

    // The last word may have been cut, so it goes.
    std::vector<std::string> pieces(1);
    // Splits at spaces; leading and repeated ones open no empty piece, so the title has single
    // spaces.
    for (auto cluster : clusters) {
        if (cluster == " ") {
            if (!pieces.back().empty()) pieces.emplace_back();
        } else {
            pieces.back() += cluster;
        }
    }
    if (pieces.back().empty()) pieces.pop_back();
    // With no space to cut at, a 55-character word keeps its first 50 characters and gains "…".
    if (pieces.size() < 2) return joined(clusters, kShortTitleLength) + "…";
    std::string title;
    // Stops before the last piece: a line cut at "the quick bro" ends as "the quick…".
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
        title += (i ? " " : "") + pieces[i];
    return title + "…";
}

} // namespace morvex
