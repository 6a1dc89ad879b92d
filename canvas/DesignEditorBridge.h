#pragma once

#include "design/DesignEditorRecords.h"
#include "document/CanvasGeometry.h"
#include "document/CanvasRecords.h"
#include "platform/Error.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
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

    // Layer transfer. Each answers on the main loop, never during the call.
    // The layer with this id as a record to move elsewhere; refused for the
    // root, a locked layer or one the page's own source renders.
    virtual void exportLayer(const std::string& id, std::function<void(Result<HTMLLayerTransfer>)> done) = 0;
    // The page's first layer, or with `frame` the whole page, as a record.
    virtual void exportCanvasItem(bool frame, std::function<void(Result<HTMLLayerTransfer>)> done) = 0;
    // The page's document with the layer placed, without keeping it: `origin`
    // is the layer's top-left corner and `drop` the pointer, which picks the
    // container unless `rootOnly`; both in the page's CSS pixels.
    virtual void prepareImport(const HTMLLayerTransfer& transfer, CanvasPoint origin, CanvasPoint drop,
                               bool rootOnly, std::function<void(Result<HTMLLayerImport>)> done) = 0;
    // Answers once the page's editor is ready, or fails after three seconds.
    virtual void prepareForLayerImport(std::function<void(Result<void>)> done) = 0;

    // Agent requests into the page.
    // The installed editor has reported itself since its last install or load.
    virtual bool hasSnapshot() const = 0;
    // The page edits text in place, which collaborators see as an edit of the item.
    virtual bool isEditingText() const { return false; }
    // Every editor setting at once; installs the editor when one that needs it changed.
    virtual void configure(bool enabled, bool composition, const std::optional<std::string>& edits,
                           bool active, double zoom) = 0;
    // One agent request ({"operation": …, …}) into the page once its editor
    // is ready: answers the page's JSON text; the page's refusal as an error
    // of code kNodeEditErrorCode with the page's own text; an editor that is
    // not enabled as kNoEditorErrorCode; or why the page could not be asked.
    // Answers exactly once, on the main loop, never during the call, also
    // when the bridge or its page goes away first.
    static constexpr std::string_view kNodeEditErrorCode = "Morvex.NodeEdit";
    static constexpr std::string_view kNoEditorErrorCode = "Morvex.FeatureUnsupported";
    virtual void agentRequest(const nlohmann::json& request,
                              std::function<void(Result<std::string>)> done) = 0;

  private:
    bool m_defersInactiveInstallation = false;
};

} // namespace morvex
