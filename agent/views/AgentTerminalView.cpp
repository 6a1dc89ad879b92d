/*
 * Hosts the widget of a running terminal, which it borrows and does not own, and gives it the
 * whole area. The terminal must outlive this view, as the destructor still uses it. Since another
 * host may take the widget over, each method checks that it is still the parent.
 */
#include "agent/views/AgentTerminalView.h"

#include "agent/views/VteAgentTerminal.h"

#include <algorithm>
#include <glibmm/main.h>

namespace morvex {

AgentTerminalView::AgentTerminalView(AgentTerminal& terminal) {
    set_hexpand(true);
    set_vexpand(true);
    auto* emulator = dynamic_cast<VteAgentTerminal*>(&terminal);
    // Any other kind of terminal leaves m_terminal null, and the view stays empty.
    if (!emulator) return;
    m_terminal = &emulator->widget();
    // The panel may show the same terminal again after a rebuild; it lives in
    // one host at a time.
    if (m_terminal->get_parent()) m_terminal->unparent();
    m_terminal->set_parent(*this);
    // Posted: the view is not in a window before its owner places it.
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &AgentTerminalView::focusTerminal));
}

AgentTerminalView::~AgentTerminalView() {
    // A newer host may already hold the widget; unparenting it then would empty that host.
    if (m_terminal && m_terminal->get_parent() == this) m_terminal->unparent();
}

void AgentTerminalView::focusTerminal() {
    if (m_terminal && m_terminal->get_parent() == this && get_root()) m_terminal->grab_focus();
}

Gtk::SizeRequestMode AgentTerminalView::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void AgentTerminalView::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                      int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    minimum = 0;
    if (m_terminal && m_terminal->get_parent() == this) {
        int childNatural = 0;
        int childMinimumBaseline = 0;
        int childNaturalBaseline = 0;
        m_terminal->measure(orientation, -1, minimum, childNatural, childMinimumBaseline,
                            childNaturalBaseline);
    }
    // The terminal's own natural size is ignored. The view asks for its fixed opening size, or for
    // the terminal's minimum where that is larger.
    int open = orientation == Gtk::Orientation::HORIZONTAL ? kNaturalWidth : kNaturalHeight;
    natural = std::max(minimum, open);
}

void AgentTerminalView::size_allocate_vfunc(int width, int height, int baseline) {
    if (m_terminal && m_terminal->get_parent() == this)
        m_terminal->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

} // namespace morvex
