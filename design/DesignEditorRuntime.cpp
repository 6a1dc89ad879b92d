/*
 * Builds both halves of one script call: a function body that unpacks a JSON argument into
 * constants before running the embedded runtime, and the JSON text for that argument. The keys
 * written by designEditorInstallArguments() have to match the names the body destructures, so a
 * new field belongs in both places.
 */
#include "design/DesignEditorRuntime.h"

#include "platform/JsonWriter.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace morvex {

const std::string& designEditorRuntime() {
    static const std::string text(designEditorEmbedded::runtimeText());
    return text;
}

const std::string& designEditorInstallScript() {
    static const std::string script =
        "const { active, zoom, previewing, composition, edits, selectedTool, looseCanvasItem, "
        "managedHistory, nonce } = JSON.parse(installArguments);\n" +
        designEditorRuntime();
    return script;
}

namespace {

// A text JSON cannot carry (not UTF-8) is worth nothing to the page: it gets `fallback` instead.
std::string textForPage(const std::string& text, const char* fallback) {
    return writeJson(nlohmann::json(text)) ? text : fallback;
}

} // namespace

std::string designEditorInstallArguments(const DesignEditorInstallArguments& arguments) {
    nlohmann::json json = {
        {"active", arguments.active},
        {"zoom", std::isfinite(arguments.zoom) ? arguments.zoom : 1.0},
        {"previewing", arguments.previewing},
        {"composition", arguments.composition},
        {"edits", textForPage(arguments.edits, "")},
        {"selectedTool", textForPage(arguments.selectedTool, "move")},
        {"looseCanvasItem", arguments.looseCanvasItem},
        {"managedHistory", arguments.managedHistory},
        {"nonce", textForPage(arguments.nonce, "")},
    };
    return writeJson(json).value_or("{}");
}

} // namespace morvex
