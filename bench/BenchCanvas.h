/*
 * Supplies the views and the surface that CanvasViewCore needs, so its work can be timed without
 * widgets. Canvas builds a queue, a model over it, a surface and hooks, then creates the core from
 * them and fills the model. The surface makes frame and still views on request and tracks the
 * stacking order in a list, with a map from each child to its place. That list holds plain
 * pointers, so a view must be removed before it is destroyed.
 */
#pragma once

#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "platform/ManualMainQueue.h"

#include <algorithm>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

// The canvas the benchmarks measure: the display-free core over item views
// that only keep what the canvas sets, with no display and no web pages.
namespace morvex::bench {

// The least a frame view can be: what the canvas sets, kept.
class BenchFrameView : public CanvasFrameView {
  public:
    using CanvasFrameView::CanvasFrameView;
    bool isMovingOrResizing() const override { return false; }
    bool ownsInteraction() const override { return false; }
    DesignEditorBridge* designEditorBridge() override { return nullptr; }
    // Size and scale are stored apart: the size stays in the item's own units and is not
    // multiplied by the zoom.
    void update(const FrameViewUpdate& update) override {
        logicalSize = {update.item.width, update.item.height};
        zoomScale = update.scale;
    }
    // No web view is ever made here, so there is none to hand back to a pool.
    std::shared_ptr<PooledWebView> releaseWebViewForReuse() override { return nullptr; }
    void setPreviewSuspended(bool, std::shared_ptr<const StillImage>) override {}
    void showLoadingPreview(std::shared_ptr<const StillImage>) override {}
    void configureSnapshotCache(const Uuid&) override {}
    void updateComments(const std::vector<CanvasComment>&) override {}
    void layoutCommentOverlays() override {}
    void raiseCommentOverlays() override {}
    void applyWebViewZoom() override {}
    void layoutCommentPeek() override {}
    void setNeedsLayout() override {}

  protected:
    void flagDidChange(FrameViewFlag) override {}
};

// Adds nothing to the base class; the surface uses one as its floating comments.
class BenchPanel : public CanvasSubview {};

// Gives back the image, the failed flag and the pixel limit as they were set, and drops titles,
// icons and selection.
class BenchStillView : public CanvasStillView {
  public:
    std::shared_ptr<const StillImage> storedImage() const override { return m_image; }
    void setImage(std::shared_ptr<const StillImage> image) override { m_image = std::move(image); }
    bool isFailed() const override { return m_failed; }
    void setFailed(bool failed) override { m_failed = failed; }
    void setPlaceholder(std::string) override {}
    void setTitle(std::string) override {}
    void setIconSymbols(std::string, std::optional<std::string>) override {}
    void setSelected(bool) override {}
    double maximumPixelDimension() const override { return m_limit; }
    void setMaximumPixelDimension(double limit) override { m_limit = limit; }
    // Stores the limit just as setMaximumPixelDimension does, without comparing it with the
    // current one or scaling the image.
    void limitPixelDimension(double limit) override { m_limit = limit; }
    int imageMaximumPixelDimension() const override { return 0; }
    // Zero whatever image is held, so a sum of pixel bytes over these stills stays at zero.
    std::size_t pixelBytes() const override { return 0; }

  private:
    std::shared_ptr<const StillImage> m_image;
    bool m_failed = false;
    double m_limit = kDefaultMaximumPixelDimension;
};

// Children in a list, as a widget keeps them, each knowing its place.
class BenchSurface : public CanvasSurface {
  public:
    // The panel is a child from the start, so views can be placed below or above it before
    // anything else is inserted.
    BenchSurface() { m_places.emplace(&m_panel, m_children.insert(m_children.end(), &m_panel)); }
    CanvasSize boundsSize() const override { return {1400, 900}; }
    std::optional<double> windowBackingScale() const override { return 2; }
    std::shared_ptr<CanvasFrameView> makeFrameView(const FrameViewSetup& setup) override {
        return std::make_shared<BenchFrameView>(setup.item.id);
    }
    std::shared_ptr<CanvasStillView> makeStillView(const CanvasNode&) override {
        return std::make_shared<BenchStillView>();
    }
    CanvasSubview& floatingComments() override { return m_panel; }
    std::vector<CanvasSubview*> subviews() const override { return {m_children.begin(), m_children.end()}; }
    // Answered from the map, without walking the list of children.
    bool containsSubview(const CanvasSubview& view) const override { return m_places.contains(&view); }
    void insertSubview(CanvasSubview& view, CanvasSubview& sibling) override {
        // Removing first turns a repeated insert into a move, so a view is never listed twice. It
        // must come before the sibling is looked up: when both are the same view, the lookup then
        // finds nothing and the view goes to the end.
        removeSubview(view);
        auto before = m_places.find(&sibling);
        m_places.emplace(
            &view, m_children.insert(before == m_places.end() ? m_children.end() : before->second, &view));
    }
    void insertSubviewAbove(CanvasSubview& view, CanvasSubview& below) override {
        removeSubview(view);
        auto after = m_places.find(&below);
        // Later in the list means higher, so the view goes just after the one below it: putting c
        // above a in {a, b} gives {a, c, b}. An unknown view below sends it to the end.
        m_places.emplace(
            &view,
            m_children.insert(after == m_places.end() ? m_children.end() : std::next(after->second), &view));
    }
    void removeSubview(CanvasSubview& view) override {
        auto place = m_places.find(&view);
        if (place == m_places.end()) return;
        // The list goes first because its iterator is read from the map entry erased next. Erasing
        // from a std::list leaves the other children's iterators valid, which is what lets the map
        // keep them.
        m_children.erase(place->second);
        m_places.erase(place);
    }
    void setSubviews(const std::vector<CanvasSubview*>& order) override {
        m_children.assign(order.begin(), order.end());
        // Assigning the list makes the stored iterators unusable, so the map is built anew. The
        // order must name each view once, since emplace would record just the first place of a
        // repeated one.
        m_places.clear();
        for (auto child = m_children.begin(); child != m_children.end(); ++child)
            m_places.emplace(*child, child);
    }
    void setNeedsDisplay(const std::optional<CanvasRect>&) override {}
    void setNeedsPlacement() override {}
    void focusCanvas() override {}
    std::optional<CanvasPoint> currentEventLocation() const override { return std::nullopt; }

  private:
    BenchPanel m_panel;
    std::list<CanvasSubview*> m_children;
    std::unordered_map<const CanvasSubview*, std::list<CanvasSubview*>::iterator> m_places;
};

// 2,000 items in a 50 × 40 grid, 300 points apart across and 220 down, of
// kinds taken in turn by column.
struct Canvas {
    static constexpr int kColumns = 50;
    static constexpr int kRows = 40;
    enum class Kinds {
        // Stories, HTML frames and web pages; web pages always run live.
        storiesFramesAndPages,
        // Stories and HTML frames, which run live only when the rules say so.
        storiesAndFrames,
    };

    // The order of these members matters: each is built from those above it, and the core,
    // declared last, is released first, while the model, queue and surface still exist.
    ManualMainQueue queue;
    CanvasModel model{queue};
    BenchSurface surface;
    CanvasViewHooks hooks;
    std::shared_ptr<CanvasViewCore> core = CanvasViewCore::create(model, queue, surface, hooks);

    explicit Canvas(Kinds kinds = Kinds::storiesFramesAndPages);
};

} // namespace morvex::bench
