#pragma once

#include "design/DesignEditorRecords.h"

#include <optional>
#include <string>
#include <vector>

namespace morvex {

class AppStore;

// The canvas geometry a "styles" command of a loose canvas layer carries in
// "left", "top", "width" and "height"; a value that is missing or no finite
// number (after dropping every "px") is absent.
struct LooseLayerGeometry {
    std::optional<double> left;
    std::optional<double> top;
    std::optional<double> width;
    std::optional<double> height;

    bool empty() const { return !left && !top && !width && !height; }
};
LooseLayerGeometry readLooseLayerGeometry(const StringMap& values);
// The values without the four geometry keys, read or not.
StringMap withoutGeometry(StringMap values);
// Layer ids as the page joins its selection: "," without spaces.
std::string joinSelectionIDs(const std::vector<std::string>& ids);

// The one road of every edit made in the design inspector of one item.
// Edits become commands to the item's page editor, guarded by the layer
// and selection they were made for, so the page drops an edit meant for a
// selection it no longer has. A loose canvas layer is also a canvas item:
// its deletion, duplication, copying, renaming and geometry are canvas
// edits, each its own undo step. Main thread only.
class DesignInspectorRoute {
  public:
    explicit DesignInspectorRoute(AppStore& store) : m_store(store) {}

    // The item the inspector shows; edits before the first one go nowhere.
    void setItem(const CanvasNode& item) { m_item = item; }
    const std::optional<CanvasNode>& item() const { return m_item; }
    // The page editor's last report when it is this item's.
    std::optional<DesignEditorSnapshot> snapshot() const;

    // `targetID`: the layer the edit was made for; with it the command also
    // carries the expected selection (by default the one reported last).
    void send(const std::string& action, StringMap values, const std::optional<std::string>& targetID = {},
              const std::optional<std::vector<std::string>>& expectedSelectionIDs = {});

  private:
    // True when the canvas took the whole edit and the page gets nothing.
    bool routeLooseLayerEdit(const std::string& action, StringMap& values);

    AppStore& m_store;
    std::optional<CanvasNode> m_item;
};

} // namespace morvex
