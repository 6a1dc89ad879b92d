/*
 * Lists the conversation's saved threads, narrowed by a query and a project folder, and opens the
 * one clicked. A query edit, a project choice, a published change and a 30-second timer all lead
 * to rebuild(), which makes the rows anew from m_conversation. A click goes the other way: it
 * waits for an idle callback, then open() switches the conversation and refreshes the list. The
 * query and the folder are kept in the view, not in the rows, so they outlast each rebuild.
 */
#include "agent/views/AgentThreadHistoryView.h"

#include "agent/AgentThreadFilter.h"
#include "inspector/InspectorMenu.h"
#include "inspector/InspectorStyle.h"
#include "inspector/SidebarSearchField.h"
#include "inspector/SymbolImage.h"

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace morvex {

namespace {

// A null `cssClass` leaves the label in its default style, as for the titles.
Gtk::Label* makeHistoryLabel(const std::string& text, const char* cssClass) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    label->set_single_line_mode(true);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    if (cssClass) label->add_css_class(cssClass);
    return label;
}

} // namespace

// The search field, empty text and row box are plain members, so they are destroyed with
// m_controls, before the Gtk::Box base that holds them.
struct AgentThreadHistoryView::Controls {
    SidebarSearchField search{"Search conversations", false};
    std::unique_ptr<InspectorMenu> projects;
    Gtk::Label empty;
    Gtk::Box rows{Gtk::Orientation::VERTICAL, 0};
    ObserverList<AgentConversation::Published>::Subscription subscription;
    // The ages in the rows keep counting while the list is shown.
    sigc::connection ageTimer;
};

AgentThreadHistoryView::AgentThreadHistoryView(AgentConversation& conversation, Actions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), m_conversation(conversation), m_actions(std::move(actions)),
      m_controls(std::make_unique<Controls>()) {
    auto& c = *m_controls;
    // The fixed area holds the margins too; rows past its foot are cut off.
    set_size_request(kWidth - 2 * kMargin, kHeight - 2 * kMargin);
    set_overflow(Gtk::Overflow::HIDDEN);
    // With 14 on each side, the 272 × 257 requested above comes to the full 300 × 285.
    set_margin(kMargin);
    add_css_class("agent-thread-history");

    c.search.onChanged = [this](const std::string& text) {
        m_query = text;
        rebuild();
    };
    append(c.search);

    // Starts without options; rebuild() fills them in, so the menu must exist before the first
    // rebuild.
    c.projects = std::make_unique<InspectorMenu>("Project", "", std::vector<InspectorOption>{}, std::nullopt,
                                                 [this](const std::string& id) {
                                                     // The empty id means every project; rebuild() passes
                                                     // the same empty string back when no folder is
                                                     // chosen.
                                                     if (id.empty())
                                                         m_directory.reset();
                                                     else
                                                         m_directory = id;
                                                     rebuild();
                                                 });
    append(*c.projects);

    c.empty.set_xalign(0);
    c.empty.add_css_class(InspectorStyle::kLabelText);
    append(c.empty);
    append(c.rows);

    c.subscription = m_conversation.observe([this](AgentConversation::Published field) {
        // A new thread ID matters too, since it moves the checkmark to another row.
        if (field == AgentConversation::Published::threads || field == AgentConversation::Published::threadID)
            rebuild();
    });
    c.ageTimer = Glib::signal_timeout().connect_seconds(
        [this] {
            // An unmapped list skips the work, but returning true keeps the timer for when it is
            // shown again.
            if (get_mapped()) rebuild();
            return true;
        },
        30);
    rebuild();
}

AgentThreadHistoryView::~AgentThreadHistoryView() {
    // The timer's lambda holds a bare `this`, and dropping a sigc::connection does not disconnect
    // it, so without this call it could fire on a destroyed view.
    m_controls->ageTimer.disconnect();
}

void AgentThreadHistoryView::rebuild() {
    auto& c = *m_controls;
    const auto& threads = m_conversation.threads();
    // Taken from all threads rather than the filtered ones, so typing a query does not shrink the
    // project menu.
    const auto directories = AgentThreadFilter::directories(threads);

    c.search.set_visible(!threads.empty());
    c.projects->set_visible(!threads.empty() && directories.size() >= 2);
    c.projects->setOptions(AgentThreadFilter::directoryOptions(directories));
    c.projects->setValue(m_directory.value_or(""));

    const auto passing = AgentThreadFilter::filter(threads, m_query, m_directory);
    c.empty.set_text(AgentThreadFilter::emptyText(m_query));
    // Covers both cases: no saved threads at all, and none that pass the filters.
    c.empty.set_visible(passing.empty());

    while (auto* child = c.rows.get_first_child())
        c.rows.remove(*child);
    // Read once, so all rows are aged against the same moment; a thread updated 90 seconds earlier
    // passes 90 to age().
    const double now = Date::now().secondsSinceReferenceDate;
    for (const auto& thread : passing) {
        auto* row = Gtk::make_managed<Gtk::Button>();
        row->set_has_frame(false);
        row->add_css_class("agent-thread-row");
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        content->set_margin_top(8);
        content->set_margin_bottom(8);
        content->append(
            *makeSymbolImage(thread.provider == AgentProvider::codex ? "terminal" : "sparkle", 13));

        auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
        text->set_hexpand(true);
        auto* title = makeHistoryLabel(thread.title, nullptr);
        // Replaces the plain text set by makeHistoryLabel. The title is escaped because a bare "&"
        // or "<" in it would make the markup invalid.
        title->set_markup("<span weight=\"medium\">" + Glib::Markup::escape_text(thread.title) + "</span>");
        text->append(*title);
        auto* details = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        details->append(
            *makeHistoryLabel(AgentThreadFilter::scopeLabel(thread.directory), InspectorStyle::kLabelText));
        details->append(*makeHistoryLabel("·", InspectorStyle::kLabelText));
        details->append(
            *makeHistoryLabel(AgentThreadFilter::age(now - thread.updated.secondsSinceReferenceDate),
                              InspectorStyle::kLabelText));
        text->append(*details);
        content->append(*text);

        if (thread.id == m_conversation.threadID()) {
            auto* check = makeSymbolImage("checkmark", 12);
            check->add_css_class("agent-thread-current");
            content->append(*check);
        }
        row->set_child(*content);
        row->set_tooltip_text(thread.title);
        // Opening rebuilds this list: the row is let go only after its click.
        row->signal_clicked().connect([this, alive = std::weak_ptr<bool>(m_alive), id = thread.id] {
            // By the time this runs the view may be gone, which the weak pointer tells, and the
            // threads may have changed. The row therefore keeps only the ID and looks the thread
            // up again; if it is no longer listed, nothing happens.
            Glib::signal_idle().connect_once([this, alive, id] {
                if (alive.expired()) return;
                for (const auto& saved : m_conversation.threads())
                    if (saved.id == id) return open(saved);
            });
        });
        c.rows.append(*row);
    }
}

// `thread` refers into m_conversation.threads(), so nothing here reads it after openThread(). The
// query is cleared both in m_query and in the field, while the project choice stays.
void AgentThreadHistoryView::open(const AgentConversationThread& thread) {
    m_conversation.openThread(thread);
    m_query.clear();
    m_controls->search.setText("");
    if (m_actions.threadOpened) m_actions.threadOpened();
    rebuild();
}

} // namespace morvex
