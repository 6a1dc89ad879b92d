/*
 * Builds the overlay of one document tab and keeps it in step with the store. The reopen and
 * command bar buttons only write to the store; a change to either collapsed flag comes back
 * through the subscription, and follow() then moves the panels and swaps the reopen buttons. The
 * tool palette and the command bar button are placed by a position handler from the width the
 * panels cover at that moment.
 */
#include "app/AppShellView.h"

#include "app/CommandBarHost.h"
#include "app/InspectorColumn.h"
#include "app/ShellLayout.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "inspector/SymbolImage.h"
#include "sidebar/StoriesSidebarView.h"

namespace morvex {

namespace {

// The button shows only a symbol, so its title also becomes the accessible label; the -1 ends
// GTK's property list. A click leaves the keyboard focus where it was.
void makeReopenButton(Gtk::Button& button, const char* symbol, const char* title, bool leading) {
    button.set_child(*makeSymbolImage(symbol, 13));
    button.set_tooltip_text(title);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, title, -1);
    button.add_css_class("morvex-reopen-panel");
    button.set_focus_on_click(false);
    button.set_halign(leading ? Gtk::Align::START : Gtk::Align::END);
    button.set_valign(Gtk::Align::START);
    button.set_margin(10);
}

void makeCommandBarButton(Gtk::Button& button) {
    constexpr const char* kTitle = "Open command bar";
    button.set_label("Ctrl+K");
    button.set_tooltip_text(kTitle);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, kTitle, -1);
    button.add_css_class("morvex-command-bar-button");
    button.set_focus_on_click(false);
}

// The natural size of `widget`, never below its minimum.
std::pair<int, int> naturalSize(Gtk::Widget& widget) {
    Gtk::Requisition minimum, natural;
    widget.get_preferred_size(minimum, natural);
    return {std::max(minimum.get_width(), natural.get_width()),
            std::max(minimum.get_height(), natural.get_height())};
}

} // namespace

AppShellView::AppShellView(AppStore& store, Gtk::Widget& canvas)
    : m_store(store), m_canvas(canvas),
      m_library(CanvasSidebarHost::Side::library, std::make_unique<StoriesSidebarView>(store)),
      m_inspector(CanvasSidebarHost::Side::inspector, std::make_unique<InspectorColumn>(store)),
      m_tools(store, [&canvas](CanvasTool tool) {
          // The lambda refers to the canvas itself, which must outlive the palette. With any other
          // kind of widget as canvas, picking a tool does nothing.
          if (auto* view = dynamic_cast<CanvasView*>(&canvas)) view->core().setTool(tool);
      }) {
    set_name("app-shell");
    add_css_class("morvex-app-shell");
    set_hexpand(true);
    set_vexpand(true);
    m_canvas.set_hexpand(true);
    m_canvas.set_vexpand(true);
    set_child(m_canvas);
    // Later overlays are drawn above earlier ones, so the order of these calls is the stacking
    // order: panels first, then the buttons and the palette.
    add_overlay(m_library);
    add_overlay(m_inspector);

    makeReopenButton(m_showLibrary, "sidebar.leading", "Show stories sidebar", true);
    m_showLibrary.set_name("show-library");
    m_showLibrary.signal_clicked().connect([this] { m_store.showLibrarySidebar(true); });
    add_overlay(m_showLibrary);
    makeReopenButton(m_showInspector, "sidebar.trailing", "Show inspector", false);
    m_showInspector.set_name("show-inspector");
    m_showInspector.signal_clicked().connect([this] { m_store.showInspector(true); });
    add_overlay(m_showInspector);
    makeCommandBarButton(m_openCommandBar);
    m_openCommandBar.set_name("open-command-bar");
    m_openCommandBar.signal_clicked().connect([this] { m_store.setCommandBarPresented(true); });
    add_overlay(m_openCommandBar);
    add_overlay(m_tools);
    // Connected ahead of GTK's default handler, which would otherwise settle the position first.
    // Returning false leaves a child to that handler, which places it by its alignment and
    // margins.
    signal_get_child_position().connect(
        [this](Gtk::Widget* child, Gdk::Rectangle& allocation) {
            return child && placeFloatingControl(*child, allocation);
        },
        false);
    // Above everything else of the tab, panels included.
    add_overlay(*Gtk::make_managed<CommandBarHost>(m_store));

    m_subscription = m_store.observe([this](AppStore::Published field) {
        if (field == AppStore::Published::sidebarCollapsed ||
            field == AppStore::Published::inspectorCollapsed)
            follow(true);
    });
    // The first pass takes up the store's current state without a slide.
    follow(false);
    m_store.updateCanvasViewportInsets();
}

AppShellView::~AppShellView() {
    // The observer captures `this`, so it is cancelled before anything is torn down. The canvas
    // belongs to the caller and is detached rather than left inside a dying overlay.
    m_subscription.cancel();
    unset_child();
}

// The cast holds because the constructor gave this host a StoriesSidebarView as its content.
StoriesSidebarView& AppShellView::librarySidebar() {
    return static_cast<StoriesSidebarView&>(m_library.content());
}

InspectorColumn& AppShellView::inspectorColumn() {
    return static_cast<InspectorColumn&>(m_inspector.content());
}

// Reads both flags afresh, whichever of them changed. A reopen button is visible exactly when its
// panel is meant to be hidden.
void AppShellView::follow(bool animated) {
    bool libraryShown = !m_store.sidebarCollapsed();
    bool inspectorShown = !m_store.inspectorCollapsed();
    m_library.setShown(libraryShown, animated);
    m_inspector.setShown(inspectorShown, animated);
    m_showLibrary.set_visible(!libraryShown);
    m_showInspector.set_visible(!inspectorShown);
}

bool AppShellView::placeFloatingControl(Gtk::Widget& control, Gdk::Rectangle& allocation) {
    bool palette = &control == &m_tools;
    // Children are told apart by address; panels, reopen buttons and the command bar host are
    // declined here.
    if (!palette && &control != &m_openCommandBar) return false;
    // A sliding panel measures the width it covers at this frame of its slide.
    auto covered = [](CanvasSidebarHost& host) { return host.get_visible() ? naturalSize(host).first : 0; };
    // A hidden host counts as 0: a library 240 wide beside a hidden inspector gives covers of 240
    // and 0.
    ShellCover cover{get_width(), get_height(), covered(m_library), covered(m_inspector)};
    auto [width, height] = naturalSize(control);
    auto placed = palette ? toolPalettePlacement(cover, width, height)
                          : commandBarButtonPlacement(cover, width, height);
    allocation = Gdk::Rectangle(placed.x, placed.y, placed.width, placed.height);
    return true;
}

} // namespace morvex
