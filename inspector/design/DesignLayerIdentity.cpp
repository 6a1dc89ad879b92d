/*
 * Shows either the selected layer's rows or the frame's own title, warning and hint, and sends
 * layer actions through the route. The constructor builds both halves once; show() then picks one
 * and fills it from the snapshot. The selection and parent ids stored there are what later clicks,
 * renames and menu actions read, so they must follow the latest report. The menu has two parts: a
 * model rebuilt when the lock state flips, and an action group that stays in place and is only
 * enabled or disabled.
 */
#include "inspector/design/DesignLayerIdentity.h"

#include "document/CanvasNodeAccessors.h"
#include "inspector/InspectorStyle.h"
#include "inspector/SymbolImage.h"
#include "inspector/values/DesignInspectorReading.h"
#include "platform/SymbolIcons.h"

#include <giomm/themedicon.h>
#include <pangomm/attrlist.h>

namespace morvex {

namespace {

constexpr const char* kLayerActionGroup = "layer";

// Pango measures text size in units of 1/PANGO_SCALE point, with PANGO_SCALE being 1024, so 10
// points become 10240. Setting the attributes replaces the label's earlier list, so styling the
// same label again does not pile them up.
void identityTextStyle(Gtk::Label& label, int points, const char* colourClass, bool medium = false) {
    Pango::AttrList attributes;
    auto size = Pango::Attribute::create_attr_size(points * PANGO_SCALE);
    attributes.insert(size);
    if (medium) {
        auto weight = Pango::Attribute::create_attr_weight(Pango::Weight::MEDIUM);
        attributes.insert(weight);
    }
    label.set_attributes(attributes);
    label.add_css_class(colourClass);
}

// The label child exists only after set_label(), so call that first. A button with some other
// child, or none, just loses its frame.
void identitySmallButton(Gtk::Button& button) {
    button.set_has_frame(false);
    if (auto* label = dynamic_cast<Gtk::Label*>(button.get_child())) {
        identityTextStyle(*label, 10, InspectorStyle::kLabelText);
        label->set_single_line_mode(true);
        label->set_ellipsize(Pango::EllipsizeMode::END);
    }
}

} // namespace

DesignLayerIdentity::DesignLayerIdentity(DesignInspectorRoute& route)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), m_route(route) {
    InspectorStyle::install();
    add_css_class("design-layer-identity");
    set_margin_start(14);
    set_margin_end(14);
    set_margin_top(12);
    set_margin_bottom(12);

    rebuildNameField("square.dashed");
    setSymbol(m_lockMark, "lock.fill", 10);
    m_lockMark.add_css_class(InspectorStyle::kLabelText);
    m_lockMark.set_tooltip_text("Locked");
    m_nameRow.append(m_lockMark);
    m_menu.set_child(*makeSymbolImage("ellipsis", 11));
    m_menu.set_has_frame(false);
    m_menu.set_always_show_arrow(false);
    m_menu.set_size_request(24, 26);
    m_menu.set_tooltip_text("Element actions");
    // The button shows only an icon, so screen readers need this name. The -1 ends the variable
    // argument list and must stay last.
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_menu.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   "Element actions", -1);
    m_nameRow.append(m_menu);
    m_selected.append(m_nameRow);

    m_frame.set_label("Frame");
    identitySmallButton(m_frame);
    m_frame.signal_clicked().connect([this] { m_route.send("clear", {}); });
    m_pathRow.append(m_frame);
    setSymbol(m_chevron, "chevron.right", 7);
    m_chevron.add_css_class(InspectorStyle::kLabelText);
    m_pathRow.append(m_chevron);
    // Even an empty label creates the label child that identitySmallButton() styles on the next
    // line.
    m_parent.set_label("");
    identitySmallButton(m_parent);
    // The parent id is read at the click, so one handler serves whichever parent was shown last.
    // Without a parent nothing is sent.
    m_parent.signal_clicked().connect([this] {
        if (m_parentID) m_route.send("select", {{"id", *m_parentID}});
    });
    m_pathRow.append(m_parent);
    identityTextStyle(m_status, 10, InspectorStyle::kLabelText);
    m_status.set_hexpand(true);
    m_status.set_xalign(1);
    m_status.set_single_line_mode(true);
    m_pathRow.append(m_status);
    m_selected.append(m_pathRow);
    append(m_selected);

    identityTextStyle(m_title, 12, InspectorStyle::kValueText, true);
    m_title.set_xalign(0);
    m_title.set_single_line_mode(true);
    m_title.set_ellipsize(Pango::EllipsizeMode::END);
    m_unselected.append(m_title);
    m_warning.append(*makeSymbolImage("exclamationmark.triangle", 11));
    identityTextStyle(m_warningText, 11, InspectorStyle::kWarningText);
    m_warningText.set_xalign(0);
    m_warning.append(m_warningText);
    m_warning.add_css_class(InspectorStyle::kWarningText);
    m_unselected.append(m_warning);
    identityTextStyle(m_hint, 11, InspectorStyle::kLabelText);
    m_hint.set_xalign(0);
    m_hint.set_wrap(true);
    m_unselected.append(m_hint);
    append(m_unselected);

    m_actions = Gio::SimpleActionGroup::create();
    // This table feeds both the actions and the menu, so a new entry here gets both. The fields
    // are title, action name, optional symbol and the targeted flag, which is false where left
    // out. Action names go to the route unchanged.
    m_menuGroups = {
        {{"Select parent", "parent", "arrow.turn.up.left"},
         {"Select children / edit text", "child", "arrow.turn.down.right"}},
        {{"Duplicate", "duplicate", "plus.square.on.square", true},
         {"Lock", "lock", "lock", true},
         {"Toggle visibility", "hide", "eye", true}},
        {{"Group", "group", std::nullopt},
         {"Ungroup", "ungroup", std::nullopt},
         {"Move earlier in DOM order", "backward", std::nullopt, true},
         {"Move later in DOM order", "forward", std::nullopt, true}},
        {{"Copy", "copy", "square.on.square"}, {"Paste", "requestPaste", "doc.on.clipboard"}},
        {{"Delete", "delete", "trash", true}},
    };
    // Actions are registered once, while the menu model may be rebuilt many times. Each handler
    // keeps its own copy of the entry and so does not depend on the table's storage.
    for (const auto& group : m_menuGroups)
        for (const auto& entry : group)
            m_actions->add_action(entry.action, [this, entry] { runMenuEntry(entry); });
    insert_action_group(kLayerActionGroup, m_actions);
    buildMenu();
}

// Replaces the name field when the symbol changes, since the symbol is handed over with the
// field's configuration. With the same symbol it returns early and leaves the field, and any
// typing in it, alone. Otherwise the old value is carried over and the old field is taken out of
// the row before the pointer lets go of it.
void DesignLayerIdentity::rebuildNameField(const std::string& symbol) {
    if (m_name && symbol == m_nameSymbol) return;
    std::string value = m_name ? m_name->value() : std::string();
    if (m_name) m_nameRow.remove(*m_name);
    m_nameSymbol = symbol;
    InspectorFieldConfig config;
    config.value = value;
    config.symbol = symbol;
    config.chrome = false;
    config.help = "Element name";
    // A name typed while another layer got selected still belongs to the
    // layer that was selected when typing began.
    config.beginEditing = [this]() -> InspectorFieldState::Apply {
        auto target = m_selectionID;
        return [this, target](const std::string& text) { m_route.send("rename", {{"name", text}}, target); };
    };
    // Unlike the closure above, this one reads the selection id when it runs, not when editing
    // began.
    config.apply = [this](const std::string& text) {
        m_route.send("rename", {{"name", text}}, m_selectionID);
    };
    m_name = std::make_unique<InspectorField>(std::move(config));
    m_name->set_hexpand(true);
    // Prepending keeps the name ahead of the lock mark and menu button, also when the field is
    // rebuilt after they were added.
    m_nameRow.prepend(*m_name);
}

void DesignLayerIdentity::show(const CanvasNode& item, const std::optional<DesignEditorSnapshot>& snapshot) {
    bool selected = snapshot && snapshot->selection;
    m_selected.set_visible(selected);
    m_unselected.set_visible(!selected);
    if (selected)
        showSelection(item, *snapshot, *snapshot->selection);
    else
        showItem(item);
}

void DesignLayerIdentity::showSelection(const CanvasNode& item, const DesignEditorSnapshot& snapshot,
                                        const DesignEditorSelection& selection) {
    // Stored for later use: renames and targeted menu entries send this id as their guard.
    m_selectionID = selection.id;
    bool locked = DesignInspectorReading::selectionLocked(snapshot);
    // Must come before setValue(), because it may put a new field in m_name.
    rebuildNameField(DesignInspectorReading::layerSymbol(selection));
    m_name->setValue(selection.name);
    m_lockMark.set_visible(locked);

    bool groupable = DesignInspectorReading::distinctCount(snapshot.selectedIDs) >= 2;
    // Only the title and symbol of the lock entry depend on this flag, so the menu is rebuilt just
    // when it flips. The flag is stored first because buildMenu() reads it.
    if (locked != m_locked) {
        m_locked = locked;
        buildMenu();
    }
    // Enabling works on the shared action, so it outlasts a menu rebuild. A name without a
    // matching action is silently skipped.
    auto enable = [this](const char* action, bool enabled) {
        if (auto found = std::dynamic_pointer_cast<Gio::SimpleAction>(m_actions->lookup_action(action)))
            found->set_enabled(enabled);
    };
    // A count of 1 leaves grouping off; 2 or more turns it on unless the selection is locked.
    enable("group", groupable && !locked);
    enable("ungroup", !locked);
    enable("delete", !locked);

    m_frame.set_visible(isFrame(item));
    // The last ancestor is taken as the direct parent: with the names Page, Section and Card in
    // that order, the button reads Card. With no ancestors the id is cleared, which also hides the
    // chevron and the button.
    if (snapshot.ancestors.empty()) {
        m_parentID.reset();
    } else {
        m_parentID = snapshot.ancestors.back().id;
        m_parent.set_label(snapshot.ancestors.back().name);
        identitySmallButton(m_parent);
    }
    m_chevron.set_visible(m_parentID.has_value());
    m_parent.set_visible(m_parentID.has_value());
    m_status.set_text(DesignInspectorReading::layerStatus(snapshot, selection, locked));
}

// Clears both ids so that nothing refers to the layer shown before. The lock flag and the menu
// stay as they are, and the next showSelection() compares against the state the menu still shows.
void DesignLayerIdentity::showItem(const CanvasNode& item) {
    m_selectionID.reset();
    m_parentID.reset();
    m_title.set_text(item.title);
    // Only an item with HTML content can get a warning; for others the warning row stays hidden.
    std::optional<std::string> warning;
    if (const auto* html = htmlContent(item))
        warning = DesignInspectorReading::largeFrameWarning(html->html.size());
    m_warning.set_visible(warning.has_value());
    m_warningText.set_text(warning.value_or(""));
    bool instance = designPageContent(item) || storyContent(item);
    m_hint.set_text(instance ? "Visual edits apply only to this instance."
                             : "Draw or insert HTML elements into this frame.");
}

// Turns the groups into menu sections and hands the new model to the button. An entry's action
// name is prefixed with the group name, giving for example "layer.lock". That name stays the same
// when the title reads "Unlock", so the same action handles both. An entry whose symbol has no
// icon name is added without an icon.
void DesignLayerIdentity::buildMenu() {
    m_menuModel = Gio::Menu::create();
    for (const auto& group : m_menuGroups) {
        auto section = Gio::Menu::create();
        for (const auto& entry : group) {
            std::string title = entry.title;
            std::optional<std::string> symbol = entry.symbol;
            if (entry.action == "lock" && m_locked) {
                title = "Unlock";
                symbol = "lock.open";
            }
            auto menuItem = Gio::MenuItem::create(title, std::string(kLayerActionGroup) + "." + entry.action);
            if (symbol)
                if (auto icon = symbolIconName(*symbol)) menuItem->set_icon(Gio::ThemedIcon::create(*icon));
            section->append_item(menuItem);
        }
        m_menuModel->append_section(section);
    }
    m_menu.set_menu_model(m_menuModel);
}

// The selection id is read when the action runs, so a targeted entry goes to the layer shown at
// that moment. Other entries are sent without an explicit target.
void DesignLayerIdentity::runMenuEntry(const MenuEntry& entry) {
    if (entry.targeted)
        m_route.send(entry.action, {}, m_selectionID);
    else
        m_route.send(entry.action, {});
}

// Reads the items back from the menu model, so titles are those on display, "Unlock" included. The
// group prefix is cut off because lookups in the action group use the bare name: "layer.group" has
// its dot at index 5, and the text from 6 on is "group". The five sections hold 12 entries, which
// with 4 dividers gives 16 items.
std::vector<DesignLayerIdentity::ShownItem> DesignLayerIdentity::shownItems() const {
    auto text = [](const Glib::VariantBase& value) {
        return std::string(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get());
    };
    std::vector<ShownItem> items;
    for (int s = 0; s < m_menuModel->get_n_items(); ++s) {
        // A divider goes in front of every section but the first.
        if (s > 0) items.push_back({});
        auto section = m_menuModel->get_item_link(s, Gio::MenuModel::Link::SECTION);
        for (int i = 0; section && i < section->get_n_items(); ++i) {
            auto label =
                section->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
            auto action =
                section->get_item_attribute(i, Gio::MenuModel::Attribute::ACTION, Glib::VARIANT_TYPE_STRING);
            std::string name = text(action);
            items.push_back({text(label), name.substr(name.find('.') + 1)});
        }
    }
    return items;
}

std::vector<std::pair<std::string, bool>> DesignLayerIdentity::menuItems() const {
    std::vector<std::pair<std::string, bool>> items;
    // The empty check must come first: a divider has no action, and looking one up would leave
    // nothing to call get_enabled() on.
    for (const auto& item : shownItems())
        items.emplace_back(item.title,
                           !item.action.empty() && m_actions->lookup_action(item.action)->get_enabled());
    return items;
}

// Matches the title as displayed, so on a locked layer "Unlock" is found and "Lock" is not. The
// first match decides: if its action is disabled the result is false and the search ends. Dividers
// are skipped even for an empty title.
bool DesignLayerIdentity::chooseMenuItem(const std::string& title) {
    for (const auto& item : shownItems()) {
        if (item.title != title || item.action.empty()) continue;
        if (!m_actions->lookup_action(item.action)->get_enabled()) return false;
        // Through the widget's action muxer, as the open menu does.
        return activate_action(std::string(kLayerActionGroup) + "." + item.action);
    }
    return false;
}

} // namespace morvex
