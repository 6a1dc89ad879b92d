#include "agent/views/AgentTranscriptView.h"

#include "agent/AgentPanelRules.h"
#include "agent/AgentSetup.h"
#include "agent/views/AgentProviderSetupRow.h"
#include "agent/views/AgentTranscriptRowSlot.h"
#include "agent/views/AgentTurnView.h"
#include "inspector/InspectorActionButton.h"
#include "inspector/InspectorSection.h"
#include "inspector/InspectorStyle.h"
#include "inspector/SymbolImage.h"
#include "store/AppStore.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <gdkmm/display.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/noselection.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/stylecontext.h>
#include <utility>

namespace morvex {
namespace {

using TranscriptRowKind = AgentTranscriptRow::Kind;

constexpr std::array<const char*, 2> kSuggestedPrompts{"Design a simple todo app",
                                                       "Make a presentation slide"};
constexpr int kTranscriptMargin = 14;
constexpr int kTranscriptRowSpacing = 14;
constexpr int kTurnMarginBottom = 8;
constexpr const char* kSeparatedTurnClass = "agent-turn-separated";
// The height a turn's row holds before its view was ever measured.
constexpr int kEstimatedTurnHeight = 120;
// A thread of at most this many turns is built as soon as the list binds
// its rows, and at most this many turns a frame are built that way.
constexpr int kEagerTurnBuildsPerFrame = 6;
// How long a frame may spend building turns that came near the screen: the
// frame then lays out what it built, which costs about twice as much.
constexpr auto kTurnBuildBudget = std::chrono::microseconds(700);
// How many turns beyond each end of the screen are built ahead.
constexpr guint kTurnsBuiltAhead = 4;
// How many of a thread's latest turns its first frame lists; the earlier
// ones are listed this many a frame after it.
constexpr std::size_t kTurnsShownAtOnce = 40;
constexpr std::size_t kHeldBackTurnsShownPerFrame = 40;
// How many built turn views outlive their rows.
constexpr std::size_t kKeptTurnViews = 96;

// The list view's rows are bare: the transcript is a column of text, with no
// hover, selection or row padding of a list.
constexpr const char* kTranscriptListStyleSheet = R"(
listview.agent-transcript-list, listview.agent-transcript-list > row {
  background: none; padding: 0; margin: 0; box-shadow: none; outline: none;
}
listview.agent-transcript-list > row:hover, listview.agent-transcript-list > row:selected,
listview.agent-transcript-list > row:focus { background: none; }
)";

void installTranscriptListStyle() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(kTranscriptListStyleSheet);
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

void setTranscriptWrapping(Gtk::Label& label) {
    label.set_wrap(true);
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label.set_xalign(0);
    label.set_hexpand(true);
}

void clearTranscriptBox(Gtk::Box& box) {
    while (auto* child = box.get_first_child())
        box.remove(*child);
}

// A row the transcript should show, pointing at the conversation's turn
// rather than copying it: most rows match the ones shown and are never copied.
struct TranscriptRowWanted {
    TranscriptRowKind kind;
    const AgentTurn* turn = nullptr;
    bool running = false;
    bool separated = false;
    bool first = false;

    bool showsSameContent(const AgentTranscriptRow& shown) const {
        return kind == shown.kind &&
               (kind != TranscriptRowKind::turn || (running == shown.running && *turn == shown.turn));
    }
    bool hasSameFrame(const AgentTranscriptRow& shown) const {
        return separated == shown.separated && first == shown.first;
    }
    AgentTranscriptRow make() const {
        return AgentTranscriptRow{.kind = kind,
                                  .turn = turn ? *turn : AgentTurn{},
                                  .running = running,
                                  .separated = separated,
                                  .first = first};
    }
};

} // namespace

AgentTranscriptView::AgentTranscriptView(AgentConversation& conversation, AppStore& store, Panel panel)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), m_conversation(conversation), m_store(store),
      m_panel(std::move(panel)) {
    installTranscriptListStyle();
    add_css_class("agent-transcript");
    set_vexpand(true);

    m_empty.set_margin_top(kTranscriptMargin);

    m_issue.add_css_class(InspectorStyle::kWarningText);
    m_issue.append(*makeSymbolImage("exclamationmark.circle", 12));
    setTranscriptWrapping(m_issueText);
    m_issueText.set_selectable(true);
    m_issue.append(m_issueText);

    m_notice.add_css_class(InspectorStyle::kLabelText);
    m_notice.append(*makeSymbolImage("info.circle", 12));
    setTranscriptWrapping(m_noticeText);
    m_notice.append(m_noticeText);

    setTranscriptWrapping(m_projectMessage);
    m_projectMessage.add_css_class(InspectorStyle::kLabelText);

    m_progress.add_css_class(InspectorStyle::kLabelText);
    m_spinner.set_size_request(12, 12);
    m_progress.append(m_spinner);
    m_progress.append(m_progressText);

    m_anchor.set_size_request(-1, 1);

    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) { setUpRow(*item); });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) { showRow(*item); });
    factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) { hideRow(*item); });
    m_list.set_factory(factory);
    m_list.set_model(Gtk::NoSelection::create(m_rows));
    m_list.add_css_class("agent-transcript-list");

    m_scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    m_scroller.set_overlay_scrolling(false);
    m_scroller.set_vexpand(true);
    m_scroller.set_child(m_list);
    append(m_scroller);

    // Growth of the content (rows measured, an answer streaming in) keeps the
    // bottom in view while the view follows it; any other move of the view
    // decides whether it still does. The list view does not hear of a value
    // set while it reconfigures the adjustment, so the move waits for the
    // next frame.
    auto adjustment = m_scroller.get_vadjustment();
    adjustment->signal_changed().connect([this] {
        if (m_followLatest) keepLatestInViewSoon();
    });
    adjustment->signal_value_changed().connect([this] {
        if (!m_movingToLatest) m_followLatest = showsLatest();
        buildTurnsInViewSoon();
    });
    m_scroller.signal_map().connect([this] { scrollToLatest(); });

    m_wasBusy = m_conversation.busy();
    if (!m_conversation.turns().empty()) m_lastTurnID = m_conversation.turns().back().id();
    update();
}

AgentTranscriptView::~AgentTranscriptView() {
    if (m_buildTick) m_list.remove_tick_callback(m_buildTick);
    if (m_heldBackTick) m_list.remove_tick_callback(m_heldBackTick);
    if (m_followTick) m_list.remove_tick_callback(m_followTick);
    // The list items give back the rows' widgets while their owner is here.
    m_list.set_model({});
    for (auto& [id, built] : m_builtTurns)
        AgentTranscriptRowSlot::release(*built.view);
}

void AgentTranscriptView::update() {
    updateEmptyConversation();
    updateNotices();
    updateRows();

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
    if (!m_conversation.turns().empty()) return;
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
    clearTranscriptBox(m_empty);

    auto* title = Gtk::make_managed<Gtk::Label>(ready ? "Try a prompt" : "Connect an agent");
    title->add_css_class("agent-empty-title");
    title->set_xalign(0);
    m_empty.append(*title);
    if (!providers.empty()) {
        for (auto each : providers)
            m_empty.append(*Gtk::make_managed<AgentProviderSetupRow>(setup, each));
        if (setup.error()) {
            auto* error = Gtk::make_managed<Gtk::Label>(*setup.error());
            setTranscriptWrapping(*error);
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

void AgentTranscriptView::updateNotices() {
    const auto& issue = m_conversation.issue();
    m_showsIssue = issue.has_value();
    if (issue) m_issueText.set_text(*issue);
    const auto& notice = m_conversation.mcpNotice();
    m_showsNotice = notice.has_value();
    if (notice) m_noticeText.set_text(*notice);
    auto message = m_panel.projectMessage ? m_panel.projectMessage() : std::nullopt;
    m_showsProjectMessage = message.has_value();
    if (message) m_projectMessage.set_text(*message);

    auto progress = AgentPanelRules::progressLine({
        .busy = m_conversation.busy(),
        .stopping = m_conversation.stopping(),
        .hasEntries = !m_conversation.turns().empty(),
        .approvalsPending = !m_conversation.approvals().empty(),
        .turns = &m_conversation.turns(),
    });
    m_showsProgress = progress.has_value();
    if (progress) {
        m_progressText.set_text(*progress);
        m_spinner.start();
    } else {
        m_spinner.stop();
    }
}

void AgentTranscriptView::updateRows() {
    const auto& turns = m_conversation.turns();
    const bool busy = m_conversation.busy();
    // A long thread opens with its latest turns; the earlier ones join the
    // list a slice a frame, above the screen. Putting a thousand rows in the
    // list at once costs the list view many frames' worth of time.
    std::optional<Uuid> firstTurnID;
    if (!turns.empty()) firstTurnID = turns.front().id();
    if (firstTurnID != m_firstTurnID) {
        m_firstTurnID = firstTurnID;
        m_turnsHeldBack = turns.size() > kTurnsShownAtOnce ? turns.size() - kTurnsShownAtOnce : 0;
        if (m_turnsHeldBack > 0) showHeldBackTurnsSoon();
    }
    m_turnsHeldBack = std::min(m_turnsHeldBack, turns.size());
    std::vector<TranscriptRowWanted> wanted;
    wanted.reserve(turns.size() - m_turnsHeldBack + 6);
    if (turns.empty()) wanted.push_back({.kind = TranscriptRowKind::emptyConversation, .first = true});
    for (std::size_t i = m_turnsHeldBack; i < turns.size(); ++i)
        wanted.push_back({.kind = TranscriptRowKind::turn,
                          .turn = &turns[i],
                          .running = busy && i + 1 == turns.size(),
                          .separated = i + 1 < turns.size(),
                          .first = i == m_turnsHeldBack});
    if (m_showsIssue) wanted.push_back({.kind = TranscriptRowKind::issue});
    if (m_showsNotice) wanted.push_back({.kind = TranscriptRowKind::notice});
    if (m_showsProjectMessage) wanted.push_back({.kind = TranscriptRowKind::projectMessage});
    if (m_showsProgress) wanted.push_back({.kind = TranscriptRowKind::progress});
    wanted.push_back({.kind = TranscriptRowKind::anchor});

    // A row that shows the same content keeps its item and widget; only its
    // frame (separator, top margin) may change.
    auto reframe = [this](const Glib::RefPtr<AgentTranscriptRowItem>& item, const TranscriptRowWanted& want) {
        if (want.hasSameFrame(item->row())) return;
        auto row = item->row();
        row.separated = want.separated;
        row.first = want.first;
        item->setRow(std::move(row));
        if (auto* shown = item->shownBy(); shown && shown->get_item() == item && shown->get_child())
            if (auto* slot = dynamic_cast<AgentTranscriptRowSlot*>(shown->get_child()))
                frameRow(*slot, item->row());
    };
    const std::size_t shown = m_rows->get_n_items();
    std::size_t head = 0;
    while (head < shown && head < wanted.size() &&
           wanted[head].showsSameContent(m_rows->get_item(head)->row())) {
        reframe(m_rows->get_item(head), wanted[head]);
        ++head;
    }
    std::size_t tail = 0;
    while (tail < shown - head && tail < wanted.size() - head &&
           wanted[wanted.size() - 1 - tail].showsSameContent(m_rows->get_item(shown - 1 - tail)->row())) {
        reframe(m_rows->get_item(shown - 1 - tail), wanted[wanted.size() - 1 - tail]);
        ++tail;
    }
    const std::size_t removed = shown - head - tail;
    const std::size_t added = wanted.size() - head - tail;
    if (removed == 0 && added == 0) return;

    // The changed stretch takes the new rows in place first, as far as the
    // list shows them: rebinding an item keeps the list's widget, where a
    // new item would make one. An item the list does not show is replaced,
    // so the list hears of the change.
    const std::size_t reusable = std::min(removed, added);
    std::size_t kept = 0;
    while (kept < reusable) {
        auto item = m_rows->get_item(head + kept);
        auto* listItem = item->shownBy();
        if (!listItem || listItem->get_item() != item) break;
        item->setRow(wanted[head + kept].make());
        showRow(*listItem);
        ++kept;
    }
    std::vector<Glib::RefPtr<AgentTranscriptRowItem>> extra;
    extra.reserve(added - kept);
    for (std::size_t index = head + kept; index < head + added; ++index)
        extra.push_back(AgentTranscriptRowItem::create(wanted[index].make()));
    if (removed > kept || !extra.empty()) {
        // First, since the list binds the moved rows while it hears of the change.
        shiftVisibleStretch(head + kept, static_cast<std::ptrdiff_t>(extra.size()) -
                                             static_cast<std::ptrdiff_t>(removed - kept));
        m_rows->splice(head + kept, removed - kept, extra);
    }
}

void AgentTranscriptView::setUpRow(Gtk::ListItem& listItem) {
    listItem.set_activatable(false);
    listItem.set_selectable(false);
    auto* slot = Gtk::make_managed<AgentTranscriptRowSlot>([this, &listItem] { rowLaidOut(listItem); });
    slot->set_margin_start(kTranscriptMargin);
    slot->set_margin_end(kTranscriptMargin);
    listItem.set_child(*slot);
}

void AgentTranscriptView::rowLaidOut(Gtk::ListItem& listItem) {
    m_rowsAwaitingLayout.erase(&listItem);
    auto* slot = dynamic_cast<AgentTranscriptRowSlot*>(listItem.get_child());
    if (!slot) return;
    if (slot->showsPlaceholder()) return buildTurnsInViewSoon();
    auto item = std::dynamic_pointer_cast<AgentTranscriptRowItem>(listItem.get_item());
    auto* view = dynamic_cast<AgentTurnView*>(slot->content());
    if (!item || !view || item->row().kind != TranscriptRowKind::turn ||
        view->turn().id() != item->row().turn.id())
        return;
    const int height = view->get_height() + kTurnMarginBottom;
    if (height <= kTurnMarginBottom || item->measuredHeight() == height) return;
    if (!item->measuredHeight()) {
        m_measuredTurnHeights += height;
        ++m_measuredTurns;
    }
    item->setMeasuredHeight(height);
}

int AgentTranscriptView::estimatedTurnHeight() const {
    // Turns of one thread tend to look alike: a placeholder as tall as the
    // turns measured so far keeps the list from jumping when it is built.
    if (m_measuredTurns == 0) return kEstimatedTurnHeight;
    return static_cast<int>(m_measuredTurnHeights / m_measuredTurns);
}

void AgentTranscriptView::frameRow(AgentTranscriptRowSlot& slot, const AgentTranscriptRow& row) {
    slot.set_margin_top(row.first ? kTranscriptMargin : 0);
    slot.set_margin_bottom(kTranscriptRowSpacing);
    auto* view = dynamic_cast<AgentTurnView*>(slot.content());
    if (!view) return;
    if (row.separated)
        view->add_css_class(kSeparatedTurnClass);
    else
        view->remove_css_class(kSeparatedTurnClass);
}

Gtk::Widget* AgentTranscriptView::persistentRow(AgentTranscriptRow::Kind kind) {
    switch (kind) {
    case TranscriptRowKind::emptyConversation:
        return &m_empty;
    case TranscriptRowKind::issue:
        return &m_issue;
    case TranscriptRowKind::notice:
        return &m_notice;
    case TranscriptRowKind::projectMessage:
        return &m_projectMessage;
    case TranscriptRowKind::progress:
        return &m_progress;
    case TranscriptRowKind::anchor:
        return &m_anchor;
    case TranscriptRowKind::turn:
        break;
    }
    return nullptr;
}

void AgentTranscriptView::showRow(Gtk::ListItem& listItem) {
    auto item = std::dynamic_pointer_cast<AgentTranscriptRowItem>(listItem.get_item());
    auto* slot = dynamic_cast<AgentTranscriptRowSlot*>(listItem.get_child());
    if (!item || !slot) return;
    const auto& row = item->row();
    // A turn drawn anew (it streamed on) keeps an opened list and a copied
    // reply, and is built at once: it was on screen or near it.
    bool redrawn = false;
    if (auto* old = dynamic_cast<AgentTurnView*>(slot->content());
        old && row.kind == TranscriptRowKind::turn && old->turn().id() == row.turn.id()) {
        item->setLocalState(old->localState());
        redrawn = true;
    }
    slot->clear();
    item->setShownBy(&listItem);
    m_boundRows.insert(&listItem);
    // The list reuses a row's widget for another item: until its next
    // layout it still stands where the old item was.
    m_rowsAwaitingLayout.insert(&listItem);

    if (row.kind == TranscriptRowKind::turn) {
        if (redrawn || (keptTurnView(row) && isNearVisibleStretch(listItem.get_position())) ||
            mayBuildAtOnce(row))
            return buildTurn(listItem);
        slot->showPlaceholder(item->measuredHeight().value_or(estimatedTurnHeight()));
        frameRow(*slot, row);
        buildTurnsInViewSoon();
        return;
    }
    // The list may bind the row's new item before it lets go of the old
    // one: the slot takes the widget from the old one.
    if (auto* widget = persistentRow(row.kind)) slot->show(*widget);
    frameRow(*slot, row);
}

bool AgentTranscriptView::mayBuildAtOnce(const AgentTranscriptRow& row) {
    // A short thread and the latest turn (a new one, or one that streams
    // on) are built as soon as they are bound, so they are drawn complete
    // in their first frame. Any other turn waits until it comes near the
    // screen, and then only as many a frame as fit: the list binds rows far
    // beyond the screen, and a long thread opening at once would stall.
    const auto& turns = m_conversation.turns();
    if (turns.size() > kEagerTurnBuildsPerFrame && (turns.empty() || turns.back().id() != row.turn.id()))
        return false;
    auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(m_list.gobj()));
    const std::int64_t frame = clock ? gdk_frame_clock_get_frame_counter(clock) : -1;
    if (frame != m_eagerBuildFrame) {
        m_eagerBuildFrame = frame;
        m_eagerBuilds = 0;
    }
    return m_eagerBuilds++ < kEagerTurnBuildsPerFrame;
}

bool AgentTranscriptView::isNearVisibleStretch(guint position) const {
    // The list binds rows far beyond the screen and moves the edge of that
    // stretch back and forth as it scrolls; a kept view put back out there
    // would be styled and laid out again for nothing, every frame.
    if (!m_visibleStretch) return true;
    const auto [first, last] = *m_visibleStretch;
    return position + kTurnsBuiltAhead >= first && position <= last + kTurnsBuiltAhead;
}

void AgentTranscriptView::shiftVisibleStretch(std::size_t at, std::ptrdiff_t change) {
    // Rows put in or taken out above the screen move the rows on it.
    if (!m_visibleStretch || change == 0 || at > m_visibleStretch->first) return;
    auto shifted = [change](guint position) {
        return static_cast<guint>(
            std::max<std::ptrdiff_t>(0, static_cast<std::ptrdiff_t>(position) + change));
    };
    m_visibleStretch = std::pair{shifted(m_visibleStretch->first), shifted(m_visibleStretch->second)};
}

AgentTurnView* AgentTranscriptView::keptTurnView(const AgentTranscriptRow& row) {
    auto found = m_builtTurns.find(row.turn.id());
    if (found == m_builtTurns.end() || !found->second.view->shows(row.turn, row.running)) return nullptr;
    return found->second.view.get();
}

void AgentTranscriptView::buildTurn(Gtk::ListItem& listItem) {
    auto item = std::dynamic_pointer_cast<AgentTranscriptRowItem>(listItem.get_item());
    auto* slot = dynamic_cast<AgentTranscriptRowSlot*>(listItem.get_child());
    if (!item || !slot || item->row().kind != TranscriptRowKind::turn) return;
    const auto& row = item->row();
    auto* view = keptTurnView(row);
    if (!view) {
        auto prompt = row.turn.prompt;
        auto built = std::make_unique<AgentTurnView>(
            row.turn, row.running,
            AgentTurnView::Actions{
                .revealItem = [this](const Uuid& id) { revealItem(id); },
                .reusePrompt = [this, prompt](bool newThread) { reusePrompt(prompt, newThread); },
            },
            item->localState());
        built->set_margin_bottom(kTurnMarginBottom);
        view = built.get();
        auto& kept = m_builtTurns[row.turn.id()];
        if (kept.view) AgentTranscriptRowSlot::release(*kept.view);
        kept.view = std::move(built);
    }
    m_builtTurns[row.turn.id()].lastUsed = ++m_builtTurnUses;
    slot->show(*view);
    frameRow(*slot, row);
    forgetUnusedTurnViews();
}

void AgentTranscriptView::forgetUnusedTurnViews() {
    if (m_builtTurns.size() <= kKeptTurnViews) return;
    std::vector<std::pair<std::uint64_t, Uuid>> unused;
    for (const auto& [id, built] : m_builtTurns)
        if (!built.view->get_parent()) unused.emplace_back(built.lastUsed, id);
    std::sort(unused.begin(), unused.end());
    std::size_t excess = m_builtTurns.size() - kKeptTurnViews;
    for (std::size_t index = 0; index < unused.size() && index < excess; ++index)
        m_builtTurns.erase(unused[index].second);
}

void AgentTranscriptView::showHeldBackTurnsSoon() {
    if (m_heldBackTick) return;
    // Not in the frame that shows the thread first: that one lays out and
    // draws the whole list anew.
    m_heldBackTick =
        m_list.add_tick_callback([this, firstFrame = true](const Glib::RefPtr<Gdk::FrameClock>&) mutable {
            if (std::exchange(firstFrame, false)) return true;
            m_turnsHeldBack -= std::min(m_turnsHeldBack, kHeldBackTurnsShownPerFrame);
            updateRows();
            if (m_turnsHeldBack > 0) return true;
            m_heldBackTick = 0;
            return false;
        });
}

void AgentTranscriptView::buildTurnsInViewSoon() {
    if (m_buildTick) return;
    // In the next frame, before its layout, so the frame draws them built.
    m_buildTick = m_list.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        m_buildTick = 0;
        buildTurnsInView();
        return false;
    });
}

void AgentTranscriptView::buildTurnsInView() {
    const double height = m_list.get_height();
    if (height <= 0) return;
    // The list lays out only the rows on screen, so what lies ahead is
    // known by its place in the list: the turns next to the visible ones.
    std::vector<std::pair<double, Gtk::ListItem*>> onScreen;
    guint firstVisible = G_MAXUINT;
    guint lastVisible = 0;
    for (auto* listItem : m_boundRows) {
        auto* slot = dynamic_cast<AgentTranscriptRowSlot*>(listItem->get_child());
        // The list unmaps the rows it no longer lays out; they keep their
        // last place, which may well be on screen.
        if (!slot || !slot->get_mapped() || slot->get_height() <= 0 ||
            m_rowsAwaitingLayout.contains(listItem))
            continue;
        graphene_rect_t bounds;
        if (!gtk_widget_compute_bounds(slot->gobj(), GTK_WIDGET(m_list.gobj()), &bounds)) continue;
        const double top = bounds.origin.y;
        const double bottom = top + bounds.size.height;
        if (bottom < 0 || top > height) continue;
        firstVisible = std::min(firstVisible, listItem->get_position());
        lastVisible = std::max(lastVisible, listItem->get_position());
        if (slot->showsPlaceholder()) onScreen.emplace_back(std::abs(top + bottom - height), listItem);
    }
    if (firstVisible != G_MAXUINT) m_visibleStretch = std::pair{firstVisible, lastVisible};
    std::vector<std::pair<guint, Gtk::ListItem*>> ahead;
    if (firstVisible != G_MAXUINT)
        for (auto* listItem : m_boundRows) {
            auto* slot = dynamic_cast<AgentTranscriptRowSlot*>(listItem->get_child());
            const guint position = listItem->get_position();
            if (!slot || !slot->showsPlaceholder() || (position >= firstVisible && position <= lastVisible))
                continue;
            const guint distance = position < firstVisible ? firstVisible - position : position - lastVisible;
            if (distance <= kTurnsBuiltAhead) ahead.emplace_back(distance, listItem);
        }
    // On screen before ahead, nearest first, and only as many as fit in the
    // frame's share of time; the rest wait for the next frames behind their
    // placeholders.
    std::sort(onScreen.begin(), onScreen.end());
    std::sort(ahead.begin(), ahead.end());
    std::vector<Gtk::ListItem*> order;
    order.reserve(onScreen.size() + ahead.size());
    for (const auto& [distance, listItem] : onScreen)
        order.push_back(listItem);
    for (const auto& [distance, listItem] : ahead)
        order.push_back(listItem);
    const auto started = std::chrono::steady_clock::now();
    std::size_t built = 0;
    while (built < order.size() &&
           (built == 0 || std::chrono::steady_clock::now() - started < kTurnBuildBudget))
        buildTurn(*order[built++]);
    if (built < order.size()) buildTurnsInViewSoon();
}

void AgentTranscriptView::hideRow(Gtk::ListItem& listItem) {
    m_boundRows.erase(&listItem);
    m_rowsAwaitingLayout.erase(&listItem);
    auto item = std::dynamic_pointer_cast<AgentTranscriptRowItem>(listItem.get_item());
    auto* slot = dynamic_cast<AgentTranscriptRowSlot*>(listItem.get_child());
    if (!slot) return;
    if (auto* view = dynamic_cast<AgentTurnView*>(slot->content());
        view && item && item->row().kind == TranscriptRowKind::turn &&
        view->turn().id() == item->row().turn.id()) {
        item->setLocalState(view->localState());
        if (view->get_height() > 0) item->setMeasuredHeight(view->get_height() + kTurnMarginBottom);
    }
    slot->clear();
    if (item && item->shownBy() == &listItem) item->setShownBy(nullptr);
}

void AgentTranscriptView::scrollToLatest() {
    m_followLatest = true;
    keepLatestInView();
}

void AgentTranscriptView::keepLatestInViewSoon() {
    if (m_followTick) return;
    m_followTick = m_list.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        m_followTick = 0;
        if (m_followLatest) keepLatestInView();
        return false;
    });
}

void AgentTranscriptView::keepLatestInView() {
    auto adjustment = m_scroller.get_vadjustment();
    m_movingToLatest = true;
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    // The list places its rows by estimated heights until it has measured
    // them, so the bottom of the adjustment is not always its last row: it
    // is asked to bring the anchor, the last row, into view as well.
    if (auto rows = m_rows->get_n_items(); rows > 0)
        gtk_widget_activate_action(GTK_WIDGET(m_list.gobj()), "list.scroll-to-item", "u", rows - 1);
    m_movingToLatest = false;
}

bool AgentTranscriptView::showsLatest() const {
    auto adjustment = m_scroller.get_vadjustment();
    return adjustment->get_value() + adjustment->get_page_size() >= adjustment->get_upper() - 1;
}

std::vector<AgentTurnView*> AgentTranscriptView::turnViews() const {
    std::vector<AgentTurnView*> views;
    for (guint index = 0; index < m_rows->get_n_items(); ++index) {
        auto item = m_rows->get_item(index);
        auto* listItem = item->shownBy();
        if (item->row().kind != TranscriptRowKind::turn || !listItem || listItem->get_item() != item)
            continue;
        if (auto* slot = dynamic_cast<AgentTranscriptRowSlot*>(listItem->get_child()))
            if (auto* view = dynamic_cast<AgentTurnView*>(slot->content())) views.push_back(view);
    }
    return views;
}

std::string AgentTranscriptView::progressText() const {
    return m_showsProgress ? std::string(m_progressText.get_text()) : std::string();
}

void AgentTranscriptView::revealItem(const Uuid& canvasItemID) {
    for (const auto& item : m_store.model().selectedItems())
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
        for (const auto& item : m_store.model().selectedItems())
            if (item.id == *prompt.canvasItemID)
                m_panel.setAttachment(AgentCanvasSelection{item.id, item.title});
    m_panel.focusComposer();
}

void AgentTranscriptView::suggest(const std::string& text) {
    m_conversation.setDraft(text);
    m_panel.focusComposer();
}

} // namespace morvex
