#pragma once

#include "agent/AgentTurn.h"
#include "agent/views/AgentTurnView.h"

#include <glibmm/object.h>
#include <gtkmm/listitem.h>
#include <optional>

namespace morvex {

// One row of the transcript's list: the empty conversation, a turn, or one
// of the lines under the turns (issue, notice, project message, progress)
// and the anchor the view scrolls to.
struct AgentTranscriptRow {
    enum class Kind { emptyConversation, turn, issue, notice, projectMessage, progress, anchor };

    Kind kind = Kind::anchor;
    // Only for turn rows.
    AgentTurn turn;
    bool running = false;
    // A line under the row: every turn but the last.
    bool separated = false;
    // The row opens the list and keeps the list's top margin.
    bool first = false;

    // The row draws the same content; its frame (separator, margin) may differ.
    bool showsSameContent(const AgentTranscriptRow& other) const {
        return kind == other.kind && (kind != Kind::turn || (running == other.running && turn == other.turn));
    }
    friend bool operator==(const AgentTranscriptRow&, const AgentTranscriptRow&) = default;
};

// An AgentTranscriptRow as an item of the list model. A changed row is set
// in place where it can be, so the list keeps its item and widget. A turn
// row remembers what the person opened or copied in it, so a turn that
// scrolls away and back, or streams on, keeps it.
class AgentTranscriptRowItem : public Glib::Object {
  public:
    static Glib::RefPtr<AgentTranscriptRowItem> create(AgentTranscriptRow row);

    const AgentTranscriptRow& row() const { return m_row; }
    void setRow(AgentTranscriptRow row);
    // The list item showing this row, if any.
    Gtk::ListItem* shownBy() const { return m_shownBy; }
    void setShownBy(Gtk::ListItem* item) { m_shownBy = item; }
    const AgentTurnView::LocalState& localState() const { return m_localState; }
    void setLocalState(AgentTurnView::LocalState state) { m_localState = state; }
    // The height the turn's view last had, so the row keeps its place before
    // the view is built again.
    std::optional<int> measuredHeight() const { return m_measuredHeight; }
    void setMeasuredHeight(std::optional<int> height) { m_measuredHeight = height; }

  protected:
    explicit AgentTranscriptRowItem(AgentTranscriptRow row) : m_row(std::move(row)) {}

  private:
    AgentTranscriptRow m_row;
    Gtk::ListItem* m_shownBy = nullptr;
    AgentTurnView::LocalState m_localState;
    std::optional<int> m_measuredHeight;
};

} // namespace morvex
