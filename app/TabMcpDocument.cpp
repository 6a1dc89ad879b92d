/*
 * Forwards the MCP endpoint's calls to the tab's document context, directly or through its canvas
 * view, and keeps no state beyond that reference, so the context must outlive this object.
 */
#include "app/TabMcpDocument.h"

#include "app/MorvexDocumentContext.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"

namespace morvex {

CanvasModel& TabMcpDocument::model() {
    return m_context.model();
}

AppStore& TabMcpDocument::store() {
    return m_context.store();
}

CanvasViewClient& TabMcpDocument::canvasView() {
    return m_context.canvasView();
}

bool TabMcpDocument::isPresented() const {
    return m_context.canvasView().core().isDocumentPresented();
}

bool TabMcpDocument::isApplicationActive() const {
    return m_context.canvasView().applicationActivity() == ApplicationActivity::active;
}

void TabMcpDocument::fitAll() {
    m_context.canvasView().fitAll();
}

void TabMcpDocument::openFile(const std::filesystem::path& file, std::function<void(Result<void>)> done) {
    m_context.open(file, std::move(done));
}

std::shared_ptr<CanvasViewCore> TabMcpDocument::canvasCore() {
    // The caller shares ownership of the core, which needs a shared_ptr to own it already;
    // otherwise shared_from_this throws.
    return m_context.canvasView().core().shared_from_this();
}

} // namespace morvex
