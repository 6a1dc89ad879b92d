#pragma once

#include "design/DesignEditorRecords.h"
#include "inspector/values/InspectorGradient.h"
#include "store/InspectorScrubSession.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// The one road by which a change leaves the properties panel: an editor
// action ("styles", "image", "textSizing", …) and its values. The inspector
// adds the selection guard before it reaches the page.
using DesignSend = std::function<void(const std::string& action, const StringMap& values)>;

// What the panel edits, as the page last reported it.
struct DesignPropertiesInput {
    DesignEditorSelection selection;
    // Some selected layer is locked, itself or through an ancestor.
    bool locked = false;
    // The frame's root element rather than a layer.
    bool isRoot = false;
    DesignSend send;
    // The tab's scrub session: a drag on a numeric field's caption is then
    // one undo step of the page's history. Without it each step stands alone.
    std::optional<InspectorScrubSession> scrubSession = {};
};

// Choices that belong to the panel, not to the page. They start afresh
// whenever another layer becomes the primary selection and survive new
// reports of the same layer.
struct DesignPanelState {
    std::string borderSide = "all";
    bool independentCorners = false;
    std::string gradientType = "linear";
    double gradientAngle = 90;
    std::vector<InspectorGradientStop> gradientStops;
    int selectedGradientStop = 0;
};

// Shared by the panel and every section of it. The panel replaces `input`
// before it asks the sections to refresh, so a section's callbacks always
// send through the latest guard.
struct DesignPanelContext {
    DesignPropertiesInput input;
    DesignPanelState state;

    // The style's reported text, or `fallback` when the page reported none.
    std::string style(std::string_view property, std::string_view fallback = {}) const {
        auto found = input.selection.styles.find(std::string(property));
        return found == input.selection.styles.end() ? std::string(fallback) : found->second;
    }
    void send(const std::string& action, const StringMap& values) const {
        if (input.send) input.send(action, values);
    }
    void sendStyles(const StringMap& values) const { send("styles", values); }
};

} // namespace morvex
