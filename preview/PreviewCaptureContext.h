#pragma once

#include "document/CanvasRecords.h"

#include <filesystem>
#include <optional>

namespace morvex {

class AppStore;
class CanvasModel;

// What an item is rendered with, as the canvas shows it.
struct PreviewCaptureContext {
    StringMap globals;
    // The Storybook root of the connected project; none without one.
    std::optional<std::filesystem::path> projectRoot;
    // The connected project's repository root; none without one.
    std::optional<std::filesystem::path> repositoryRoot;

    // The context of a tab's document at this moment.
    static PreviewCaptureContext of(const CanvasModel& model, const AppStore& store);
};

} // namespace morvex
