/*
 * Builds the command bar's widgets and keeps them in step with the typed text, the store and the
 * chosen row. A text change drops the choice and the last error before the list is rebuilt; a
 * store change rebuilds it but keeps a choice that still fits. The list of commands is computed
 * from the text and the store at each use, so only the row buttons and an index are kept between
 * calls. Return asks CommandBarSearch whether to run a row or send the prompt. Running a command
 * or sending successfully ends in close(), which clears the store's flag.
 */
#include "app/CommandBarView.h"

#include "agent/AgentConversation.h"
#include "agent/AgentPanelRules.h"
#include "app/CommandBarSearch.h"
#include "inspector/SymbolImage.h"
#include "platform/Defaults.h"

#include <algorithm>
#include <glibmm/miscutils.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/application.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/styleprovider.h>
#include <gtkmm/window.h>
#include <variant>

namespace morvex {
namespace {

constexpr int kPanelWidth = 480;
constexpr int kPanelTop = 88;
// The 46 minimum height of a row in the CSS plus the 2 spacing of m_rows. List height and scroll
// position are both computed from it, so the three values must change together.
constexpr int kRowPitch = 48;
// Five rows need 5 * 48 + 10 = 250 and fit; a sixth needs 298, so from there on the list scrolls.
constexpr int kListMaxHeight = 260;

constexpr const char* kCommandBarCss = R"css(
.morvex-command-backdrop, .morvex-command-backdrop:hover, .morvex-command-backdrop:active {
    background-color: rgba(0, 0, 0, 0.28);
    background-image: none;
    border: none;
    border-radius: 0;
    box-shadow: none;
    padding: 0;
}
.morvex-command-panel {
    background-color: rgba(38, 38, 40, 0.97);
    border: 1px solid rgba(255, 255, 255, 0.12);
    border-radius: 12px;
    box-shadow: 0 14px 30px rgba(0, 0, 0, 0.35);
    color: rgba(255, 255, 255, 0.92);
}
.morvex-command-search { min-height: 52px; padding: 0 14px; }
.morvex-command-search entry, .morvex-command-search entry:focus-within {
    background: none;
    border: none;
    box-shadow: none;
    outline: none;
    font-size: 16px;
    color: rgba(255, 255, 255, 0.92);
}
.morvex-command-chip {
    font-size: 11px;
    font-weight: 500;
    padding: 3px 6px;
    border-radius: 4px;
    color: rgba(255, 255, 255, 0.55);
    background-color: rgba(255, 255, 255, 0.06);
}
.morvex-command-chip.selected { color: rgba(255, 255, 255, 0.72); background-color: rgba(255, 255, 255, 0.12); }
.morvex-command-escape { font-size: 10px; color: rgba(255, 255, 255, 0.4); }
.morvex-command-send, .morvex-command-row {
    background: none;
    border: none;
    box-shadow: none;
    color: rgba(255, 255, 255, 0.92);
}
.morvex-command-send { min-height: 36px; padding: 0 14px; border-radius: 0; }
.morvex-command-row { min-height: 46px; padding: 0 11px; border-radius: 7px; }
.morvex-command-row:hover, .morvex-command-send:hover { background-color: rgba(255, 255, 255, 0.06); }
.morvex-command-row.selected { background-color: @accent_bg_color; color: white; }
.morvex-command-row .title { font-size: 13px; font-weight: 500; }
.morvex-command-row .detail { font-size: 11px; color: rgba(255, 255, 255, 0.55); }
.morvex-command-row.selected .detail { color: rgba(255, 255, 255, 0.72); }
.morvex-command-note { padding: 14px; color: rgba(255, 255, 255, 0.55); }
)css";

// Adds the style sheet to the display once per process, although each new bar calls this. Without
// a display it returns before the flag is set, so a later bar can still install it.
void installCommandBarStyle() {
    static bool installed = false;
    auto display = Gdk::Display::get_default();
    if (installed || !display) return;
    installed = true;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(kCommandBarCss);
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
    // The C function reads property and value pairs until it meets -1; without that end mark it
    // would read past the arguments.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   label.c_str(), -1);
}

// Returns a managed label, owned by the container it is appended to. showSelection recognises a
// chip by its CSS class, so the class does more than style it.
Gtk::Label* makeChip(const std::string& text) {
    auto* chip = Gtk::make_managed<Gtk::Label>(text);
    chip->add_css_class("morvex-command-chip");
    chip->set_valign(Gtk::Align::CENTER);
    setAccessibleLabel(*chip, "Shortcut " + text);
    return chip;
}

} // namespace

// Builds the panel from top to bottom, then connects the keys and the store. queryChanged comes
// last, because it fills the rows and sets texts and visibility on widgets that must already be in
// place.
CommandBarView::CommandBarView(AppStore& store, std::shared_ptr<AgentConversation> conversation)
    : m_store(store), m_conversation(std::move(conversation)) {
    installCommandBarStyle();
    set_name("command-bar");
    set_hexpand(true);
    set_vexpand(true);

    m_backdrop.add_css_class("morvex-command-backdrop");
    m_backdrop.set_focus_on_click(false);
    m_backdrop.set_can_focus(false);
    setAccessibleLabel(m_backdrop, "Close command bar");
    m_backdrop.signal_clicked().connect([this] { close(); });
    // The backdrop is the overlay's main child and the panel lies over it as a sibling, so a click
    // inside the panel does not bubble to the backdrop and close the bar.
    set_child(m_backdrop);

    m_panel.add_css_class("morvex-command-panel");
    m_panel.set_size_request(kPanelWidth, -1);
    m_panel.set_halign(Gtk::Align::CENTER);
    m_panel.set_valign(Gtk::Align::START);
    m_panel.set_margin_top(kPanelTop);
    add_overlay(m_panel);

    m_searchRow.add_css_class("morvex-command-search");
    auto* mark = makeSymbolImage("command", 16);
    m_searchRow.append(*mark);
    m_search.set_hexpand(true);
    m_search.set_valign(Gtk::Align::CENTER);
    m_search.set_has_frame(false);
    m_search.signal_changed().connect([this] { queryChanged(); });
    m_search.signal_activate().connect([this] { submit(); });
    m_searchRow.append(m_search);
    m_escapeChip.add_css_class("morvex-command-chip");
    m_escapeChip.add_css_class("morvex-command-escape");
    m_escapeChip.set_valign(Gtk::Align::CENTER);
    m_searchRow.append(m_escapeChip);
    m_panel.append(m_searchRow);
    m_panel.append(m_divider);

    m_sendRow.add_css_class("morvex-command-send");
    m_sendRow.set_focus_on_click(false);
    auto* sendContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    sendContent->append(*makeSymbolImage("arrow.up.circle", 14));
    m_sendTitle.set_xalign(0);
    m_sendTitle.set_hexpand(true);
    sendContent->append(m_sendTitle);
    m_sendChip.add_css_class("morvex-command-chip");
    m_sendChip.set_valign(Gtk::Align::CENTER);
    setAccessibleLabel(m_sendChip, "Shortcut ↵");
    sendContent->append(m_sendChip);
    m_sendRow.set_child(*sendContent);
    m_sendRow.signal_clicked().connect([this] { sendPrompt(); });
    m_panel.append(m_sendRow);

    m_error.add_css_class("morvex-command-note");
    m_error.set_xalign(0);
    m_error.set_wrap(true);
    m_panel.append(m_error);
    m_noCommands.add_css_class("morvex-command-note");
    m_noCommands.set_xalign(0);
    m_panel.append(m_noCommands);

    m_rows.set_margin(6);
    // The list never scrolls sideways. It takes the natural height of its rows up to the maximum,
    // which rebuildRows sets again for each list.
    m_scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    m_scroller.set_propagate_natural_height(true);
    m_scroller.set_max_content_height(kListMaxHeight);
    m_scroller.set_child(m_rows);
    m_panel.append(m_scroller);

    // Capture phase: the search field's caret must not move on Up and Down,
    // and a key is handled once wherever the focus is inside the bar.
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            switch (keyval) {
            case GDK_KEY_Escape:
                close();
                return true;
            case GDK_KEY_Up:
            case GDK_KEY_KP_Up:
                moveSelection(-1);
                return true;
            case GDK_KEY_Down:
            case GDK_KEY_KP_Down:
                moveSelection(1);
                return true;
            // Other keys pass on: typing reaches the entry, and Return activates whichever widget
            // has the focus, which for the entry means submit().
            default:
                return false;
            }
        },
        false);
    add_controller(keys);

    // The panels' flags and the canvas selection decide which commands are listed.
    m_storeObserver = m_store.observe([this](AppStore::Published field) {
        // Other published fields are ignored. This calls rebuildRows and not queryChanged, so a
        // store change does not clear the chosen row or the error.
        if (field == AppStore::Published::sidebarCollapsed ||
            field == AppStore::Published::inspectorCollapsed ||
            field == AppStore::Published::selectedItemID || field == AppStore::Published::revision)
            rebuildRows();
    });
    // A widget outside a window cannot take the focus, so the grab waits until the bar is mapped.
    signal_map().connect([this] { m_search.grab_focus(); });
    queryChanged();
}

// The observer's callback captures this and rebuilds the rows, so it is cancelled before the
// members are destroyed.
CommandBarView::~CommandBarView() {
    m_storeObserver.cancel();
}

// A snapshot of the store at the moment of the call. The list is filtered with one, and run()
// takes a new one before it acts.
CommandBarFacts CommandBarView::facts() const {
    return {
        .editsAccepted = m_store.model().fileSync().acceptsEdits(),
        .hasCanvasSelection = !m_store.canvasView().selectedNodeIDs().empty(),
        .pageItemCount = m_store.model().selectedItemCount(),
        .librarySidebarCollapsed = m_store.sidebarCollapsed(),
        .inspectorCollapsed = m_store.inspectorCollapsed(),
    };
}

std::vector<CommandBarCommand> CommandBarView::commands() const {
    return CommandBarSearch::filter(m_search.get_text().raw(), facts());
}

std::string CommandBarView::trimmedQuery() const {
    return CommandBarSearch::trimmed(m_search.get_text().raw());
}

// Passes on the conversation's provider, or none without a conversation, together with the stored
// preference, and leaves the choice to AgentPanelRules. The preference is read on each call, so a
// change shows at the next updateSendRow.
AgentProvider CommandBarView::provider() const {
    std::optional<AgentProvider> current = m_conversation ? m_conversation->provider() : std::nullopt;
    auto preferred = Defaults::shared().string(std::string(AgentPanelRules::kPreferredProviderKey));
    return AgentPanelRules::provider(current, preferred);
}

// With a new text the old index could point at another command, and an old send failure no longer
// concerns what is typed. Both are cleared before rebuildRows, which draws from them.
void CommandBarView::queryChanged() {
    m_selectedIndex.reset();
    m_submissionError.reset();
    rebuildRows();
}

void CommandBarView::rebuildRows() {
    while (auto* child = m_rows.get_first_child())
        m_rows.remove(*child);
    // These are bare pointers to the managed buttons just removed, so they must go too. commandRow
    // fills the vector again in the order of `listed`, which makes one index valid for both.
    m_rowButtons.clear();
    auto listed = commands();
    // A store change may have shortened the list under the chosen row.
    if (m_selectedIndex && *m_selectedIndex >= listed.size()) m_selectedIndex.reset();
    for (const auto& command : listed)
        m_rows.append(commandRow(command));
    m_noCommands.set_visible(listed.empty());
    m_scroller.set_visible(!listed.empty());
    // The 10 is the 6 margin above and below, less the 2 spacing that the last row does not have:
    // three rows take 3 * 46 + 2 * 2 + 12 = 154 = 3 * 48 + 10. Counting at most 100 rows keeps the
    // product small and changes nothing, since kListMaxHeight already limits the height from six
    // rows on.
    int rowsHeight = static_cast<int>(std::min<std::size_t>(listed.size(), 100)) * kRowPitch + 10;
    m_scroller.set_max_content_height(std::min(rowsHeight, kListMaxHeight));
    // Both calls read m_selectedIndex and the second walks m_rowButtons, so they follow the bounds
    // check and the making of the rows.
    updateSendRow();
    showSelection();
}

// Besides building the button this records it in m_rowButtons, so it must be called once per
// command, in list order. The button is managed and belongs to the box it is appended to.
Gtk::Button& CommandBarView::commandRow(const CommandBarCommand& command) {
    auto* row = Gtk::make_managed<Gtk::Button>();
    row->add_css_class("morvex-command-row");
    row->set_focus_on_click(false);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 11);
    // A column of its own, so titles line up whether a symbol has an icon or not.
    auto* symbolColumn = Gtk::make_managed<Gtk::Box>();
    symbolColumn->set_size_request(18, -1);
    symbolColumn->append(*makeSymbolImage(command.symbol, 16));
    content->append(*symbolColumn);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    texts->set_valign(Gtk::Align::CENTER);
    texts->set_hexpand(true);
    auto* title = Gtk::make_managed<Gtk::Label>(std::string(command.title));
    title->add_css_class("title");
    title->set_xalign(0);
    auto* detail = Gtk::make_managed<Gtk::Label>(std::string(command.detail));
    detail->add_css_class("detail");
    detail->set_xalign(0);
    texts->append(*title);
    texts->append(*detail);
    content->append(*texts);
    // The chip must stay the last child, where showSelection looks for it. In a row without one
    // the last child is the text box, and the cast to Gtk::Label gives null.
    if (!command.chip.empty()) content->append(*makeChip(std::string(command.chip)));
    row->set_child(*content);
    // Captures the id by value: `command` refers to an element of rebuildRows's local list, which
    // is gone by the time of a click.
    row->signal_clicked().connect([this, id = command.id] { run(commandBarCommand(id)); });
    m_rowButtons.push_back(row);
    return *row;
}

// The mark and the scrolling follow different things. The marked row is what CommandBarSearch
// derives from the index, the empty or filled text and the row count; the list scrolls only for a
// row held in m_selectedIndex.
void CommandBarView::showSelection() {
    auto current = CommandBarSearch::currentRow(m_selectedIndex, trimmedQuery().empty(), m_rowButtons.size());
    for (std::size_t index = 0; index < m_rowButtons.size(); ++index) {
        bool selected = current == index;
        auto* row = m_rowButtons[index];
        if (selected)
            row->add_css_class("selected");
        else
            row->remove_css_class("selected");
        if (auto* chip = dynamic_cast<Gtk::Label*>(row->get_child()->get_last_child());
            chip && chip->has_css_class("morvex-command-chip")) {
            if (selected)
                chip->add_css_class("selected");
            else
                chip->remove_css_class("selected");
        }
    }
    if (!m_selectedIndex || *m_selectedIndex >= m_rowButtons.size()) return;
    // Rows are 46 high with 2 between them under a 6 margin; a row out of the
    // visible part is brought just into view.
    auto adjustment = m_scroller.get_vadjustment();
    // Row 5 spans 6 + 5 * 48 = 246 to 246 + 46 = 292. In a view 260 high at position 0 its bottom
    // is out of sight, so the position becomes 292 - 260 = 32.
    double top = 6 + static_cast<double>(*m_selectedIndex) * kRowPitch;
    double bottom = top + kRowPitch - 2;
    // Zero until the scroller has been laid out; the downward scroll is skipped then, as there is
    // no visible part to fit the row into.
    double shown = adjustment->get_page_size();
    if (top < adjustment->get_value())
        adjustment->set_value(top);
    else if (shown > 0 && bottom > adjustment->get_value() + shown)
        adjustment->set_value(bottom - shown);
}

// Refreshes everything outside the list that depends on the provider, the text, the choice or the
// last error, the placeholder included. The ↵ chip is hidden while a row is chosen, since Return
// then goes to that row.
void CommandBarView::updateSendRow() {
    std::string name(displayName(provider()));
    m_search.set_placeholder_text("Message " + name + " or find a command");
    m_sendTitle.set_text("Send to " + name);
    m_sendRow.set_visible(!trimmedQuery().empty());
    m_sendChip.set_visible(!m_selectedIndex);
    m_error.set_visible(m_submissionError.has_value());
    m_error.set_text(m_submissionError.value_or(""));
}

// CommandBarSearch decides where a step leads, and the result may again be no row. The listed
// commands stay the same, so the marks are updated without a rebuild.
void CommandBarView::moveSelection(int step) {
    m_selectedIndex =
        CommandBarSearch::moved(m_selectedIndex, step, trimmedQuery().empty(), commands().size());
    updateSendRow();
    showSelection();
}

void CommandBarView::submit() {
    // One list gives both the count and the command, so the returned index fits it even if the
    // store has changed since the rows were drawn. A result that is neither a row nor a prompt
    // does nothing.
    auto listed = commands();
    auto submission = CommandBarSearch::submission(m_selectedIndex, trimmedQuery().empty(), listed.size());
    if (auto* row = std::get_if<CommandBarSearch::RunRow>(&submission))
        run(listed[row->index]);
    else if (std::holds_alternative<CommandBarSearch::SendPrompt>(submission))
        sendPrompt();
}

// A command that is no longer available does nothing and leaves the bar open. Otherwise the bar
// closes first and the action follows.
void CommandBarView::run(const CommandBarCommand& command) {
    // The row may have been drawn for an earlier state.
    if (!isAvailable(command, facts())) return;
    // Looked up before close(), since the bar may leave its window as a result and get_root()
    // would then find none. After close() only the local reference and the copied action name are
    // used. Without an application the bar still closes, but no action runs.
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    Glib::RefPtr<Gtk::Application> application = window ? window->get_application() : nullptr;
    std::string action(command.action);
    close();
    // The application's actions run on a later turn of the main loop, after
    // the bar is gone and this event has been handled.
    if (application) application->activate_action(action);
}

// The send row and Return both end here. An accepted prompt opens the sidebar on the agent and
// closes the bar; a refused one keeps the text and shows a reason.
void CommandBarView::sendPrompt() {
    std::string text = trimmedQuery();
    if (text.empty()) return;
    // Without a project root the agent is given the system's temporary directory.
    std::string directory = m_store.agentProjectRoot().value_or(Glib::get_tmp_dir());
    if (m_conversation &&
        m_conversation->send(text, provider(), directory, m_store.agentConnectionPrompt(), std::nullopt)) {
        // The tab is chosen before the sidebar opens, so it opens on the agent.
        m_store.setLibrarySidebarTab(LibrarySidebarTab::agent);
        m_store.setSidebarCollapsed(false);
        close();
        return;
    }
    // Without a conversation the failure text is made from neither loading nor busy and no issue.
    // It stays until the text changes or another failure replaces it.
    m_submissionError = m_conversation
                            ? CommandBarSearch::sendFailure(m_conversation->historyLoading(),
                                                            m_conversation->busy(), m_conversation->issue())
                            : CommandBarSearch::sendFailure(false, false, std::nullopt);
    updateSendRow();
}

// Callers touch no member after this, because clearing the flag may lead to the bar being taken
// down.
void CommandBarView::close() {
    m_store.setCommandBarPresented(false);
}

} // namespace morvex
