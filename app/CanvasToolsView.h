#pragma once

#include "store/AppStore.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <memory>
#include <vector>

namespace Gtk {
class Window;
}

namespace morvex {

// Asks for one image file over `parent` and inserts it into the store's
// document; a cancel does nothing. The palette and the Edit menu share it.
void askForImageToInsert(Gtk::Window* parent, AppStore& store);

// The floating bar of canvas tools over a tab's canvas: Move, Text, Frame,
// Shape and Comment, then Insert image. It keeps no tool of its own: a click
// asks the canvas view for the tool, and the highlight follows the store's
// active tool, so a tool chosen by key or by a page editor shows the same way.
// Where it floats is the shell's business.
class CanvasToolsView : public Gtk::Box {
  public:
    // `setTool` is the canvas view's own tool change, which reports back to the store.
    CanvasToolsView(AppStore& store, std::function<void(CanvasTool)> setTool);
    ~CanvasToolsView() override;
    CanvasToolsView(const CanvasToolsView&) = delete;
    CanvasToolsView& operator=(const CanvasToolsView&) = delete;

    Gtk::Button& toolButton(CanvasTool tool);
    Gtk::Button& insertImageButton() { return m_insertImage; }
    // The tool the buttons show as chosen.
    CanvasTool shownTool() const { return m_shownTool; }

  private:
    void chooseTool(CanvasTool tool);
    void insertImage();
    // Only a change of the active tool touches the buttons.
    void showTool(CanvasTool tool);

    AppStore& m_store;
    std::function<void(CanvasTool)> m_setTool;
    std::vector<std::pair<CanvasTool, std::unique_ptr<Gtk::Button>>> m_toolButtons;
    Gtk::Button m_insertImage;
    CanvasTool m_shownTool = CanvasTool::select;
    AppStore::Subscription m_subscription;
};

} // namespace morvex
