#pragma once

#include "agent/AgentConversation.h"
#include "agent/AgentProvider.h"
#include "agent/views/AgentTranscriptRowItem.h"

#include <cstdint>
#include <functional>
#include <giomm/liststore.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace morvex {

class AppStore;
class AgentTranscriptRowSlot;
class AgentTurnView;

// The scrolling middle of the agent panel: while the thread is empty, the
// empty conversation (setup rows or prompt suggestions and the external
// agent's connection); then one row per turn, the conversation's issue and
// notices, and a progress line while the agent works. The rows are items of
// a list view, so a thread of thousands of messages builds widgets only for
// the turns on screen. It keeps to the bottom when a new turn starts or a
// turn ends, and follows a streaming answer unless the person scrolled up.
class AgentTranscriptView : public Gtk::Box {
  public:
    struct Panel {
        std::function<AgentProvider()> provider;
        std::function<std::optional<std::string>()> projectMessage;
        std::function<void(std::optional<AgentCanvasSelection>)> setAttachment;
        std::function<void()> focusComposer;
        // A new copy-connection button of the panel.
        std::function<Gtk::Widget&()> makeCopyConnectionButton;
    };

    AgentTranscriptView(AgentConversation& conversation, AppStore& store, Panel panel);
    ~AgentTranscriptView() override;

    // Brings the rows up to date; unchanged turns keep their views.
    void update();

    // What a turn row's reveal and reuse actions do.
    void revealItem(const Uuid& canvasItemID);
    void reusePrompt(const AgentConversationEntry& prompt, bool newThread);
    // Puts a suggested prompt into the draft; nothing is sent.
    void suggest(const std::string& text);

    Gtk::ScrolledWindow& scroller() { return m_scroller; }
    // The turn rows built for the list's visible stretch, in order.
    std::vector<AgentTurnView*> turnViews() const;
    // The progress line's text; empty while it is hidden.
    std::string progressText() const;
    Gtk::Box& emptyConversation() { return m_empty; }
    // True while turns that came near the visible stretch wait for their
    // views, the earlier turns of a thread just opened wait to be listed,
    // or the view waits to move to the latest turn.
    bool isSettling() const { return m_buildTick != 0 || m_followTick != 0 || m_heldBackTick != 0; }
    // True while the view keeps to the bottom as the content grows.
    bool followsLatest() const { return m_followLatest; }

  private:
    void updateEmptyConversation();
    void updateNotices();
    void updateRows();
    void setUpRow(Gtk::ListItem& listItem);
    void showRow(Gtk::ListItem& listItem);
    void hideRow(Gtk::ListItem& listItem);
    void frameRow(AgentTranscriptRowSlot& slot, const AgentTranscriptRow& row);
    // Notes a built turn's height once the list laid its row out.
    void rowLaidOut(Gtk::ListItem& listItem);
    int estimatedTurnHeight() const;
    void buildTurn(Gtk::ListItem& listItem);
    void buildTurnsInViewSoon();
    void buildTurnsInView();
    Gtk::Widget* persistentRow(AgentTranscriptRow::Kind kind);
    void scrollToLatest();
    void keepLatestInView();
    void keepLatestInViewSoon();
    bool showsLatest() const;

    AgentConversation& m_conversation;
    AppStore& m_store;
    Panel m_panel;

    // The rows other than turns: one widget each, lent to whichever list
    // item shows that row.
    Gtk::Box m_empty{Gtk::Orientation::VERTICAL, 14};
    std::string m_emptyKey;
    Gtk::Box m_issue{Gtk::Orientation::HORIZONTAL, 5};
    Gtk::Label m_issueText;
    Gtk::Box m_notice{Gtk::Orientation::HORIZONTAL, 5};
    Gtk::Label m_noticeText;
    Gtk::Label m_projectMessage;
    Gtk::Box m_progress{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Spinner m_spinner;
    Gtk::Label m_progressText;
    Gtk::Box m_anchor;

    Glib::RefPtr<Gio::ListStore<AgentTranscriptRowItem>> m_rows =
        Gio::ListStore<AgentTranscriptRowItem>::create();
    Gtk::ListView m_list;
    Gtk::ScrolledWindow m_scroller;

    // The list items bound now. The list view binds a fixed number of items
    // around what it shows, far more than fit on screen: a turn's view is
    // built only once its row comes near the visible stretch.
    std::set<Gtk::ListItem*> m_boundRows;
    std::set<Gtk::ListItem*> m_rowsAwaitingLayout;
    guint m_buildTick = 0;
    // Built turn views, kept a while after their row was let go: the list
    // view lets go of rows near the screen as it moves its bound stretch,
    // and takes them back a moment later.
    struct BuiltTurn {
        std::unique_ptr<AgentTurnView> view;
        std::uint64_t lastUsed = 0;
    };
    std::map<Uuid, BuiltTurn> m_builtTurns;
    std::uint64_t m_builtTurnUses = 0;
    std::int64_t m_measuredTurnHeights = 0;
    std::int64_t m_measuredTurns = 0;
    AgentTurnView* keptTurnView(const AgentTranscriptRow& row);
    // The list positions of the rows on screen when turns were last built;
    // none before the list was first laid out.
    std::optional<std::pair<guint, guint>> m_visibleStretch;
    bool isNearVisibleStretch(guint position) const;
    void shiftVisibleStretch(std::size_t at, std::ptrdiff_t change);
    bool mayBuildAtOnce(const AgentTranscriptRow& row);
    std::int64_t m_eagerBuildFrame = -1;
    int m_eagerBuilds = 0;
    void forgetUnusedTurnViews();

    bool m_showsIssue = false;
    bool m_showsNotice = false;
    bool m_showsProjectMessage = false;
    bool m_showsProgress = false;

    std::optional<Uuid> m_lastTurnID;
    // The earliest turns of a thread just opened wait to be listed.
    std::optional<Uuid> m_firstTurnID;
    std::size_t m_turnsHeldBack = 0;
    guint m_heldBackTick = 0;
    void showHeldBackTurnsSoon();
    bool m_wasBusy = false;
    bool m_followLatest = true;
    bool m_movingToLatest = false;
    guint m_followTick = 0;
};

} // namespace morvex
