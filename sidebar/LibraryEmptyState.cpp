/*
 * Lays out a message and the controls that go with it, both chosen by LibraryEmptyStateRules. The
 * rules and the load phase are read once in the constructor, so a later change in the store needs
 * a new view. Only the copy button follows a change, through its subscription to the shared
 * CopyFeedback. Button clicks call back into the store.
 */
#include "sidebar/LibraryEmptyState.h"

#include "inspector/InspectorActionButton.h"
#include "sidebar/LibrarySidebarStyle.h"
#include "store/AppStore.h"

#include <gdkmm/clipboard.h>

namespace morvex {

using namespace library_views;

LibraryEmptyState::LibraryEmptyState(AppStore& store, CopyFeedback& copied)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12), m_rules(LibraryEmptyStateRules::of(store)) {
    installStyle();
    set_margin(14);
    set_valign(Gtk::Align::START);

    // The text may be wider than the sidebar, so it wraps instead of being cut off, and WORD_CHAR
    // also breaks inside a word too long for a line.
    auto& message = makeLabel(m_rules.message, {"library-empty-message"}, Pango::EllipsizeMode::NONE);
    message.set_single_line_mode(false);
    message.set_wrap(true);
    message.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    append(message);

    // Taken at construction; it greys out the reconnect button in both cases that offer one.
    bool starting = store.catalogLoadPhase() == AppStore::CatalogLoadPhase::starting;
    using Actions = LibraryEmptyStateRules::Actions;
    // There is no default case, so an action added to the enum needs its own case here or the view
    // shows the message alone.
    switch (m_rules.actions) {
    case Actions::copyConnectionMessage:
        addCopyActions(store, copied);
        break;
    case Actions::clearFilters:
        addButton("Clear Filters", [&store] { store.clearFilters(); });
        break;
    case Actions::keptInDocument:
        addNote("Your frames and comments are kept in this document.");
        break;
    case Actions::reconnectProject:
        addButton(
            "Reconnect Project…", [&store] { store.presentReconnectPanel(); }, true)
            .set_sensitive(!starting);
        break;
    case Actions::startingTakesAMinute:
        addNote("This can take a minute the first time.");
        break;
    // These two buttons share a row, so they are made here: addButton() appends each button to the
    // column itself.
    case Actions::refreshStories: {
        auto& row = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        auto& refresh = *Gtk::make_managed<Gtk::Button>("Refresh stories");
        refresh.add_css_class("library-small");
        // Refresh needs the idle phase, while reconnect below is greyed only during starting.
        refresh.set_sensitive(store.catalogLoadPhase() == AppStore::CatalogLoadPhase::idle);
        refresh.signal_clicked().connect([&store] { store.ensureStorybookReadyAndWait(false, true); });
        row.append(refresh);
        // Without a workspace there is no project to reconnect, and refresh stands alone.
        if (store.model().workspace()) {
            auto& reconnect = *Gtk::make_managed<Gtk::Button>("Reconnect Project…");
            reconnect.add_css_class("library-small");
            reconnect.set_sensitive(!starting);
            reconnect.signal_clicked().connect([&store] { store.presentReconnectPanel(); });
            row.append(reconnect);
        }
        append(row);
        break;
    }
    }
}

void LibraryEmptyState::addCopyActions(AppStore& store, CopyFeedback& copied) {
    // The click does not touch the button's title; showCopied below derives title and sensitivity
    // from the feedback's state.
    m_copy = Gtk::make_managed<InspectorActionButton>("Copy connection message", [this, &store, &copied] {
        get_clipboard()->set_text(store.agentConnectionCopyText());
        copied.flash();
    });
    m_copy->set_tooltip_text("Copy a short prompt for your agent");
    append(*m_copy);
    auto showCopied = [this, &copied] {
        m_copy->setTitle(copied.isShown() ? "Copied" : "Copy connection message");
        m_copy->set_sensitive(!copied.isShown());
    };
    // The feedback belongs to the caller and may already be showing when this view is built, so
    // the button is set once by hand before it waits for changes.
    showCopied();
    // The handler uses this and m_copy, so the subscription is kept in a member and not dropped
    // when the function returns.
    m_copiedChanged = copied.changed.add(showCopied);

    // Someone new to Morvex has no agent set up yet: the project folder is the
    // other way in.
    auto* connect = Gtk::make_managed<InspectorActionButton>("Connect your project…", [&store] {
        // The workspace is checked at the click, not when the button is made, so the panel fits
        // the document as it is then.
        if (store.model().workspace())
            store.presentReconnectPanel();
        else
            store.presentConnectPanel();
    });
    append(*connect);
}

void LibraryEmptyState::addNote(const std::string& text) {
    auto& note = makeLabel(text, {"library-empty-note"}, Pango::EllipsizeMode::NONE);
    note.set_single_line_mode(false);
    note.set_wrap(true);
    append(note);
}

// Returns the appended button so that the caller can still adjust it, as the reconnect case does
// with its sensitivity. The button is managed, so the box owns it.
Gtk::Button& LibraryEmptyState::addButton(const std::string& title, std::function<void()> action,
                                          bool prominent) {
    auto& button = *Gtk::make_managed<Gtk::Button>(title);
    button.add_css_class("library-small");
    if (prominent) button.add_css_class("prominent");
    button.set_halign(Gtk::Align::START);
    button.signal_clicked().connect(std::move(action));
    append(button);
    return button;
}

} // namespace morvex
