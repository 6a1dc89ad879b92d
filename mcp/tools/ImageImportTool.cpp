#include "mcp/tools/ImageImportTool.h"

#include "document/ImageImport.h"
#include "mcp/tools/AgentFilePath.h"
#include "mcp/tools/CanvasToolSupport.h"
#include "platform/OffMainLoop.h"

namespace morvex {

namespace {

// What an agent needs to place the image: its asset URL, stored name, pixel
// size and the file's size. A file that is missing, unreadable or no image
// gets one sentence that says which files are taken.
McpResult<std::string> importedImageAnswer(const std::filesystem::path& file) {
    auto image = ImageImport::importImage(file);
    if (!image) {
        const auto& code = image.error().code;
        if (code == "unreadable" || code == "file.missing" || code == "file.unreadable")
            return mcpFail(std::string(ImageImport::kUnreadableMessage));
        return std::unexpected(McpError(image.error()));
    }
    return jsonAnswer({{"imageURL", image->source},
                       {"assetName", image->name},
                       {"width", image->width},
                       {"height", image->height},
                       {"bytes", image->bytes}});
}

} // namespace

void registerImageImportTool(McpToolRegistry& tools, MainQueue& queue) {
    tools.add("canvas_import_image", [&queue](McpToolCall call, McpToolCompletion done) {
        auto file = agentFilePath(call.arguments, "path");
        if (!file) return done(std::unexpected(std::move(file).error()));
        // Reading, decoding and hashing up to 50 MB would hold the window.
        runOffMainLoop(
            queue, [file = std::move(file->resolved)] { return importedImageAnswer(file); }, std::move(done));
    });
}

} // namespace morvex
