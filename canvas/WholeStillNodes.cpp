/*
 * Carries render nodes from one frame to the next in two maps. While a frame is drawn, a still's
 * entry goes into this frame's map, through reused when its key matches or keep when it has a new
 * node; frameDrawn then drops what is left of the last frame and swaps the maps. Each entry owns
 * one reference to the node and one to its moved wrapper.
 */
#include "canvas/WholeStillNodes.h"

#include <utility>

namespace morvex {
namespace {

GskRenderNode* movedTo(GskRenderNode* node, const graphene_point_t& offset) {
    GskTransform* move = gsk_transform_translate(nullptr, &offset);
    GskRenderNode* moved = gsk_transform_node_new(node, move);
    // The transform node holds its own reference to the transform.
    gsk_transform_unref(move);
    return moved;
}

} // namespace

WholeStillNodes::~WholeStillNodes() {
    release(m_lastFrame);
    release(m_thisFrame);
}

GskRenderNode* WholeStillNodes::reused(const CanvasThumbnailView* still, const Key& key,
                                       const graphene_point_t& offset) {
    auto found = m_lastFrame.find(still);
    // A revision names one state of one still, so a still made where an old
    // one was never finds the old one's node.
    if (found == m_lastFrame.end() || !(found->second.key == key)) return nullptr;
    Kept& last = found->second;
    // Only the wrapper is made anew when the still has moved; the node inside stays the same.
    if (!graphene_point_equal(&last.offset, &offset)) return keep(still, key, last.node, offset);
    Kept& kept = m_thisFrame[still];
    release(kept);
    // Hands both references over and empties the old entry, so frameDrawn does not release them.
    kept = std::exchange(last, {});
    return kept.moved;
}

GskRenderNode* WholeStillNodes::keep(const CanvasThumbnailView* still, const Key& key, GskRenderNode* node,
                                     const graphene_point_t& offset) {
    Kept& kept = m_thisFrame[still];
    // Taken before the release, which could otherwise free this very node.
    GskRenderNode* held = gsk_render_node_ref(node);
    release(kept);
    kept = {key, held, offset, movedTo(held, offset)};
    return kept.moved;
}

void WholeStillNodes::frameDrawn() {
    release(m_lastFrame);
    m_lastFrame.swap(m_thisFrame);
}

void WholeStillNodes::release(Kept& kept) {
    if (kept.node) gsk_render_node_unref(kept.node);
    if (kept.moved) gsk_render_node_unref(kept.moved);
    kept = {};
}

void WholeStillNodes::release(std::unordered_map<const CanvasThumbnailView*, Kept>& nodes) {
    for (auto& [still, kept] : nodes)
        release(kept);
    nodes.clear();
}

} // namespace morvex
