/*
 * Chooses the scripts a preview page is given and turns their built-in sources into runnable text.
 * previewScriptPlan reads the context's flags and appends scripts in injection order, wrapping
 * function expressions in a call whose arguments are written as JSON. The other public functions
 * return single snippets, and pausedInteractionScript also feeds the plan. Nothing here keeps
 * state or talks to a page.
 */
#include "preview/PreviewScripts.h"

#include "platform/JsonWriter.h"
#include "preview/PreviewScriptSources.h"

namespace morvex {
namespace {

// The fallback literal keeps the surrounding script parseable when the value cannot be written as
// JSON.
std::string jsonOr(const nlohmann::json& value, std::string_view fallback) {
    auto json = writeJson(value);
    return json ? *json : std::string(fallback);
}

// Gives "(<function>)({"label":"Hi"}, {}, ["label"]);" for one typed arg, no globals and one known
// key.
std::string argsApplierScript(const PreviewScriptContext& context) {
    nlohmann::json args = nlohmann::json::object();
    for (const auto& [key, value] : context.typedArgs)
        args[key] = value;
    nlohmann::json globals = nlohmann::json::object();
    for (const auto& [key, value] : context.typedGlobals)
        globals[key] = value;
    nlohmann::json known = nlohmann::json::array();
    for (const auto& key : context.knownArgKeys)
        known.push_back(key);
    return "(" + std::string(previewScripts::argsApplier()) + ")(" + jsonOr(args, "{}") + ", " +
           jsonOr(globals, "{}") + ", " + jsonOr(known, "[]") + ");";
}

std::string tokenLine(const std::string& token) {
    return "window.__MORVEX_PREVIEW_TOKEN__ = " + jsonOr(token, "''") + ";\n";
}

} // namespace

PreviewScriptPlan previewScriptPlan(const PreviewScriptContext& context) {
    PreviewScriptPlan plan;
    // The plan stays wholly empty here, so reportsEmptyReview is false even without typed args.
    if (context.showsCachedHTML) return plan;
    auto add = [&](std::string source, UserScriptTime time) {
        plan.scripts.push_back({std::move(source), time});
    };
    using enum UserScriptTime;

    if (context.snapshotWorker) add(std::string(previewScripts::snapshotRuntime()), documentStart);
    add(std::string(previewScripts::diagnosticsRecorder()), documentStart);
    if (context.livePreview || context.presentationPreview) {
        plan.registersPreviewHandler = true;
        if (context.presentationPreview) add(std::string(previewScripts::wheelPassThrough()), documentEnd);
        if (context.livePreview) {
            add(pausedInteractionScript(context.playing), documentStart);
            // Joined into one script, so the token is set before the reporter reads it.
            add(tokenLine(context.token) + std::string(previewScripts::stateReporter()), documentStart);
            add(std::string(previewScripts::viteOverlayRemover()), documentEnd);
        }
    }
    plan.reportsEmptyReview = context.typedArgs.empty();
    // Globals alone are enough to run the applier, although reportsEmptyReview looks only at the
    // args.
    if (context.livePreview && !(context.typedArgs.empty() && context.typedGlobals.empty()))
        add(argsApplierScript(context), documentEnd);
    return plan;
}

std::string pausedInteractionScript(bool playing) {
    return "(" + std::string(previewScripts::pausedInteraction()) + ")(" + (playing ? "true" : "false") +
           ");";
}

// The optional call does nothing on a page that never defined the function.
std::string setComponentPlayingScript(bool playing) {
    return std::string("window.__morvexSetComponentPlaying?.(") + (playing ? "true" : "false") + ")";
}

std::string mediaPlaybackScript(bool suspended) {
    return "(" + std::string(previewScripts::mediaPlayback()) + ")(" + (suspended ? "true" : "false") + ");";
}

} // namespace morvex
