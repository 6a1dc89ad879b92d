#pragma once

#include "document/CanvasGeometry.h"

#include <cstdint>
#include <gtk/gtk.h>
#include <unordered_map>

namespace morvex {

class CanvasThumbnailView;

// The nodes stills were drawn with at the last frame, each whole and at the
// origin, handed back while nothing they draw has changed. GTK compares the
// nodes of two frames to find what to draw again, and finds a node it was
// handed before unchanged at no cost, where a node made anew is compared
// node by node, the texts glyph by glyph; the still's own drawing is saved
// besides. Only the stills of the last frame keep theirs. Main thread only.
class WholeStillNodes {
  public:
    // What a still's node depends on, besides the still itself.
    struct Key {
        // CanvasThumbnailView::drawingRevision.
        std::uint64_t revision = 0;
        // Where it is drawn, relative to where its node is placed.
        CanvasRect bounds;
        int scale = 1;
        // Of the host's text settings.
        unsigned fontSerial = 0;
        bool operator==(const Key&) const = default;
    };

    WholeStillNodes() = default;
    ~WholeStillNodes();
    WholeStillNodes(const WholeStillNodes&) = delete;
    WholeStillNodes& operator=(const WholeStillNodes&) = delete;

    // The node `still` was drawn with under `key` at the last frame, moved
    // to `offset`, kept for this frame too; none otherwise. Owned by this
    // until the frame after the next.
    GskRenderNode* reused(const CanvasThumbnailView* still, const Key& key, const graphene_point_t& offset);
    // `still` is drawn with `node` (a reference of its own taken) under
    // `key` this frame, moved to `offset`: answers the moved node, owned as
    // the one `reused` answers.
    GskRenderNode* keep(const CanvasThumbnailView* still, const Key& key, GskRenderNode* node,
                        const graphene_point_t& offset);
    // The frame is drawn: the nodes of stills it did not draw go.
    void frameDrawn();

  private:
    struct Kept {
        Key key;
        GskRenderNode* node = nullptr;
        graphene_point_t offset{};
        GskRenderNode* moved = nullptr;
    };
    static void release(Kept& kept);
    static void release(std::unordered_map<const CanvasThumbnailView*, Kept>& nodes);

    std::unordered_map<const CanvasThumbnailView*, Kept> m_lastFrame;
    std::unordered_map<const CanvasThumbnailView*, Kept> m_thisFrame;
};

} // namespace morvex
