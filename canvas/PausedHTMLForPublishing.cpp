/*
 * Matches each item of the model with its current thumbnail key and gathers the markup the cache
 * yields for that pair.
 */
#include "canvas/PausedHTMLForPublishing.h"

#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"

namespace morvex {

std::map<Uuid, std::string> pausedHTMLForPublishing(CanvasViewCore& canvas) {
    std::map<Uuid, std::string> published;
    const auto& keys = canvas.thumbnailKeys();
    for (const auto& item : canvas.model().allItems()) {
        auto key = keys.find(item.id);
        // An item without a recorded key is still looked up, with an empty key.
        std::string currentKey = key == keys.end() ? std::string() : key->second;
        if (auto html = canvas.componentHTMLCache().html(item.id, currentKey))
            published[item.id] = std::move(*html);
    }
    return published;
}

} // namespace morvex
