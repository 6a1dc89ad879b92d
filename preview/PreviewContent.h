#pragma once

#include "document/CanvasRecords.h"

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace morvex {

// Typed control values as the page gets them: key -> JSON value.
using TypedValues = std::map<std::string, nlohmann::json>;

// What a live artboard view loads for an item, and the key that says whether
// a loaded page still shows it: the page reloads exactly when the key changes.
struct PreviewContentPlan {
    enum class Loader { url, html };

    Loader loader = Loader::url;
    // The URL to load, or the HTML key of an HTML frame.
    std::string baseKey;
    // The base key, then the JSON of the typed args, then of the typed globals.
    std::string contentKey;
    // For a story: its address with neither args nor globals.
    std::string storyKey;
    // For an HTML frame: the document to load, and the URL it resolves against.
    std::string document;
    std::optional<std::string> documentBaseURL;
    // A web page whose address is not one to load: why. Nothing loads then,
    // and the keys are empty.
    std::optional<std::string> refusedAddress;
};

// The typed args and globals an item's page is given.
TypedValues typedPreviewArgs(const CanvasNode& item);
TypedValues typedPreviewGlobals(const CanvasNode& item, const StringMap& canvasGlobals);

// What to load for the item, and its key. An HTML frame's stylesheet is
// read from `designSystemBaseURL` when the frame uses the design system.
PreviewContentPlan planPreviewContent(const CanvasNode& item, const StringMap& canvasGlobals,
                                      const std::optional<std::filesystem::path>& designSystemBaseURL,
                                      const TypedValues& typedArgs, const TypedValues& typedGlobals);

// Sorted-key JSON of the values, or empty when they cannot be written.
std::string typedValuesJson(const TypedValues& values);

// A folder as a URL that relative references resolve inside ("file:///…/").
std::string folderURL(const std::filesystem::path& folder);

// Whether the text is an absolute URL that a web view can load.
bool isLoadableURL(const std::string& text);

} // namespace morvex
