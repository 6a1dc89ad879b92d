#pragma once

#include "agent/AgentRecords.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/widget.h>
#include <vector>

namespace Gtk {
class Button;
}

namespace morvex {

// A permission request of the agent: "Approval required", what it wants to
// do, its details, and one button per option it offered, all alike. The
// options lie in a row while the row fits the card, else in a column.
class AgentPermissionCardView : public Gtk::Box {
  public:
    using Decide =
        std::function<void(const AgentConversationApproval&, const AgentConversationApproval::Option&)>;

    AgentPermissionCardView(AgentConversationApproval approval, Decide decide);

    const AgentConversationApproval& approval() const { return m_approval; }
    const std::vector<Gtk::Button*>& optionButtons() const { return m_buttons; }

  private:
    AgentConversationApproval m_approval;
    std::vector<Gtk::Button*> m_buttons;
};

// Lays its children in a row when their natural widths fit the width it
// is given, else in a column; the choice is made again at every allocation.
class AgentOptionButtonsLayout : public Gtk::Widget {
  public:
    AgentOptionButtonsLayout();
    ~AgentOptionButtonsLayout() override;
    void add(Gtk::Widget& child);
    // Whether the last allocation laid the children in a row.
    bool isRow() const { return m_row; }

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    static constexpr int kSpacing = 6;
    std::vector<Gtk::Widget*> m_children;
    bool m_row = true;
    int naturalRowWidth() const;
    void unparentChildren();
};

} // namespace morvex
