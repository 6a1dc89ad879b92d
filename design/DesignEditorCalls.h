#pragma once

#include "design/DesignEditorRuntime.h"
#include "document/CanvasRecords.h"
#include "platform/Error.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvex {

// The scripts the application runs against a page's editor runtime. The
// page-side texts are fixed; the named arguments each call reads are
// declared in front of them, every one parsed from a JSON string literal, so
// no value can ever become script. A value that JSON cannot carry (a
// non-finite number, text that is not UTF-8) fails the call instead.
struct DesignEditorCalls {
    static constexpr std::string_view kDestroy = "window.__morvexDesignEditor?.destroy()";

    using Arguments = std::vector<std::pair<std::string, nlohmann::json>>;

    // `body` preceded by one `const` declaration per argument.
    static Result<std::string> bind(std::string_view body, const Arguments& arguments);

    static Result<std::string> install(const DesignEditorInstallArguments& arguments);
    static Result<std::string> command(std::string_view action, const StringMap& values);
    static Result<std::string> setTool(std::string_view tool);
    // A plain evaluation, with no arguments.
    static std::string setPreviewing(bool previewing);
    // The calls below answer a JSON text the caller decodes.
    static Result<std::string> exportLayer(std::string_view id);
    static Result<std::string> exportCanvasItem(bool frame);
    static Result<std::string> prepareImport(std::string_view payloadJSON, double x, double y, double clientX,
                                             double clientY, bool rootOnly);
};

} // namespace morvex
