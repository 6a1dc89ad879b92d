/*
 * Replaces the image sources of an edit request with stored assets before the page sees them.
 * importImageSources() scans the request first and completes at once when no image edit has a text
 * source. Otherwise the request moves to a worker, which rewrites the top-level edit and then the
 * entries of "updates", and stops at the first failure. The scan and the rewrite both rely on
 * imageSource(), so they agree on which edits count.
 */
#include "mcp/tools/EditImageSources.h"

#include "document/FrameAssets.h"
#include "document/ImageImport.h"
#include "platform/OffMainLoop.h"

#include <glib.h>

namespace morvex {

namespace {

// The request's image source when it is an "image" edit with a text source.
const nlohmann::json* imageSource(const nlohmann::json& request) {
    if (!request.is_object()) return nullptr;
    auto operation = request.find("operation");
    if (operation == request.end() || *operation != "image") return nullptr;
    auto source = request.find("imageURL");
    if (source == request.end() || !source->is_string()) return nullptr;
    return &*source;
}

Result<nlohmann::json> singleImageSourceImported(nlohmann::json request) {
    const auto* source = imageSource(request);
    if (!source) return request;
    // A copy, because `source` points into the request whose value the assignments below
    // overwrite.
    auto text = source->get<std::string>();
    if (auto file = fileURLPath(text)) {
        request["imageURL"] = TRY(ImageImport::importImage(*file)).source;
        return request;
    }
    request["imageURL"] = TRY(FrameAssetHandler::externalize(text));
    return request;
}

} // namespace

std::optional<std::filesystem::path> fileURLPath(std::string_view text) {
    std::string uriText(text);
    // Only absolute URLs parse: "/tmp/a.png" has no scheme, so it ends here as no file.
    GUri* uri = g_uri_parse(uriText.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri) return std::nullopt;
    bool isFile = g_ascii_strcasecmp(g_uri_get_scheme(uri), "file") == 0;
    g_uri_unref(uri);
    if (!isFile) return std::nullopt;
    char* path = g_filename_from_uri(uriText.c_str(), nullptr, nullptr);
    if (!path) return std::nullopt;
    std::filesystem::path file(path);
    g_free(path);
    return file;
}

bool importsImageSources(const nlohmann::json& request) {
    if (imageSource(request)) return true;
    auto updates = request.is_object() ? request.find("updates") : request.end();
    if (!request.is_object() || updates == request.end() || !updates->is_array()) return false;
    for (const auto& update : *updates)
        if (imageSource(update)) return true;
    return false;
}

Result<nlohmann::json> imageSourcesImported(nlohmann::json request) {
    request = TRY(singleImageSourceImported(std::move(request)));
    if (!request.is_object()) return request;
    auto updates = request.find("updates");
    if (updates == request.end() || !updates->is_array()) return request;
    // Entries are moved out and written back in place. A failure returns the error alone, so a
    // half-rewritten request never reaches the caller.
    for (auto& update : *updates)
        update = TRY(singleImageSourceImported(std::move(update)));
    return request;
}

void importImageSources(MainQueue& queue, nlohmann::json request,
                        std::function<void(Result<nlohmann::json>)> done) {
    // Here `done` runs before this function returns, so callers must not count on a later turn of
    // the main loop.
    if (!importsImageSources(request)) return done(std::move(request));
    runOffMainLoop(
        queue, [request = std::move(request)]() mutable { return imageSourcesImported(std::move(request)); },
        std::move(done));
}

} // namespace morvex
