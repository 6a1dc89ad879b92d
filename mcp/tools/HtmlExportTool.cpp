#include "mcp/tools/HtmlExportTool.h"

#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "mcp/McpArguments.h"
#include "mcp/tools/AgentFilePath.h"
#include "mcp/tools/CanvasToolSupport.h"
#include "platform/AtomicFile.h"
#include "platform/OffMainLoop.h"
#include "preview/FrameAssetSnapshot.h"

#include <sys/stat.h>

namespace morvex {

namespace {

// What the export reads of the document, taken before it waits: edits made
// while assets download are not part of the file.
struct ExportedFrame {
    std::string html;
    // Where "morvex-asset://project/" files are found.
    std::optional<std::filesystem::path> repositoryRoot;
};

McpResult<ExportedFrame> exportedFrame(const CanvasModel& model, const nlohmann::json& arguments) {
    auto text = TRY(requiredString(arguments, "itemId"));
    auto id = Uuid::parse(text);
    auto item = id ? itemOnCurrentPage(model, *id) : std::nullopt;
    const auto* html = item ? htmlContent(*item) : nullptr;
    if (!html) return mcpFail("Unknown HTML frame");
    ExportedFrame frame{html->html, std::nullopt};
    if (const auto& workspace = model.workspace(); workspace && !workspace->repositoryRoot.empty())
        frame.repositoryRoot = std::filesystem::path(workspace->repositoryRoot);
    return frame;
}

// The rename that puts the file in place replaces whatever entry has the
// name; a link there would be lost, and a link or device is not what an
// export is meant to overwrite, so only a regular file is replaced.
Result<void> refuseUnusualDestination(const AgentFilePath& path) {
    struct stat status {};
    if (::lstat(path.resolved.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return {};
    return fail(
        "Could not export to " + path.given +
            ": something other than a regular file is there (a folder or a link). Nothing was written.",
        "file.unwritable");
}

// Embeds the frame's assets, then writes the file atomically, so a failure
// at any step leaves an existing file as it was.
McpResult<std::string> writtenExport(const ExportedFrame& frame, const nlohmann::json& arguments) {
    auto snapshot = TRY(FrameAssetSnapshot::snapshot(frame.html, frame.repositoryRoot));
    // Read only now: a call without a path still fetched the assets, and writes nothing.
    auto path = TRY(agentFilePath(arguments, "path"));
    TRY_VOID(refuseUnusualDestination(path));
    TRY_VOID(writeFileAtomically(path.resolved, snapshot));
    return jsonAnswer({{"path", path.given}, {"bytes", snapshot.size()}});
}

} // namespace

void registerHtmlExportTool(McpToolRegistry& tools, MainQueue& queue) {
    tools.add("canvas_export_html", [&queue](McpToolCall call, McpToolCompletion done) {
        auto frame = exportedFrame(call.document->model(), call.arguments);
        if (!frame) return done(std::unexpected(std::move(frame).error()));
        runOffMainLoop(
            queue,
            [frame = std::move(*frame), arguments = std::move(call.arguments)] {
                return writtenExport(frame, arguments);
            },
            std::move(done));
    });
}

} // namespace morvex
