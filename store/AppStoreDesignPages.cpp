/*
 * Turns live artboards into HTML frames, edits the selected HTML frame and frame titles, and
 * restarts a managed Storybook to repair design previews. The edits run inside editCanvas, each
 * kind under its own undo name. Capturing and restarting finish later, so their callbacks hold the
 * store weakly, and the capture also checks that its document is still open before it adds a
 * frame.
 */
#include "document/CanvasNodeAccessors.h"
#include "store/AgentPrompts.h"
#include "store/AppStore.h"
#include "storybook/DesignPageOverlayAdvice.h"
#include "storybook/WorkspaceService.h"

namespace morvex {

void AppStore::copyToHTMLFrame(const Uuid& id) {
    auto item = itemOfPageShown(id);
    if (!item || !(storyContent(*item) || isLocalComponent(*item))) return;
    std::weak_ptr<AppStore> weak = weak_from_this();
    m_canvasView.captureStoryDesign(
        id, [weak, id, documentID = m_model.documentID()](Result<std::string> captured) {
            auto self = weak.lock();
            if (!self) return;
            bool sameDocument = self->m_model.documentID() == documentID;
            if (!captured) {
                // A cancelled capture ends without a message, and so does an error that belongs to
                // a document no longer open.
                if (sameDocument && captured.error().code != kStoryCaptureCancelled && self->m_presentError)
                    self->m_presentError(captured.error());
                return;
            }
            // Looked up again instead of reusing the item from before the capture: it may have
            // been renamed, resized or removed since, and the frame takes its present title and
            // size.
            auto source = sameDocument ? self->itemOfPageShown(id) : std::nullopt;
            if (!source) return;
            // Placed when the capture ends, beside whatever was added meanwhile.
            CanvasPoint at = self->m_model.nextPlacement(kPlacementGap);
            auto frame = CanvasNode::make(
                source->title + std::string(kHTMLFrameTitleSuffix), at.x, at.y, source->width, source->height,
                HTMLArtboardContent{std::move(*captured), false, std::string(kHTMLFrameStylesheet)});
            std::optional<Uuid> added;
            // The new id comes out through the captured optional. It stays empty when the model
            // refuses the frame, and selection and inspector are then left alone.
            self->editCanvas(kCopyToHTMLUndoName, [&] { added = self->m_model.add(frame, false); });
            if (!added) return;
            self->m_canvasView.select(*added, true);
            self->showInspector(true);
            self->revealInstances({*added});
        });
}

void AppStore::setHTML(std::string html) {
    if (!m_selectedItemID) return;
    editCanvas(kEditHTMLUndoName, [&] {
        m_model.updateHTMLContent(*m_selectedItemID,
                                  [&](HTMLArtboardContent& content) { content.html = html; });
    });
}

void AppStore::setUseDesignSystem(bool use) {
    if (!m_selectedItemID) return;
    editCanvas(kDesignSystemUndoName, [&] {
        m_model.updateHTMLContent(*m_selectedItemID,
                                  [&](HTMLArtboardContent& content) { content.useDesignSystem = use; });
    });
}

void AppStore::setDesignPageTitle(std::string title) {
    if (m_selectedItemID) setDesignPageTitle(*m_selectedItemID, std::move(title));
}

void AppStore::setDesignPageTitle(const Uuid& id, std::string title) {
    editCanvas(kRenameFrameUndoName, [&] { m_model.updateTitle(id, std::move(title)); });
}

// Needs no store instance, so the alert's copy action can build the text again while holding the
// store only weakly.
std::string AppStore::designPreviewSetupInstructions() {
    return "Set up this Morvex canvas’s design previews at " + std::string(AgentPrompts::mcpEndpoint()) +
           ". Read the endpoint locally for instructions. " + std::string(kDesignPageOverlayAdvice);
}

void AppStore::repairDesignPreviews() {
    if (!m_model.workspace()) return;
    // With no managed Storybook running there is nothing to restart from here, so the setup text
    // is offered for copying, provided a presenter is set.
    if (!m_workspaceService->isManagedStorybookRunning()) {
        if (!m_presentDesignPreviewSetup) return;
        std::weak_ptr<AppStore> weak = weak_from_this();
        m_presentDesignPreviewSetup(DesignPreviewSetupAlert{designPreviewSetupInstructions()}, [weak] {
            auto self = weak.lock();
            if (self && self->m_copyText) self->m_copyText(designPreviewSetupInstructions());
        });
        return;
    }
    // A bootstrap under way starts the server with the design pages anyway.
    if (m_catalogLoadPhase != CatalogLoadPhase::idle) return;
    std::weak_ptr<AppStore> weak = weak_from_this();
    // The new start waits until the stop is reported, so the bootstrap does not find the old
    // server still answering. If the stop fails, the cause goes to the connection details and the
    // health is set to failed before the canvas reloads.
    m_workspaceService->stopStorybookAndWait([weak](Result<bool> stopped) {
        auto self = weak.lock();
        if (!self) return;
        if (stopped) return self->ensureStorybookReadyAndWait(false, true);
        self->setConnectionDetails(stopped.error().message);
        self->setCatalogMessage(std::string(kRestartFailedMessage));
        self->setPreviewHealth(PreviewHealth::failed);
        self->m_canvasView.reload();
    });
}

} // namespace morvex
