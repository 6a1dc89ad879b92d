/*
 * Combines a document's globals and repository root with the store's design system root.
 */
#include "preview/PreviewCaptureContext.h"

#include "document/CanvasModel.h"
#include "store/AppStore.h"

namespace morvex {

PreviewCaptureContext PreviewCaptureContext::of(const CanvasModel& model, const AppStore& store) {
    PreviewCaptureContext context;
    context.globals = model.globals();
    context.projectRoot = store.designSystemRoot();
    // Without a workspace, repositoryRoot stays nullopt rather than holding an empty path.
    if (const auto& workspace = model.workspace())
        context.repositoryRoot = std::filesystem::path(workspace->repositoryRoot);
    return context;
}

} // namespace morvex
