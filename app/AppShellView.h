#pragma once

#include "app/CanvasSidebarHost.h"
#include "app/CanvasToolsView.h"
#include "store/AppStore.h"

#include <gtkmm/button.h>
#include <gtkmm/overlay.h>

namespace morvex {

class InspectorColumn;
class StoriesSidebarView;

// What a document tab shows under the file-sync banner: the canvas over the
// whole area, the library sidebar on its left and the inspector on its right,
// each with a button that brings it back once hidden. The side panels float
// over the canvas, so showing or hiding them never moves the canvas content;
// the canvas is told how much of it they cover instead. The tool palette
// floats at the bottom centre of the canvas the panels leave, and the command
// bar button at its bottom trailing corner; both follow a panel as it slides.
class AppShellView : public Gtk::Overlay {
  public:
    // `canvas` is the tab's canvas view; it stays the caller's.
    AppShellView(AppStore& store, Gtk::Widget& canvas);
    ~AppShellView() override;
    AppShellView(const AppShellView&) = delete;
    AppShellView& operator=(const AppShellView&) = delete;

    CanvasSidebarHost& libraryHost() { return m_library; }
    CanvasSidebarHost& inspectorHost() { return m_inspector; }
    StoriesSidebarView& librarySidebar();
    InspectorColumn& inspectorColumn();
    Gtk::Button& showLibraryButton() { return m_showLibrary; }
    Gtk::Button& showInspectorButton() { return m_showInspector; }
    CanvasToolsView& toolPalette() { return m_tools; }
    Gtk::Button& commandBarButton() { return m_openCommandBar; }

  private:
    void follow(bool animated);
    bool placeFloatingControl(Gtk::Widget& control, Gdk::Rectangle& allocation);

    AppStore& m_store;
    Gtk::Widget& m_canvas;
    CanvasSidebarHost m_library;
    CanvasSidebarHost m_inspector;
    CanvasToolsView m_tools;
    Gtk::Button m_showLibrary;
    Gtk::Button m_showInspector;
    Gtk::Button m_openCommandBar;
    AppStore::Subscription m_subscription;
};

} // namespace morvex
