#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"

namespace morvex {

namespace {

// The played page is interactive and shown at its own size, so it renders
// sharper than an item on the canvas needs.
constexpr double kPlayRenderingScale = 4;

} // namespace

void CanvasViewCore::endPlay() {
    if (m_playView && m_playPresenter) m_playPresenter->dismissPlay();
    m_playView.reset();
    m_playingItemID.reset();
}

void CanvasViewCore::setPlayingItem(const std::optional<Uuid>& id) {
    endPlay();
    std::optional<CanvasNode> item = id ? pageItem(*id) : std::nullopt;
    bool presentable = !m_playPresenter || m_playPresenter->canPresentPlay();
    if (!item || !presentable) {
        if (m_playPresenter && m_playPresenter->canPresentPlay()) m_surface.focusCanvas();
        reload();
        return;
    }
    select(item->id, true);
    m_playingItemID = item->id;
    if (!m_playPresenter) {
        // Nowhere to lay an overlay: the item's own view on the canvas plays.
        reload();
        return;
    }

    FrameViewSetup setup;
    setup.item = *item;
    setup.presentationPreview = true;
    setup.canvasRenderingScale = kPlayRenderingScale;
    m_playView = m_surface.makeFrameView(setup);
    FrameViewUpdate update;
    update.item = *item;
    update.scale = 1;
    update.canvasGlobals = m_model.globals();
    update.designSystemBaseURL = designSystemBaseURL();
    if (m_model.workspace())
        update.assetRepositoryRoot = std::filesystem::path(m_model.workspace()->repositoryRoot);
    if (m_hooks.previewBranchContext) update.branchContext = m_hooks.previewBranchContext();
    m_playView->update(update);
    m_playView->setPlaying(true);

    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    m_playPresenter->presentPlay(m_playView, {item->width, item->height}, [weak] {
        if (auto self = weak.lock()) self->setPlayingItem(std::nullopt);
    });
    // The canvas's own view of the item learns that it plays at the next
    // mounting pass; the played page does not wait for it.
}

bool CanvasViewCore::handlePlayShortcut(const KeyInput& key) {
    if (key.code == KeyCode::escape) {
        setPlayingItem(std::nullopt);
        return true;
    }
    const KeyModifiers& held = key.modifiers;
    if (!held.command || held.shift || held.control || held.option) return false;
    if (key.code != KeyCode::leftArrow && key.code != KeyCode::rightArrow) return false;
    if (!m_playingItemID) return false;
    if (auto target = adjacentFrame(*m_playingItemID, key.code == KeyCode::rightArrow))
        setPlayingItem(target->id);
    return true;
}

} // namespace morvex
