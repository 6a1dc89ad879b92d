#include "canvas/CommentSyncKey.h"

#include <nlohmann/json.hpp>

namespace morvex {

std::string commentSyncKey(const std::vector<CanvasComment>& comments) {
    if (comments.empty()) return {};
    auto parts = nlohmann::json::array();
    for (const auto& comment : comments)
        parts.push_back({comment.id.toString(), comment.status == CanvasComment::Status::open ? "o" : "r",
                         comment.text, comment.x, comment.y});
    // The model keeps only UTF-8 texts; replacing merely keeps a stray byte from throwing.
    return parts.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace morvex
