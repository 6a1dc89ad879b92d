#pragma once

#include <gtkmm/widget.h>

namespace morvex {

class AgentTerminal;

// Shows the agent terminal session's terminal inside the agent panel, taking
// the keyboard once it is on screen. Without a proposal of its own it asks
// for 285 × 500.
class AgentTerminalView : public Gtk::Widget {
  public:
    static constexpr int kNaturalWidth = 285;
    static constexpr int kNaturalHeight = 500;

    explicit AgentTerminalView(AgentTerminal& terminal);
    ~AgentTerminalView() override;
    AgentTerminalView(const AgentTerminalView&) = delete;
    AgentTerminalView& operator=(const AgentTerminalView&) = delete;

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    void focusTerminal();

    Gtk::Widget* m_terminal = nullptr;
};

} // namespace morvex
