#pragma once

#include "canvas/CanvasFrameView.h"
#include "canvas/CanvasPresence.h"
#include "canvas/CanvasStillView.h"
#include "canvas/CanvasSubview.h"
#include "canvas/DisplayLink.h"
#include "document/CanvasGeometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace morvex {

// What the display-free canvas code needs of the widget that shows it: its
// size, its children in drawing order (last on top) and a few services. The
// canvas view widget implements it; tests record it.
class CanvasSurface {
  public:
    virtual ~CanvasSurface() = default;

    // The view's size in points; zero before the first layout.
    virtual CanvasSize boundsSize() const = 0;
    // Pixels per point of the view's window; none without a window.
    virtual std::optional<double> windowBackingScale() const = 0;

    // A new frame view for an item, not yet a child.
    virtual std::shared_ptr<CanvasFrameView> makeFrameView(const FrameViewSetup& setup) = 0;
    // A new still view for an item, not yet a child.
    virtual std::shared_ptr<CanvasStillView> makeStillView(const CanvasNode& item) = 0;
    // Items' last good pictures from the snapshot store, each at most its
    // `maximumPixels` on its longer side, handed one by one to `found` on the
    // main queue; an item without a readable picture is not answered, nor is
    // any without a store. Asked for many at once, as a page opens.
    virtual void
    loadLastGoodSnapshots(const Uuid& documentID, std::vector<StoredPictureRequest> requests,
                          std::function<void(const Uuid& itemID, std::shared_ptr<const StillImage>)> found) {
        (void)documentID, (void)requests, (void)found;
    }
    // The longer pixel side of that stored picture; 0 without a readable one.
    virtual int lastGoodSnapshotPixelDimension(const Uuid& documentID, const Uuid& itemID,
                                               std::uint64_t fingerprint) const {
        (void)documentID, (void)itemID, (void)fingerprint;
        return 0;
    }
    // Pictures of stills kept on disk while their item is far from view, so
    // that the stills of a large canvas fit their memory budget. Writes the
    // item's picture, replacing any written before; `done` on the main queue
    // says whether it was kept. Without a place to keep it: false at once.
    virtual void spillStill(const Uuid& itemID, const std::shared_ptr<const StillImage>& image,
                            std::function<void(bool)> done) {
        (void)itemID, (void)image;
        done(false);
    }
    // The item's picture written last, at most `maximumPixels` on its longer
    // side, on the main queue; none when it is gone or unreadable.
    virtual void restoreSpilledStill(const Uuid& itemID, int maximumPixels,
                                     std::function<void(std::shared_ptr<const StillImage>)> done) {
        (void)itemID, (void)maximumPixels;
        done(nullptr);
    }
    // Forgets the item's picture; none forgets them all.
    virtual void forgetSpilledStill(const std::optional<Uuid>& itemID) { (void)itemID; }
    // Forgets what was read of the item's stored picture (its still went);
    // none forgets every item's.
    virtual void forgetStoredPictureSize(const std::optional<Uuid>& itemID) { (void)itemID; }
    // The panel over every item view, a child from the start.
    virtual CanvasSubview& floatingComments() = 0;

    virtual std::vector<CanvasSubview*> subviews() const = 0;
    virtual bool containsSubview(const CanvasSubview& view) const = 0;
    // Adds `view` directly below `sibling`, or moves it there when it is already a child.
    virtual void insertSubview(CanvasSubview& view, CanvasSubview& sibling) = 0;
    // Adds `view` directly above `below`, or moves it there, as a capture's
    // view takes its still's place; on top when `below` is no child.
    virtual void insertSubviewAbove(CanvasSubview& view, CanvasSubview& below) = 0;
    // Does nothing for a view that is not a child.
    virtual void removeSubview(CanvasSubview& view) = 0;
    // The same for many at once, which a surface may do in one walk of its children.
    virtual void removeSubviews(const std::vector<CanvasSubview*>& views) {
        for (auto* view : views)
            removeSubview(*view);
    }
    // The same children in a new order, given whole.
    virtual void setSubviews(const std::vector<CanvasSubview*>& order) = 0;

    // Redraws the area (the whole view for none) at the next frame.
    virtual void setNeedsDisplay(const std::optional<CanvasRect>& area) = 0;
    // Children's frames changed: place them at the next frame.
    virtual void setNeedsPlacement() = 0;
    // Makes the view take keyboard input.
    virtual void focusCanvas() = 0;
    // The pointer of the event being handled, in view coordinates; none
    // outside event handling or when the event belongs to another window.
    virtual std::optional<CanvasPoint> currentEventLocation() const = 0;
    // Where the pointer is now, read outside the event stream, in view
    // coordinates; none when it is over no window of the view's display.
    virtual std::optional<CanvasPoint> currentPointerLocation() const { return std::nullopt; }
    // The person asked for less motion on screen.
    virtual bool reducesMotion() const { return false; }
    // Draws collaborators' pointers and outlines, both in view coordinates,
    // over every item view; empty lists draw nothing.
    virtual void showRemotePresence(const std::vector<RemoteCursor>& cursors,
                                    const std::vector<RemoteOutline>& outlines, bool animated) {
        (void)cursors, (void)outlines, (void)animated;
    }
    // Calls `tick` once per frame the view's display shows, until the link is
    // dropped; none when the view is on no display.
    virtual std::unique_ptr<DisplayLink> makeDisplayLink(DisplayTickHandler tick) {
        (void)tick;
        return nullptr;
    }
};

} // namespace morvex
