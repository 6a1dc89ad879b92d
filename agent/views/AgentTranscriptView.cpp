#include "agent/views/AgentTranscriptView.h"

#include "agent/AgentPanelRules.h"
#include "agent/AgentSetup.h"
#include "agent/views/AgentProviderSetupRow.h"
#include "agent/views/AgentTurnView.h"
#include "inspector/InspectorActionButton.h"
#include "inspector/InspectorSection.h"
#include "inspector/InspectorStyle.h"
#include "inspector/SymbolImage.h"
#include "store/AppStore.h"

#include <array>
#include <glibmm/main.h>
#include <gtkmm/adjustment.h>

namespace morvex {
namespace {

constexpr std::array<const char*, 2> kSuggestedPrompts{"Design a simple todo app",
                                                       "Make a presentation slide"};

// How long after a jump to the bottom the view keeps following the content
// as its rows are laid out.
constexpr unsigned kSettleMilliseconds = 250;

void setWrapping(Gtk::Label& label) {
    label.set_wrap(true);
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label.set_xalign(0);
    label.set_hexpand(true);
}

void clearBox(Gtk::Box& box) {
    while (auto* child = box.get_first_child())
        box.remove(*child);
}

} // namespace

AgentTranscriptView::AgentTranscriptView(AgentConversation& conversation, AppStore& store, Panel panel)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), m_conversation(conversation), m_store(store),
      m_panel(std::move(panel)) {
    add_css_class("agent-transcript");
    set_vexpand(true);
    m_scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    m_scroller.set_overlay_scrolling(false);
    m_scroller.set_vexpand(true);
    m_column.set_margin(14);
    m_column.set_valign(Gtk::Align::START);

    m_empty.set_margin_top(14);
    m_column.append(m_empty);
    m_column.append(m_turns);

    m_issue.add_css_class(InspectorStyle::kWarningText);
    m_issue.append(*makeSymbolImage("exclamationmark.circle", 12));
    setWrapping(m_issueText);
    m_issueText.set_selectable(true);
    m_issue.append(m_issueText);
    m_column.append(m_issue);

    m_notice.add_css_class(InspectorStyle::kLabelText);
    m_notice.append(*makeSymbolImage("info.circle", 12));
    setWrapping(m_noticeText);
    m_notice.append(m_noticeText);
    m_column.append(m_notice);

    setWrapping(m_projectMessage);
    m_projectMessage.add_css_class(InspectorStyle::kLabelText);
    m_column.append(m_projectMessage);

    m_progress.add_css_class(InspectorStyle::kLabelText);
    m_spinner.set_size_request(12, 12);
    m_progress.append(m_spinner);
    m_progress.append(m_progressText);
    m_column.append(m_progress);

    m_anchor.set_size_request(-1, 1);
    m_column.append(m_anchor);

    m_scroller.set_child(m_column);
    append(m_scroller);

    m_scroller.get_vadjustment()->signal_changed().connect([this] {
        if (!m_keepAtBottom) return;
        auto adjustment = m_scroller.get_vadjustment();
        adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    });
    m_scroller.signal_map().connect([this] { scrollToLatest(); });

    m_wasBusy = m_conversation.busy();
    if (!m_conversation.turns().empty()) m_lastTurnID = m_conversation.turns().back().id();
    update();
}

AgentTranscriptView::~AgentTranscriptView() {
    m_keepAtBottomEnd.disconnect();
}

void AgentTranscriptView::update() {
    updateEmptyConversation();
    updateTurns();
    updateNotices();

    const auto& turns = m_conversation.turns();
    std::optional<Uuid> lastTurnID;
    if (!turns.empty()) lastTurnID = turns.back().id();
    bool busy = m_conversation.busy();
    bool turnEnded = m_wasBusy && !busy;
    if (lastTurnID != m_lastTurnID || turnEnded) scrollToLatest();
    m_lastTurnID = lastTurnID;
    m_wasBusy = busy;
}

void AgentTranscriptView::updateEmptyConversation() {
    bool empty = m_conversation.turns().empty();
    m_empty.set_visible(empty);
    if (!empty) return;
    auto& setup = AgentSetup::shared();
    auto provider = m_panel.provider();
    auto providers = AgentPanelRules::emptyStateSetupProviders(setup.statuses(), provider);
    bool ready = AgentPanelRules::isReady(AgentPanelRules::status(setup.statuses(), provider));
    // Rebuilt only when what it shows changes, so setup rows keep their state.
    std::string key = std::to_string(ready) + "|" + setup.error().value_or("") + "|";
    for (auto each : providers)
        key += std::string(displayName(each)) + ",";
    if (key == m_emptyKey && m_empty.get_first_child()) return;
    m_emptyKey = key;
    clearBox(m_empty);

    auto* title = Gtk::make_managed<Gtk::Label>(ready ? "Try a prompt" : "Connect an agent");
    title->add_css_class("agent-empty-title");
    title->set_xalign(0);
    m_empty.append(*title);
    if (!providers.empty()) {
        for (auto each : providers)
            m_empty.append(*Gtk::make_managed<AgentProviderSetupRow>(setup, each));
        if (setup.error()) {
            auto* error = Gtk::make_managed<Gtk::Label>(*setup.error());
            setWrapping(*error);
            error->add_css_class(InspectorStyle::kWarningText);
            m_empty.append(*error);
        }
    } else if (ready) {
        auto* suggestions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
        for (const char* text : kSuggestedPrompts)
            suggestions->append(
                *Gtk::make_managed<InspectorActionButton>(text, [this, text] { suggest(text); }));
        m_empty.append(*suggestions);
    }
    auto* external = Gtk::make_managed<InspectorSection>("Connect an external agent", true, std::nullopt,
                                                         std::nullopt, "", 0);
    external->content().append(m_panel.makeCopyConnectionButton());
    m_empty.append(*external);
}

void AgentTranscriptView::updateTurns() {
    const auto& turns = m_conversation.turns();
    bool busy = m_conversation.busy();
    std::map<Uuid, AgentTurnView*> previous;
    for (auto* view : m_turnViews)
        previous[view->turn().id()] = view;
    std::vector<AgentTurnView*> views;
    for (std::size_t i = 0; i < turns.size(); ++i) {
        bool running = busy && i + 1 == turns.size();
        auto found = previous.find(turns[i].id());
        if (found != previous.end() && found->second->shows(turns[i], running)) {
            views.push_back(found->second);
            previous.erase(found);
            continue;
        }
        auto prompt = turns[i].prompt;
        // A turn still streaming is drawn anew, but an opened list stays open.
        auto state = found != previous.end() ? found->second->localState() : AgentTurnView::LocalState{};
        auto* view = Gtk::make_managed<AgentTurnView>(
            turns[i], running,
            AgentTurnView::Actions{
                .revealItem = [this](const Uuid& id) { revealItem(id); },
                .reusePrompt = [this, prompt](bool newThread) { reusePrompt(prompt, newThread); },
            },
            state);
        view->set_margin_bottom(8);
        views.push_back(view);
    }
    for (auto& [id, stale] : previous)
        m_turns.remove(*stale);
    // Put the views in order; a view already in place stays where it is.
    Gtk::Widget* before = nullptr;
    for (auto* view : views) {
        if (view->get_parent() != &m_turns) {
            if (before)
                m_turns.insert_child_after(*view, *before);
            else
                m_turns.insert_child_at_start(*view);
        } else if (view->get_prev_sibling() != before) {
            if (before)
                m_turns.reorder_child_after(*view, *before);
            else
                m_turns.reorder_child_at_start(*view);
        }
        before = view;
    }
    for (std::size_t i = 0; i < views.size(); ++i) {
        bool separated = i + 1 < views.size();
        if (separated)
            views[i]->add_css_class("agent-turn-separated");
        else
            views[i]->remove_css_class("agent-turn-separated");
    }
    m_turnViews = std::move(views);
}

void AgentTranscriptView::updateNotices() {
    const auto& issue = m_conversation.issue();
    m_issue.set_visible(issue.has_value());
    if (issue) m_issueText.set_text(*issue);
    const auto& notice = m_conversation.mcpNotice();
    m_notice.set_visible(notice.has_value());
    if (notice) m_noticeText.set_text(*notice);
    auto message = m_panel.projectMessage ? m_panel.projectMessage() : std::nullopt;
    m_projectMessage.set_visible(message.has_value());
    if (message) m_projectMessage.set_text(*message);

    auto progress = AgentPanelRules::progressLine({
        .busy = m_conversation.busy(),
        .stopping = m_conversation.stopping(),
        .hasEntries = !m_conversation.turns().empty(),
        .approvalsPending = !m_conversation.approvals().empty(),
        .turns = &m_conversation.turns(),
    });
    m_progress.set_visible(progress.has_value());
    if (progress) {
        m_progressText.set_text(*progress);
        m_spinner.start();
    } else {
        m_spinner.stop();
    }
}

void AgentTranscriptView::scrollToLatest() {
    m_keepAtBottom = true;
    auto adjustment = m_scroller.get_vadjustment();
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    m_keepAtBottomEnd.disconnect();
    m_keepAtBottomEnd = Glib::signal_timeout().connect(
        [this] {
            m_keepAtBottom = false;
            return false;
        },
        kSettleMilliseconds);
}

std::vector<AgentTurnView*> AgentTranscriptView::turnViews() const {
    return m_turnViews;
}

void AgentTranscriptView::revealItem(const Uuid& canvasItemID) {
    for (const auto& item : m_store.model().items())
        if (item.id == canvasItemID) {
            m_store.revealInstances({canvasItemID});
            return;
        }
}

void AgentTranscriptView::reusePrompt(const AgentConversationEntry& prompt, bool newThread) {
    if (newThread) {
        m_conversation.saveThread();
        m_conversation.clearThread();
        m_panel.setAttachment(std::nullopt);
    }
    m_conversation.setDraft(prompt.text);
    if (prompt.canvasItemID)
        for (const auto& item : m_store.model().items())
            if (item.id == *prompt.canvasItemID)
                m_panel.setAttachment(AgentCanvasSelection{item.id, item.title});
    m_panel.focusComposer();
}

void AgentTranscriptView::suggest(const std::string& text) {
    m_conversation.setDraft(text);
    m_panel.focusComposer();
}

} // namespace morvex
