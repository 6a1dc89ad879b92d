/*
 * Shows a button with the current value and, on a click, a popover where a query narrows a long
 * list of options. MenuSearch::filter turns m_options into m_filtered, and m_model gets one string
 * per result so that the list view builds rows; rows, clicks and scrolling find their option by
 * position in m_filtered. The two must therefore change together, which refilter does. The
 * highlight is an id kept apart from the value, so moving it applies nothing until choose hands an
 * id to m_apply.
 */
#include "inspector/InspectorSearchableMenu.h"

#include "inspector/InspectorStyle.h"
#include "inspector/InspectorSurface.h"
#include "inspector/SymbolImage.h"
#include "inspector/values/MenuSearch.h"

#include <algorithm>
#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/noselection.h>
#include <gtkmm/signallistitemfactory.h>

namespace morvex {

namespace {

constexpr int kMenuPopoverWidth = 300;
constexpr int kMenuPopoverHeight = 380;
constexpr int kMenuRowHeight = 28;

std::string searchPrompt(const std::string& label) {
    Glib::ustring lower = Glib::ustring(label).lowercase();
    return "Search " + lower.raw();
}

void defaultOptionRow(Gtk::Box& content, const InspectorOption& option) {
    auto* title = Gtk::make_managed<Gtk::Label>(option.title);
    title->add_css_class(InspectorStyle::kValueText);
    title->set_xalign(0);
    title->set_ellipsize(Pango::EllipsizeMode::END);
    content.append(*title);
}

void removeAllChildren(Gtk::Box& box) {
    while (auto* child = box.get_first_child())
        box.remove(*child);
}

} // namespace

// m_label is declared before m_faceLabel and m_search, so it is already filled when they are built
// from it; the `label` argument has been moved from by then. An empty `row` falls back to
// defaultOptionRow.
InspectorSearchableMenu::InspectorSearchableMenu(std::string label, std::string value,
                                                 std::string displayValue,
                                                 std::vector<InspectorOption> options,
                                                 std::function<void(const std::string&)> apply,
                                                 RowBuilder row)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0), m_label(std::move(label)), m_value(std::move(value)),
      m_options(std::move(options)), m_apply(std::move(apply)),
      m_row(row ? std::move(row) : defaultOptionRow), m_faceLabel(m_label, displayValue),
      m_search(searchPrompt(m_label), true) {
    InspectorStyle::install();
    add_css_class("inspector-searchable-menu");
    set_hexpand(true);
    m_faceButton.add_css_class("inspector-menu-face");
    m_faceButton.set_has_frame(false);
    m_faceButton.set_hexpand(true);
    m_faceButton.set_child(m_faceLabel);
    m_faceButton.set_tooltip_text(m_label);
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_faceButton.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   m_label.c_str(), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, displayValue.c_str(),
                                   -1);
    applyInspectorSurface(m_faceButton);
    m_faceButton.signal_clicked().connect([this] { open(); });
    append(m_faceButton);

    m_model = Gtk::StringList::create({});
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->add_css_class("inspector-searchable-row");
        button->set_has_frame(false);
        button->set_size_request(-1, kMenuRowHeight);
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        button->set_child(*content);
        // The handler is connected once per row widget, but the list reuses that widget for other
        // options, so the position is looked up at the click. A row that is unbound or past the
        // end does nothing.
        button->signal_clicked().connect([this, button] {
            auto bound = m_boundRows.find(button);
            if (bound != m_boundRows.end() && bound->second < m_filtered.size())
                choose(m_filtered[bound->second].id);
        });
        item->set_child(*button);
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) { bindRow(item); });
    // An unbound row must leave the map, or refreshRows would style a widget that no longer stands
    // for an option.
    factory->signal_unbind().connect(
        [this](const Glib::RefPtr<Gtk::ListItem>& item) { m_boundRows.erase(item->get_child()); });
    m_list.set_model(Gtk::NoSelection::create(m_model));
    m_list.set_factory(factory);
    m_list.add_css_class("inspector-searchable-list");
    m_scroller.set_child(m_list);
    m_scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    m_scroller.set_vexpand(true);

    m_noMatches.set_text("No matches");
    m_noMatches.add_css_class(InspectorStyle::kLabelText);
    m_noMatches.set_margin(14);
    m_noMatches.set_valign(Gtk::Align::START);

    // The first match takes the highlight after a change of the query, so Return picks it without
    // an arrow key.
    m_search.onChanged = [this](const std::string&) {
        refilter();
        highlight(m_filtered.empty() ? std::nullopt : std::optional(m_filtered.front().id), true);
    };
    auto keys = Gtk::EventControllerKey::create();
    // The capture phase sees these keys before the entry's own text handling; returning true stops
    // them there, and false lets ordinary typing through.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            switch (keyval) {
            case GDK_KEY_Down:
                move(1);
                return true;
            case GDK_KEY_Up:
                move(-1);
                return true;
            case GDK_KEY_Return:
            case GDK_KEY_KP_Enter:
                submit();
                return true;
            case GDK_KEY_Escape:
                close();
                return true;
            default:
                return false;
            }
        },
        false);
    m_search.entry().add_controller(keys);

    m_content.set_margin(14);
    // The 14 px margins on both sides come off the popover size: 300 - 28 = 272 wide, 380 - 28 =
    // 352 high.
    m_content.set_size_request(kMenuPopoverWidth - 28, kMenuPopoverHeight - 28);
    m_content.append(m_search);
    m_content.append(m_scroller);
    m_content.append(m_noMatches);
    m_popover.add_css_class(InspectorStyle::kDarkScheme);
    m_popover.set_position(Gtk::PositionType::LEFT);
    m_popover.set_child(m_content);
    // A popover attached with set_parent has to be detached by hand, which the destructor does.
    m_popover.set_parent(m_faceButton);
    refilter();
}

// The idle callback holds `this`, so it is cancelled before the object goes; the popover is
// detached while its parent button still exists.
InspectorSearchableMenu::~InspectorSearchableMenu() {
    m_scrollOnOpen.disconnect();
    m_popover.unparent();
}

// The face and its accessible description are refreshed even for an unchanged id, since the same
// option may get a new display text.
void InspectorSearchableMenu::setValue(const std::string& value, const std::string& displayValue) {
    m_faceLabel.setValue(displayValue);
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_faceButton.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   displayValue.c_str(), -1);
    if (value == m_value) return;
    m_value = value;
    // Rebuilding the rows moves the checkmark.
    refilter();
}

void InspectorSearchableMenu::setOptions(std::vector<InspectorOption> options) {
    m_options = std::move(options);
    refilter();
}

void InspectorSearchableMenu::open() {
    // Every opening starts afresh: empty query, the current value highlighted.
    m_search.setText("");
    refilter();
    m_highlighted = m_value;
    refreshRows();
    m_popover.popup();
    m_search.entry().grab_focus();
    auto current = std::find_if(m_filtered.begin(), m_filtered.end(),
                                [this](const InspectorOption& option) { return option.id == m_value; });
    if (current != m_filtered.end()) {
        auto position = static_cast<std::size_t>(current - m_filtered.begin());
        // The list has its height only once laid out.
        m_scrollOnOpen.disconnect();
        // Priority 120 runs after events at 0 and before ordinary idle work at 200. Returning
        // false removes the source after one run.
        m_scrollOnOpen = Glib::signal_idle().connect(
            [this, position] {
                scrollToRow(position);
                return false;
            },
            Glib::PRIORITY_HIGH_IDLE + 20);
    }
}

void InspectorSearchableMenu::close() {
    m_popover.popdown();
}

bool InspectorSearchableMenu::presented() const {
    return m_popover.get_visible();
}

void InspectorSearchableMenu::setQuery(const std::string& query) {
    m_search.entry().set_text(query);
}

void InspectorSearchableMenu::choose(const std::optional<std::string>& id) {
    if (!id) return;
    // submit passes m_highlighted itself, so the copy keeps the id intact if m_apply causes the
    // highlight to change.
    std::string chosen = *id;
    if (m_apply) m_apply(chosen);
    close();
}

void InspectorSearchableMenu::move(int delta) {
    highlight(MenuSearch::move(m_filtered, m_highlighted, delta), true);
}

void InspectorSearchableMenu::submit() {
    if (m_highlighted)
        choose(m_highlighted);
    else if (!m_filtered.empty())
        choose(m_filtered.front().id);
}

void InspectorSearchableMenu::refilter() {
    // m_filtered must be replaced before the splice, because the splice makes the list bind rows
    // that read it by position. Replacing every entry also rebinds rows whose id stayed the same,
    // which is how a moved checkmark gets drawn.
    m_filtered = MenuSearch::filter(m_options, m_search.text());
    std::vector<Glib::ustring> ids;
    ids.reserve(m_filtered.size());
    for (const InspectorOption& option : m_filtered)
        ids.emplace_back(option.id);
    m_model->splice(0, m_model->get_n_items(), ids);
    m_scroller.set_visible(!m_filtered.empty());
    m_noMatches.set_visible(m_filtered.empty());
}

void InspectorSearchableMenu::highlight(std::optional<std::string> id, bool scroll) {
    m_highlighted = std::move(id);
    refreshRows();
    if (!scroll || !m_highlighted) return;
    auto found = std::find_if(m_filtered.begin(), m_filtered.end(),
                              [this](const InspectorOption& option) { return option.id == *m_highlighted; });
    if (found != m_filtered.end()) scrollToRow(static_cast<std::size_t>(found - m_filtered.begin()));
}

void InspectorSearchableMenu::bindRow(const Glib::RefPtr<Gtk::ListItem>& item) {
    auto* button = item->get_child();
    auto position = static_cast<std::size_t>(item->get_position());
    if (!button || position >= m_filtered.size()) return;
    m_boundRows[button] = position;
    auto* content = dynamic_cast<Gtk::Box*>(static_cast<Gtk::Button*>(button)->get_child());
    if (!content) return;
    // A reused row still holds the widgets of its former option.
    removeAllChildren(*content);
    const InspectorOption& option = m_filtered[position];
    // The row builder gets a box of its own that takes the spare width, so the checkmark stays at
    // the trailing edge.
    auto* caller = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    m_row(*caller, option);
    caller->set_hexpand(true);
    content->append(*caller);
    if (option.id == m_value) content->append(*makeSymbolImage("checkmark", 11));
    styleRow(*button, position);
}

// The class is removed as well as added, since a reused row may still carry it from another
// option.
void InspectorSearchableMenu::styleRow(Gtk::Widget& row, std::size_t position) const {
    if (position < m_filtered.size() && m_highlighted && m_filtered[position].id == *m_highlighted)
        row.add_css_class("highlighted");
    else
        row.remove_css_class("highlighted");
}

void InspectorSearchableMenu::refreshRows() {
    for (auto& [row, position] : m_boundRows)
        styleRow(*row, position);
}

// Centres the row, taking a row's height as the list's full height over the option count. With 100
// rows in 2800 px and a 300 px page, row 50 gives 50 * 28 - (300 - 28) / 2 = 1264; row 2 gives
// -80, which is clamped to 0.
void InspectorSearchableMenu::scrollToRow(std::size_t position) {
    auto adjustment = m_scroller.get_vadjustment();
    if (!adjustment || m_filtered.empty()) return;
    double rowHeight = adjustment->get_upper() / static_cast<double>(m_filtered.size());
    // Before layout the full height can be 0, so the nominal row height stands in.
    if (rowHeight <= 0) rowHeight = kMenuRowHeight;
    double target = static_cast<double>(position) * rowHeight - (adjustment->get_page_size() - rowHeight) / 2;
    // std::clamp needs an upper bound that is not below the lower one; the inner max keeps that
    // when the content is shorter than the page.
    adjustment->set_value(
        std::clamp(target, adjustment->get_lower(),
                   std::max(adjustment->get_lower(), adjustment->get_upper() - adjustment->get_page_size())));
}

} // namespace morvex
