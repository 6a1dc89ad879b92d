#pragma once

#include <filesystem>
#include <optional>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace morvex {

// Registers "morvex-asset" on the context. A request is answered for the
// web view that makes it: stored assets for any, project files only below
// the project folder that view was given. Files are read off the main thread.
void registerFrameAssetScheme(WebKitWebContext* context);

// The project folder a live artboard's web view serves; none for other views.
std::optional<std::filesystem::path> frameAssetRootOf(WebKitWebView* view);

} // namespace morvex
