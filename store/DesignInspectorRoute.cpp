/*
 * Routes inspector edits for one item either to the canvas model or to the item's page editor. For
 * a loose layer, send first offers the action to routeLooseLayerEdit, which may take it whole,
 * take part of it and shrink the values, or leave it alone. What remains goes to the page editor,
 * with the target layer and expected selection attached when a target is given.
 */
#include "store/DesignInspectorRoute.h"

#include "store/AppStore.h"
#include "storybook/StoryControlValue.h"

#include <array>
#include <cmath>

namespace morvex {

namespace {

constexpr std::array kRouteGeometryKeys{"left", "top", "width", "height"};
constexpr std::string_view kLooseGeometryUndoName = "Change layer geometry";
constexpr std::string_view kLooseRenameUndoName = "Rename layer";

std::optional<double> routeGeometryNumber(const StringMap& values, const char* key) {
    auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    std::string text = found->second;
    // Units are stripped before parsing, so "12px" reads as 12; text such as "auto" is no number
    // and leaves the field absent.
    for (auto at = text.find("px"); at != std::string::npos; at = text.find("px"))
        text.erase(at, 2);
    auto number = StoryControlValue::readNumber(text);
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

} // namespace

LooseLayerGeometry readLooseLayerGeometry(const StringMap& values) {
    return {routeGeometryNumber(values, "left"), routeGeometryNumber(values, "top"),
            routeGeometryNumber(values, "width"), routeGeometryNumber(values, "height")};
}

StringMap withoutGeometry(StringMap values) {
    for (const char* key : kRouteGeometryKeys)
        values.erase(key);
    return values;
}

std::string joinSelectionIDs(const std::vector<std::string>& ids) {
    std::string joined;
    for (const auto& id : ids) {
        if (!joined.empty()) joined += ',';
        joined += id;
    }
    return joined;
}

std::optional<DesignEditorSnapshot> DesignInspectorRoute::snapshot() const {
    const auto& session = m_store.designEditorSession();
    // The session belongs to the store and can describe another item, so its snapshot counts only
    // when the ids match.
    if (!m_item || session.itemID() != m_item->id) return std::nullopt;
    return session.snapshot();
}

void DesignInspectorRoute::send(const std::string& action, StringMap values,
                                const std::optional<std::string>& targetID,
                                const std::optional<std::vector<std::string>>& expectedSelectionIDs) {
    if (!m_item) return;
    // The values are passed by reference: after a false return they may already have lost their
    // geometry keys.
    if (m_item->isLooseLayer() && routeLooseLayerEdit(action, values)) return;
    if (targetID) {
        values["targetID"] = *targetID;
        if (expectedSelectionIDs) {
            values["selectionIDs"] = joinSelectionIDs(*expectedSelectionIDs);
        } else {
            auto reported = snapshot();
            // With no matching snapshot the key is still sent, with an empty selection.
            values["selectionIDs"] = reported ? joinSelectionIDs(reported->selectedIDs) : std::string();
        }
    }
    m_store.sendDesignEditorCommand(action, values);
}

bool DesignInspectorRoute::routeLooseLayerEdit(const std::string& action, StringMap& values) {
    const Uuid id = m_item->id;
    if (action == "delete") {
        m_store.deleteCanvasSelection();
        return true;
    }
    if (action == "duplicate") {
        m_store.duplicateCanvasItems();
        return true;
    }
    if (action == "copy") {
        m_store.copyCanvasSelection();
        return true;
    }
    if (action == "rename") {
        if (auto name = values.find("name"); name != values.end())
            m_store.editCanvas(kLooseRenameUndoName, [&] { m_store.model().updateTitle(id, name->second); });
        // A rename is needed in both places: the canvas title is updated above, and false lets the
        // same command reach the page.
        return false;
    }
    if (action != "styles") return false;
    auto geometry = readLooseLayerGeometry(values);
    // Nothing readable means no undo step, and the values go to the page untouched.
    if (geometry.empty()) return false;
    // The model keeps width and height at 1 or more.
    m_store.editCanvas(kLooseGeometryUndoName, [&] {
        m_store.model().updateFrame(id, {geometry.left, geometry.top, geometry.width, geometry.height});
    });
    // A left of "10px" with a color moves the item on the canvas and leaves only the color for the
    // page. Geometry alone leaves nothing, so the result is true and no command is sent.
    values = withoutGeometry(std::move(values));
    return values.empty();
}

} // namespace morvex
