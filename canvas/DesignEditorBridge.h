#pragma once

#include "document/CanvasRecords.h"
#include "store/DesignEditorSession.h"

#include <string>
#include <string_view>

namespace morvex {

// What the canvas asks of the page editor that runs inside a frame view's page.
class DesignEditorBridge {
  public:
    virtual ~DesignEditorBridge() = default;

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
