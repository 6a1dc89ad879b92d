#pragma once

#include "design/DesignEditorRecords.h"
#include "document/CanvasGeometry.h"
#include "document/CanvasRecords.h"

#include <functional>
#include <string>
#include <string_view>

namespace morvex {

// What the canvas asks of the page editor that runs inside a frame view's page.
class DesignEditorBridge {
  public:
    virtual ~DesignEditorBridge() = default;

    // What the page asks of the application. The canvas sets them on every
    // new frame view; the bridge skips one that is not set. Rectangles and
    // points are CSS pixels of the page's viewport.

    // One undoable change of the page, for the document's history. Being
    // set is what makes the page leave its history to the application.
    std::function<void(const DesignHistoryTransaction&)> onHistoryTransaction;
    // "undo" or "redo", asked of the document's history.
    std::function<void(const std::string& action)> onHistoryRequest;
    // Delete reached a page with nothing selected: the frame itself goes.
    std::function<void()> onDeleteFrame;
    // "delete", "duplicate", "copy" or "cut" of a loose item, for the canvas to run.
    std::function<void(const std::string& command)> onCanvasCommand;
    // A move or reorder gesture of a layer started.
    std::function<void()> onLayerDragBegin;
    // The dragged layer's rectangle when the gesture starts.
    std::function<void(const CanvasRect& layer)> onLayerDragPreviewStart;
    // The dragged layer's rectangle and the pointer, on every move.
    std::function<void(const CanvasRect& layer, CanvasPoint pointer)> onLayerDragPreviewUpdate;
    std::function<void()> onLayerDragPreviewEnd;
    // The layer was released outside the page, to move out of the frame.
    std::function<void(const HTMLLayerTransfer&)> onLayerDrop;

    // While set, an unforced installation waits for an inactive bridge that
    // has no snapshot and no pending commands.
    bool defersInactiveInstallation() const { return m_defersInactiveInstallation; }
    void setDefersInactiveInstallation(bool defers) { m_defersInactiveInstallation = defers; }

    // Editing is possible in the page.
    virtual bool enabled() const = 0;
    // Injects the editor runtime with the current settings.
    virtual void install(bool force) = 0;
    // "move", "text", "frame" or "shape", as last sent.
    virtual const std::string& selectedTool() const = 0;
    // Tells the page only when the tool differs from the last one sent.
    virtual void setTool(std::string_view tool) = 0;
    // Whether the editor may edit (not in comment mode), and the camera zoom.
    virtual void setActive(bool active, double zoom) = 0;
    // Ignored while the bridge is not enabled.
    virtual void command(std::string_view action, const StringMap& values) = 0;
    virtual void restoreHistory(const DesignHistoryState& state) = 0;
    // A layer of the page is selected.
    virtual bool hasSelection() const = 0;

  private:
    bool m_defersInactiveInstallation = false;
};

} // namespace morvex
