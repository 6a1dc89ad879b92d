#include "document/CanvasModel.h"
#include "document/DocumentPaths.h"
#include "document/RecentDocuments.h"
#include "mcp/McpArguments.h"
#include "mcp/tools/CanvasToolSupport.h"
#include "mcp/tools/CanvasTools.h"
#include "store/AppStore.h"

#include <filesystem>

namespace morvex {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUntitledTitle = "Untitled Canvas";

// Relative paths count from the application's working folder; "." and ".." parts
// and a trailing separator are dropped, so "/a/b/" names the file "/a/b".
fs::path standardisedPath(const std::string& text) {
    auto path = fs::absolute(fs::path(text)).lexically_normal();
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
    return path;
}

// Work that exists nowhere but in this tab: no file, cloud or workspace
// copy, changed since it was made.
bool holdsUnsavedUntitledWork(const CanvasModel& model) {
    if (model.fileURL() || model.cloudReference() || model.workspaceReference()) return false;
    return model.isDirty() && (!model.allItems().empty() || !model.comments().empty());
}

McpResult<std::string> createCanvas(McpDocument& document, const nlohmann::json& arguments) {
    CanvasModel& model = document.model();
    // The tab would ask the person before dropping such work; an agent cannot
    // be asked, so it saves first.
    if (holdsUnsavedUntitledWork(model))
        return mcpFail("This canvas has unsaved changes and no file. Save it with canvas_save and a path "
                       "before creating a new canvas.");
    // Replacing writes a file-backed document to its file first.
    model.replace(stringArgument(arguments, "title").value_or(std::string(kUntitledTitle)));
    return "Created canvas '" + model.title() + "'.";
}

void openCanvas(McpToolCall call, McpToolCompletion done) {
    auto path = requiredPathArgument(call.arguments, "path");
    if (!path) return done(std::unexpected(path.error()));
    auto file = standardisedPath(*path);
    McpDocument& document = *call.document;
    // Opening replaces the tab's document with no way back: the same work
    // canvas_create keeps is kept here too.
    if (holdsUnsavedUntitledWork(document.model()))
        return done(
            mcpFail("This canvas has unsaved changes and no file. Save it with canvas_save and a path "
                    "before opening another canvas."));
    // A pipe or a device would hold the reading for ever, or fill memory.
    std::error_code ignored;
    auto status = fs::status(file, ignored);
    if (fs::exists(status) && !fs::is_regular_file(status))
        return done(mcpFail("Could not open " + file.string() + " because it is not a document file."));

    // The answer comes once the file is in the tab; the tab reads it on a
    // worker, so the endpoint goes on answering meanwhile.
    document.openFile(file, [done = std::move(done), file](Result<void> opened) {
        if (!opened) return done(std::unexpected(McpError(opened.error())));
        done("Opened canvas from " + file.string() + ".");
    });
}

std::string savedAnswer(const fs::path& written) {
    RecentDocuments::shared().note(written);
    return "Saved canvas to " + written.string() + ".";
}

void saveCanvas(McpToolCall call, McpToolCompletion done) {
    std::optional<fs::path> destination;
    auto text = pathArgument(call.arguments, "path");
    if (!text) return done(std::unexpected(text.error()));
    // An empty path would name the application's own folder plus an extension.
    if (*text && !(*text)->empty()) destination = standardisedPath(**text);
    CanvasModel& model = call.document->model();
    const auto& current = model.fileURL();
    bool ownFile = current && !model.workspaceReference() && !model.cloudReference() &&
                   withDocumentExtension(*current) == *current &&
                   (!destination || withDocumentExtension(*destination) == *current);
    if (!ownFile) {
        auto written = model.save(destination);
        if (!written) return done(std::unexpected(McpError(written.error())));
        return done(savedAnswer(*written));
    }
    // The document's own file is checked, encoded and written on the tab's
    // save worker, as an autosave is: a large page never holds the window
    // or the endpoint while it goes to disk.
    fs::path file = *current;
    model.saveInBackground([done = std::move(done), file](Result<void> saved) {
        if (!saved) return done(std::unexpected(McpError(saved.error())));
        done(savedAnswer(file));
    });
}

McpResult<std::string> clearCanvas(McpDocument& document, const nlohmann::json&) {
    CanvasModel& model = document.model();
    // One step of the history, so the person (or the agent) can take an
    // emptied page back; autosave would otherwise make the loss final.
    document.store().editCanvas("Clear Canvas", [&] { model.clear(); });
    return std::string("Canvas cleared.");
}

McpResult<std::string> stepHistory(McpDocument& document, const nlohmann::json& arguments) {
    auto action = stringArgument(arguments, "action").value_or("status");
    AppStore& store = document.store();
    if (action == "undo")
        store.undo();
    else if (action == "redo")
        store.redo();
    else if (action != "status")
        return mcpFail("action must be status, undo, or redo");
    return jsonAnswer({{"canUndo", store.canUndo()}, {"canRedo", store.canRedo()}});
}

} // namespace

void registerDocumentTools(McpToolRegistry& tools) {
    tools.add("canvas_create", synchronousTool(createCanvas));
    tools.add("canvas_open", openCanvas);
    tools.add("canvas_save", saveCanvas);
    tools.add("canvas_clear", synchronousTool(clearCanvas));
    tools.add("canvas_history", synchronousTool(stepHistory));
}

} // namespace morvex
