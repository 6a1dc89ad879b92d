#pragma once

#include "document/CanvasRecords.h"
#include "platform/Uuid.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

struct StoryControlOption {
    // JSON text of the option's value, as controlJsonText writes it.
    std::string value;
    std::string label;

    friend bool operator==(const StoryControlOption&, const StoryControlOption&) = default;
};

// One editable arg or global of a story, as its page declares it.
struct StoryControl {
    std::string id;
    std::string name;
    std::string description;
    // "boolean", "text", "number", "range", "color", "select", "radio", …
    std::string kind;
    std::vector<StoryControlOption> options;
    // JSON text of the page's current value; none when it has none or it cannot be written.
    std::optional<std::string> defaultValue;
    // The story fixes this global in its own source.
    bool locked = false;
    std::optional<std::string> lockedValue;

    friend bool operator==(const StoryControl&, const StoryControl&) = default;
};

// The controls a story's page declares: its args and the project's globals,
// each list sorted by key in code point order.
struct StoryControlMetadata {
    std::vector<StoryControl> args;
    std::vector<StoryControl> globals;

    // Reads the page's payload ("argTypes", "args", "globalTypes", "globals",
    // "storyGlobals"). Never fails: a member of the wrong form counts as empty,
    // an unusable entry or option is left out.
    static StoryControlMetadata fromPayload(const nlohmann::json& payload);
    static StoryControlMetadata empty() { return {}; }

    friend bool operator==(const StoryControlMetadata&, const StoryControlMetadata&) = default;
};

// The one writer of control values as JSON text: sorted keys, bare values
// allowed, no layout, "/" written "\/", so option values and resolved values
// compare as texts. None when the value cannot be written (a non-finite
// number, text that is not UTF-8).
std::optional<std::string> controlJsonText(const nlohmann::json& value);

// What one control row shows for an item's override and the value it
// inherits (a canvas global under a frame's own).
struct StoryControlPresentation {
    static constexpr std::string_view kChooseTitle = "Choose…";

    std::string json;
    std::string draft;
    std::string title;
    bool isOn = false;

    static StoryControlPresentation make(const StoryControl& control,
                                         const std::optional<std::string>& override,
                                         const std::optional<std::string>& inherited);

    friend bool operator==(const StoryControlPresentation&, const StoryControlPresentation&) = default;
};

// What the inspector's controls belong to; a new value means a new reading.
struct InspectorControlsIdentity {
    std::optional<Uuid> selection;
    std::optional<Uuid> target;
    std::optional<std::string> baseURL;
    std::optional<std::string> storyID;
    std::optional<std::string> source;
    std::optional<BytesMap> files;
    bool previewReady = false;

    friend bool operator==(const InspectorControlsIdentity&, const InspectorControlsIdentity&) = default;
};

struct InspectorControlsRequest {
    InspectorControlsIdentity identity;
    int retry = 0;

    friend bool operator==(const InspectorControlsRequest&, const InspectorControlsRequest&) = default;
};

} // namespace morvex
