/*
 * Shows one value on a button face and offers the options in a popover. A click goes through
 * choose() to the owner's callback and leaves m_value alone; the face and check marks move when
 * the owner answers with setValue(). New options rebuild the rows, while a new value only runs
 * update() over the existing ones.
 */
#include "inspector/InspectorMenu.h"

#include "inspector/InspectorStyle.h"
#include "inspector/InspectorSurface.h"
#include "inspector/SymbolImage.h"

#include <glibmm/ustring.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace morvex {

// Works on characters, not bytes, so accented letters convert too. Only white space starts a word:
// "EXTRA bold" becomes "Extra Bold", but "semi-bold" becomes "Semi-bold".
std::string capitalizedWords(const std::string& text) {
    Glib::ustring result;
    bool wordStart = true;
    for (gunichar character : Glib::ustring(text)) {
        if (g_unichar_isspace(character)) {
            wordStart = true;
            result += character;
            continue;
        }
        result += wordStart ? g_unichar_toupper(character) : g_unichar_tolower(character);
        wordStart = false;
    }
    return result;
}

// The face is built from m_label because the parameter has already been moved from, so m_label
// must be initialised before m_face. Its empty value is filled in by rebuildItems() at the end.
InspectorMenu::InspectorMenu(std::string label, std::string value, std::vector<InspectorOption> options,
                             std::optional<std::string> symbol, std::function<void(const std::string&)> apply)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0), m_label(std::move(label)), m_value(std::move(value)),
      m_options(std::move(options)), m_apply(std::move(apply)), m_face(m_label, "", std::move(symbol)) {
    InspectorStyle::install();
    add_css_class("inspector-menu-box");
    set_hexpand(true);
    m_button.add_css_class("inspector-menu");
    m_button.set_has_frame(false);
    m_button.set_always_show_arrow(false);
    m_button.set_hexpand(true);
    m_button.set_child(m_face);
    m_button.set_tooltip_text(m_label);
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_button.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   m_label.c_str(), -1);
    applyInspectorSurface(m_button);
    m_popover.add_css_class(InspectorStyle::kDarkScheme);
    m_popover.set_has_arrow(false);
    m_popover.set_child(m_items);
    m_button.set_popover(m_popover);
    append(m_button);
    rebuildItems();
}

// Returns the first match, or null for a value outside the options. The pointer goes into
// m_options and is invalid once setOptions() replaces them.
const InspectorOption* InspectorMenu::currentOption() const {
    for (const InspectorOption& option : m_options)
        if (option.id == m_value) return &option;
    return nullptr;
}

std::string InspectorMenu::currentTitle() const {
    const InspectorOption* current = currentOption();
    return current ? current->title : capitalizedWords(m_value);
}

// Lists every match, so options sharing an id repeat it; an unknown value gives an empty list.
std::vector<std::string> InspectorMenu::checkedIds() const {
    std::vector<std::string> ids;
    for (const InspectorOption& option : m_options)
        if (option.id == m_value) ids.push_back(option.id);
    return ids;
}

void InspectorMenu::setValue(const std::string& value) {
    if (value == m_value) return;
    m_value = value;
    // Items stay: the one being activated may be what set this value.
    update();
}

void InspectorMenu::setOptions(std::vector<InspectorOption> options) {
    // Owners give their options again at every change of what they show:
    // the same ones keep their items, which costs no layout, and the item
    // being activated may be what asked.
    if (options == m_options) return;
    // The value is kept even if the new options lack it. No row is then checked and the face falls
    // back to the capitalised value.
    m_options = std::move(options);
    rebuildItems();
}

void InspectorMenu::choose(const std::string& id) {
    m_popover.popdown();
    if (m_apply) m_apply(id);
}

void InspectorMenu::rebuildItems() {
    while (Gtk::Widget* child = m_items.get_first_child())
        m_items.remove(*child);
    // These pointers refer to the rows just removed, so they must go before new ones are added.
    m_checks.clear();
    for (const InspectorOption& option : m_options) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        auto* title = Gtk::make_managed<Gtk::Label>(option.title);
        title->set_xalign(0);
        title->set_hexpand(true);
        row->append(*title);
        auto* check = makeSymbolImage("checkmark", 12);
        row->append(*check);
        m_checks.push_back(check);
        auto* item = Gtk::make_managed<Gtk::Button>();
        item->add_css_class("inspector-menu-item");
        item->set_has_frame(false);
        item->set_child(*row);
        // The id is copied into the handler, so it does not depend on m_options staying in place.
        item->signal_clicked().connect([this, id = option.id] { choose(id); });
        m_items.append(*item);
    }
    update();
}

// Relies on m_checks and m_options having the same length and order, which rebuildItems() sets up.
void InspectorMenu::update() {
    for (std::size_t index = 0; index < m_checks.size(); ++index)
        m_checks[index]->set_visible(m_options[index].id == m_value);
    m_face.setValue(currentTitle());
    const InspectorOption* current = currentOption();
    // An unlisted value is announced as it stands: for "semi bold" the face shows "Semi Bold" but
    // the accessible text stays "semi bold".
    std::string accessibleValue = current ? current->title : m_value;
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_button.gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT,
                                   accessibleValue.c_str(), -1);
}

} // namespace morvex
