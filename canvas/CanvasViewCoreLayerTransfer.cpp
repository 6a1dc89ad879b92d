/*
 * Moves a layer out of one frame's page, onto the canvas or into another frame's page.
 * moveItemIntoFrame and moveLayerFromSidebar have the source page export the layer and then call
 * transferLayer, which lets one transfer run at a time. The run works on a captured copy of the
 * document, and a destination page without a mounted view is loaded in a temporary one.
 * commitTransfer writes the copy back only if items and comments still encode as they did at the
 * start. Success and failure both end in endTransfer, which lets the next transfer begin.
 */
#include "canvas/CanvasViewCore.h"
#include "canvas/LayerTransferGeometry.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "document/HTMLFrameContent.h"

#include <algorithm>

namespace morvex {
namespace {

constexpr std::string_view kFailurePrefix = "Could not move this layer: ";
constexpr std::string_view kCanvasChanged =
    "The canvas changed while the layer was moving, so nothing was moved. Try again.";
constexpr std::string_view kNoPageEditor = "The frame's page cannot be edited right now.";
constexpr std::string_view kNoLayerSize = "The layer has no place on the canvas.";
constexpr std::string_view kHostTimedOut =
    "The component preview is still preparing. Try again after it finishes.";
// A destination that is not on screen gets this long to load its page.
constexpr std::chrono::seconds kHostReadyTimeout{30};
constexpr std::chrono::milliseconds kHostReadyCheck{50};

// What the guard compares: the items of every page and the comments.
Result<std::string> guardEncoding(const CanvasEditSnapshot& snapshot) {
    // Pages and globals are left empty, so a change to them during the transfer does not count as
    // a change of the canvas; commitTransfer keeps their newer values.
    return encodeCanvasEditSnapshot({snapshot.nodes, snapshot.comments, {}, {}});
}

// The pointer goes into the vector, so it must not be used after an item is added or erased.
CanvasNode* nodeIn(std::vector<CanvasNode>& nodes, const Uuid& id) {
    auto found = std::ranges::find(nodes, id, &CanvasNode::id);
    return found == nodes.end() ? nullptr : &*found;
}

} // namespace

// One transfer on its way: the items and comments as they were captured,
// which the steps change and the commit writes back.
struct CanvasViewCore::LayerTransferRun {
    HTMLLayerTransfer transfer;
    Uuid sourceID;
    // True when the source item itself moves and is erased at commit; false when the source stays
    // and takes the content the export left it, sourceHTML or sourceEdits.
    bool removeSource = false;
    // In canvas coordinates, where y grows upward, so the top edge is y + height.
    CanvasRect frame;
    CanvasPoint drop;
    // The state the undo step goes back to, handed in by the caller; working is captured
    // separately, when the transfer starts.
    CanvasEditSnapshot before;
    Uuid documentID;
    CanvasEditSnapshot working;
    std::string guard;
    // The destination's page when it is not on the canvas; never shown.
    std::shared_ptr<CanvasFrameView> temporaryView;
    // The view whose page places the layer, kept until the page has answered.
    std::shared_ptr<CanvasFrameView> importView;
    std::optional<CanvasNode> hostDestination;
    bool hostCentred = false;
    TimePoint hostDeadline;
    std::optional<std::string> hostFailure;
};

std::optional<CanvasNode> CanvasViewCore::transferDestination(CanvasPoint canvasPoint,
                                                              const Uuid& excluding) const {
    return LayerTransferGeometry::destinationAt(*pageItems(), canvasPoint, excluding);
}

// With a destinationID the layer is centred in that frame; without one the frame under the drop
// point is looked up. If that yields no frame that takes the layer, it becomes an item on the
// canvas.
void CanvasViewCore::transferLayer(HTMLLayerTransfer transfer, const Uuid& sourceID, bool removeSource,
                                   CanvasRect frame, CanvasPoint drop, CanvasEditSnapshot before,
                                   std::optional<Uuid> destinationID) {
    // A call during another transfer, or for a source no longer on the page, does nothing and
    // reports nothing. Past this line the run must reach endTransfer, or later moves are refused.
    if (m_transferInProgress || !pageItem(sourceID)) return;
    m_transferInProgress = true;
    auto run = std::make_shared<LayerTransferRun>();
    // The canvas holds the run; the pages' answers reach it only while it does.
    m_transferRun = run;
    run->transfer = std::move(transfer);
    run->sourceID = sourceID;
    run->removeSource = removeSource;
    run->frame = standardized(frame);
    run->drop = drop;
    run->before = std::move(before);
    run->documentID = m_model.documentID();

    std::optional<CanvasNode> destination;
    if (destinationID) {
        auto named = pageItem(*destinationID);
        if (named && LayerTransferGeometry::acceptsLayers(*named, sourceID)) destination = named;
    } else {
        destination = transferDestination(drop, sourceID);
    }
    // The working copy and the guard come from one snapshot, so if the model still matches the
    // guard at commit, writing the copy back overwrites no other change to items or comments.
    run->working = m_model.snapshot();
    auto guard = guardEncoding(run->working);
    if (!guard) {
        failTransfer(run, guard.error().message);
        return;
    }
    run->guard = std::move(*guard);
    if (!destination) {
        transferToCanvas(run);
        return;
    }
    transferIntoFrame(run, *destination, destinationID.has_value());
}

void CanvasViewCore::transferToCanvas(const std::shared_ptr<LayerTransferRun>& run) {
    // Checked before the sizes are raised below: std::max(NaN, 1.0) gives NaN, so that step would
    // not catch such a width.
    if (!isFinite(run->frame)) {
        failTransfer(run, std::string(kNoLayerSize));
        return;
    }
    // A layer that collapsed to nothing (an empty box) still gets an item to hold it.
    CanvasRect frame = run->frame;
    frame.width = std::max(frame.width, 1.0);
    frame.height = std::max(frame.height, 1.0);
    CanvasNode node =
        CanvasNode::make(run->transfer.name, frame.x, frame.y, frame.width, frame.height,
                         HTMLFrameContent::detachedDocument(run->transfer.html, run->transfer.styles));
    node.canvasKind = run->transfer.kind;
    node.pageID = m_model.selectedPageID();
    run->working.nodes.push_back(node);
    commitTransfer(run, node.id, "Move layer to canvas");
    endTransfer(run);
}

void CanvasViewCore::transferIntoFrame(const std::shared_ptr<LayerTransferRun>& run,
                                       const CanvasNode& destination, bool centred) {
    auto mounted = m_artboards.find(destination.id);
    if (mounted == m_artboards.end()) {
        hostTransferDestination(run, destination, centred);
        return;
    }
    importIntoFrame(run, destination, centred, mounted->second);
}

// Loads the destination in a view that is not added to m_artboards or the surface, then has
// checkTransferHost poll it until the page is presented, fails or runs out of time.
void CanvasViewCore::hostTransferDestination(const std::shared_ptr<LayerTransferRun>& run,
                                             const CanvasNode& destination, bool centred) {
    FrameViewSetup setup;
    setup.item = destination;
    setup.snapshotWorker = true;
    setup.canvasRenderingScale = 4;
    setup.canvasGlobals = m_model.globals();
    std::shared_ptr<CanvasFrameView> view = m_surface.makeFrameView(setup);
    run->temporaryView = view;
    // Weak because the run owns the view and the view owns this callback; a shared pointer would
    // make a cycle that keeps both alive.
    std::weak_ptr<LayerTransferRun> weakRun = run;
    view->callbacks.onPreviewState = [weakRun](const Uuid&,
                                               const std::optional<ArtboardPreviewFailure>& state) {
        // The failure is only noted here and the next check acts on it, so the view is not let go
        // from inside its own callback.
        if (auto run = weakRun.lock(); run && state) run->hostFailure = state->message;
    };
    FrameViewUpdate update;
    update.item = destination;
    update.scale = 1;
    update.canvasGlobals = m_model.globals();
    update.designSystemBaseURL = designSystemBaseURL();
    if (m_model.workspace())
        update.assetRepositoryRoot = std::filesystem::path(m_model.workspace()->repositoryRoot);
    view->update(update);

    run->hostDestination = destination;
    run->hostCentred = centred;
    run->hostDeadline = now() + kHostReadyTimeout;
    scheduleTransferHostCheck(std::chrono::milliseconds(0));
}

// One check is posted at a time, and a check that finds the page unready posts the next. The
// handle is kept so that endTransfer can cancel the wait.
void CanvasViewCore::scheduleTransferHostCheck(std::chrono::milliseconds delay) {
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    m_transferHostWait = m_queue.postAfter(delay, [weak] {
        if (auto self = weak.lock()) self->checkTransferHost();
    });
}

void CanvasViewCore::checkTransferHost() {
    std::shared_ptr<LayerTransferRun> run = m_transferRun;
    if (!run || !run->temporaryView || !run->hostDestination) return;
    // Failure and deadline are looked at before readiness: a page first seen ready by a check at
    // 30 seconds or later still fails.
    if (run->hostFailure || now() >= run->hostDeadline) {
        std::string message = run->hostFailure.value_or(std::string(kHostTimedOut));
        // It never became ready: let it go without handing its web view on.
        run->temporaryView.reset();
        failTransfer(run, message);
        return;
    }
    if (!run->temporaryView->presentation().isPresented()) {
        scheduleTransferHostCheck(kHostReadyCheck);
        return;
    }
    const CanvasNode& destination = *run->hostDestination;
    // A view mounted meanwhile has the page on screen; use that one.
    auto mounted = m_artboards.find(destination.id);
    importIntoFrame(run, destination, run->hostCentred,
                    mounted != m_artboards.end() ? mounted->second : run->temporaryView);
}

// Two answers from the page are awaited in turn: the editor must be ready before prepareImport is
// asked for the new content, which then goes to commitFrameImport. A failure in either step ends
// the transfer with its message.
void CanvasViewCore::importIntoFrame(const std::shared_ptr<LayerTransferRun>& run,
                                     const CanvasNode& destination, bool centred,
                                     std::shared_ptr<CanvasFrameView> view) {
    view->setNeedsLayout();
    DesignEditorBridge* bridge = view->designEditorBridge();
    if (!bridge) {
        failTransfer(run, std::string(kNoPageEditor));
        return;
    }
    CanvasPoint origin;
    CanvasPoint drop;
    const HTMLLayerTransfer& transfer = run->transfer;
    // For a frame of 400 by 300 and a layer of 100 by 50, the origin is (150, 125) and the drop
    // point (200, 150).
    if (centred) {
        origin = {(destination.width - transfer.width) / 2, (destination.height - transfer.height) / 2};
        drop = {destination.width / 2, destination.height / 2};
    } else {
        // The layer's top left corner on the canvas: with y 100 and height 50 it lies at y 150.
        origin = LayerTransferGeometry::canvasToPage(destination,
                                                     {run->frame.x, run->frame.y + run->frame.height});
        drop = LayerTransferGeometry::canvasToPage(destination, run->drop);
    }
    run->importView = std::move(view);
    std::weak_ptr<LayerTransferRun> weakRun = run;
    Uuid destinationID = destination.id;
    // The answers find the run through the canvas, which keeps it (and with
    // it the view and the bridge) until the transfer ends.
    using Current = std::pair<std::shared_ptr<CanvasViewCore>, std::shared_ptr<LayerTransferRun>>;
    // An answer counts only while its run is still the canvas's run, so one that comes after the
    // transfer ended is dropped. The pointers it returns keep both alive for the length of the
    // callback.
    auto current = [weak = weak_from_this(), weakRun]() -> std::optional<Current> {
        auto self = weak.lock();
        auto run = weakRun.lock();
        if (!self || !run || self->m_transferRun != run) return std::nullopt;
        return Current{std::move(self), std::move(run)};
    };
    bridge->prepareForLayerImport(
        [current, bridge, origin, drop, centred, destinationID](Result<void> ready) {
            auto found = current();
            if (!found) return;
            auto& [self, run] = *found;
            if (!ready) {
                self->failTransfer(run, ready.error().message);
                return;
            }
            bridge->prepareImport(run->transfer, origin, drop, centred,
                                  [current, destinationID](Result<HTMLLayerImport> imported) {
                                      auto found = current();
                                      if (!found) return;
                                      auto& [self, run] = *found;
                                      if (!imported) {
                                          self->failTransfer(run, imported.error().message);
                                          return;
                                      }
                                      self->commitFrameImport(run, destinationID, *imported);
                                  });
        });
}

// Puts the page's answer into the working copy, not into the model; commitTransfer decides whether
// it is written.
void CanvasViewCore::commitFrameImport(const std::shared_ptr<LayerTransferRun>& run,
                                       const Uuid& destinationID, const HTMLLayerImport& imported) {
    // The tab moved on to another document: nothing of this one is touched.
    if (m_model.documentID() != run->documentID) {
        endTransfer(run);
        return;
    }
    CanvasNode* destination = nodeIn(run->working.nodes, destinationID);
    if (!destination) {
        failTransfer(run, std::string(kCanvasChanged));
        return;
    }
    // An HTML artboard takes the whole new markup; other kinds keep their content and store the
    // change as design edits.
    if (auto* html = std::get_if<HTMLArtboardContent>(&destination->content))
        html->html = imported.html;
    else
        destination->designEdits = imported.edits;
    commitTransfer(run, destinationID, "Move layer into frame");
    // A commit that failed has cleared this flag through endTransfer, and then there is no moved
    // layer to select.
    if (!m_transferInProgress) return;
    if (imported.selectedID) sendDesignEditorCommand(destinationID, "select", {{"id", *imported.selectedID}});
    endTransfer(run);
}

// Writes the working copy to the model, or fails the transfer before any item is written. It
// returns nothing, so a caller with more to do must look at m_transferInProgress; after a success
// the caller still has to call endTransfer.
void CanvasViewCore::commitTransfer(const std::shared_ptr<LayerTransferRun>& run, const Uuid& targetID,
                                    const std::string& undoName) {
    auto current = guardEncoding(m_model.snapshot());
    if (m_model.documentID() != run->documentID || !current || *current != run->guard) {
        failTransfer(run, std::string(kCanvasChanged));
        return;
    }
    // The hosting page has answered; its web view is dropped, not pooled.
    if (run->temporaryView) {
        run->temporaryView->releaseWebViewForReuse();
        run->temporaryView.reset();
    }
    auto& nodes = run->working.nodes;
    if (run->removeSource) {
        std::erase_if(nodes, [&](const CanvasNode& node) { return node.id == run->sourceID; });
    } else if (CanvasNode* source = nodeIn(nodes, run->sourceID)) {
        if (auto* html = std::get_if<HTMLArtboardContent>(&source->content))
            html->html = run->transfer.sourceHTML;
        else
            source->designEdits = run->transfer.sourceEdits;
    }
    // Looked up after the erase, which can shift the items and leave earlier pointers wrong.
    const CanvasNode* target = nodeIn(nodes, targetID);
    if (!target) {
        failTransfer(run, std::string(kCanvasChanged));
        return;
    }
    // Must come before the nodes are moved into the model, as target points into them.
    auto comments = LayerTransferGeometry::carryComments(
        run->working.comments, run->sourceID, run->removeSource, run->transfer, run->frame, *target);
    // A layer moves items and comments only. The pages and the canvas
    // globals stay as they are now, with whatever changed them while the
    // layer was on its way, and undoing the move leaves them so too.
    m_model.setAllItems(std::move(nodes));
    m_model.setComments(std::move(comments));
    m_model.commitCanvasEdit();
    CanvasEditSnapshot before = std::move(run->before);
    before.pages = m_model.pages();
    before.globals = m_model.globals();
    select(targetID, true);
    if (m_hooks.onDocumentEdit) m_hooks.onDocumentEdit(before, undoName);
    if (m_hooks.onLayerTransferComplete) m_hooks.onLayerTransferComplete();
}

void CanvasViewCore::failTransfer(const std::shared_ptr<LayerTransferRun>& run,
                                  const std::string& description) {
    // Nothing of the transfer was written; the views are brought back to
    // the document as it is (a dragged item returns to its place).
    if (m_model.documentID() == run->documentID) m_model.commitCanvasEdit();
    if (m_hooks.onDesignEditorError)
        m_hooks.onDesignEditorError(run->sourceID, std::string(kFailurePrefix) + description);
    endTransfer(run);
}

// Callers pass a pointer of their own, not m_transferRun: the reset would empty it before the
// lines below use it. Emptying m_transferRun also makes late answers from the pages fall away. A
// second call for the same run, as after a failed commit, finds nothing left to release.
void CanvasViewCore::endTransfer(const std::shared_ptr<LayerTransferRun>& run) {
    if (m_transferRun == run) {
        m_transferRun.reset();
        m_transferHostWait.cancel();
    }
    run->importView.reset();
    if (run->temporaryView) {
        run->temporaryView->releaseWebViewForReuse();
        run->temporaryView.reset();
    }
    m_transferInProgress = false;
}

// True means the move has started, not that it succeeded; errors from the later steps go to
// onDesignEditorError. False means the item has no mounted page editor and nothing was done. The
// steps are prepare, export, then transferLayer with the source to be removed.
bool CanvasViewCore::moveItemIntoFrame(const CanvasNode& item, const CanvasRect& frame, CanvasPoint drop,
                                       const CanvasEditSnapshot& before) {
    auto mounted = m_artboards.find(item.id);
    if (mounted == m_artboards.end() || !mounted->second->designEditorBridge()) return false;
    std::weak_ptr<CanvasFrameView> weakView = mounted->second;
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    Uuid id = item.id;
    std::string title = item.title;
    HTMLCanvasKind kind = item.canvasKind.value_or(HTMLCanvasKind::frame);
    bool wholeFrame = !item.isLooseLayer();
    auto failed = [weak, id](const Error& error) {
        auto self = weak.lock();
        if (!self) return;
        if (self->m_hooks.onDesignEditorError)
            self->m_hooks.onDesignEditorError(id, std::string(kFailurePrefix) + error.message);
        // The item was dragged on screen only: it goes back to its place.
        self->syncArtboardFrames(false);
    };
    auto exported = [=](Result<HTMLLayerTransfer> exported) {
        auto self = weak.lock();
        if (!self) return;
        if (!exported) {
            failed(exported.error());
            return;
        }
        // Looked at again because another transfer may have begun while the page was exporting;
        // transferLayer would drop this one without putting the item back in its place on screen.
        if (self->m_transferInProgress) {
            // Another move is under way; this release changes nothing.
            self->syncArtboardFrames(false);
            return;
        }
        HTMLLayerTransfer transfer = std::move(*exported);
        transfer.name = title;
        transfer.kind = kind;
        self->transferLayer(std::move(transfer), id, true, frame, drop, before, std::nullopt);
    };
    // An item that was never selected may not have its editor yet. The
    // answers come only while the view (which owns the bridge) lives.
    mounted->second->designEditorBridge()->prepareForLayerImport([=](Result<void> ready) {
        auto view = weakView.lock();
        if (!view || !weak.lock()) return;
        if (!ready) {
            failed(ready.error());
            return;
        }
        if (auto* bridge = view->designEditorBridge()) bridge->exportCanvasItem(wholeFrame, exported);
    });
    return true;
}

// The source item stays and gives up just the layer, so transferLayer gets removeSource false. A
// true result means the export was asked for, not that the layer has moved.
bool CanvasViewCore::moveLayerFromSidebar(const std::string& layerID, const Uuid& sourceID,
                                          const Uuid& destinationID) {
    if (sourceID == destinationID || m_transferInProgress) return false;
    auto mounted = m_artboards.find(sourceID);
    if (mounted == m_artboards.end() || !mounted->second->designEditorBridge()) return false;
    auto destination = pageItem(destinationID);
    if (!destination || !LayerTransferGeometry::acceptsLayers(*destination, sourceID)) return false;
    // Taken before the export, so undo goes back to the state in which the move was asked for.
    CanvasEditSnapshot before = m_model.snapshot();
    CanvasPoint centre{destination->x + destination->width / 2, destination->y + destination->height / 2};
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    mounted->second->designEditorBridge()->exportLayer(
        layerID, [weak, sourceID, destinationID, centre, before](Result<HTMLLayerTransfer> exported) {
            auto self = weak.lock();
            if (!self) return;
            if (!exported) {
                if (self->m_hooks.onDesignEditorError)
                    self->m_hooks.onDesignEditorError(sourceID,
                                                      std::string(kFailurePrefix) + exported.error().message);
                return;
            }
            // A layer 120 wide going to a centre at x 300 gets x 240. The rectangle is worked out
            // here, before the export is moved from. importIntoFrame centres the layer by itself,
            // but carryComments is given this rectangle.
            CanvasRect frame{centre.x - exported->width / 2, centre.y - exported->height / 2, exported->width,
                             exported->height};
            self->transferLayer(std::move(*exported), sourceID, false, frame, centre, before, destinationID);
        });
    return true;
}

// Both arguments are in the source page's coordinates. While the pointer is over the source there
// is no preview. The edges count as inside: with a source 300 wide, x 300 is still over it and x
// 301 is not.
void CanvasViewCore::updateLayerDragPreview(const Uuid& sourceID, const CanvasRect& pageRect,
                                            CanvasPoint pagePointer) {
    auto source = pageItem(sourceID);
    if (!m_layerDragPreviewActive || !source) return;
    bool overSource = pagePointer.x >= 0 && pagePointer.x <= source->width && pagePointer.y >= 0 &&
                      pagePointer.y <= source->height;
    std::optional<CanvasRect> preview;
    std::optional<CanvasRect> target;
    if (!overSource) {
        HTMLLayerTransfer placed;
        placed.x = pageRect.x;
        placed.y = pageRect.y;
        placed.width = pageRect.width;
        placed.height = pageRect.height;
        preview = m_camera.toView(LayerTransferGeometry::layerFrame(*source, placed));
        CanvasPoint pointer = LayerTransferGeometry::pageToCanvas(*source, pagePointer);
        // The same lookup transferLayer makes for a drop, so the frame marked here is the one a
        // drop at this point would pick.
        if (auto destination = transferDestination(pointer, sourceID)) target = screenRect(*destination);
    }
    if (preview == m_layerDragPreviewFrame && target == m_layerDragTargetFrame) return;
    m_layerDragPreviewFrame = preview;
    m_layerDragTargetFrame = target;
    m_surface.setNeedsDisplay(std::nullopt);
}

// The flag is cleared too, so a late updateLayerDragPreview cannot bring the preview back. A
// redraw is asked for only if something was shown.
void CanvasViewCore::endLayerDragPreview() {
    m_layerDragPreviewActive = false;
    bool shown = m_layerDragPreviewFrame || m_layerDragTargetFrame;
    m_layerDragPreviewFrame.reset();
    m_layerDragTargetFrame.reset();
    if (shown) m_surface.setNeedsDisplay(std::nullopt);
}

} // namespace morvex
