#include "app/CommandBarHost.h"

#include "app/CommandBarView.h"

#include <gtkmm/window.h>

namespace morvex {

CommandBarHost::CommandBarHost(AppStore& store) : m_store(store) {
    set_name("command-bar-host");
    set_hexpand(true);
    set_vexpand(true);
    set_visible(false);
    m_subscription = m_store.observe([this](AppStore::Published field) {
        if (field == AppStore::Published::isCommandBarPresented) follow();
    });
    follow();
}

CommandBarHost::~CommandBarHost() {
    m_subscription.cancel();
    if (m_bar) remove(*m_bar);
}

CommandBarHost* CommandBarHost::in(Gtk::Overlay& shell) {
    for (auto* child = shell.get_first_child(); child; child = child->get_next_sibling())
        if (auto* host = dynamic_cast<CommandBarHost*>(child)) return host;
    return nullptr;
}

void CommandBarHost::setAgentConversation(std::shared_ptr<AgentConversation> conversation) {
    m_conversation = std::move(conversation);
}

void CommandBarHost::follow() {
    bool presented = m_store.isCommandBarPresented();
    if (presented == static_cast<bool>(m_bar)) return;
    if (presented) {
        m_bar = std::make_unique<CommandBarView>(m_store, m_conversation);
        append(*m_bar);
        set_visible(true);
        return;
    }
    // The bar usually closes from one of its own signal handlers: it leaves
    // the screen now and is destroyed once that handler has returned.
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    auto* focus = window ? window->get_focus() : nullptr;
    bool hadFocus = focus && focus->is_ancestor(*m_bar);
    remove(*m_bar);
    set_visible(false);
    m_store.queue().post([bar = std::shared_ptr<CommandBarView>(std::move(m_bar))] {});
    // The keyboard goes back to the canvas the bar lay over.
    if (hadFocus)
        if (auto* shell = dynamic_cast<Gtk::Overlay*>(get_parent()))
            if (auto* canvas = shell->get_child()) canvas->grab_focus();
}

} // namespace morvex
