#include "document/CanvasModel.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cmath>

namespace morvex {

namespace {

// A pin is kept as a fraction of its item too, so it stays on the same spot
// when the item is resized; tiny items divide by 1 so the fraction stays finite.
double fractionOf(double value, double extent) {
    return value / std::max(extent, 1.0);
}

// A non-finite number or a text that is not UTF-8 would make every later save
// of the document fail, so neither may enter it.
bool isStorable(const CanvasComment::Element& element) {
    auto textOK = [](const std::optional<std::string>& text) { return !text || isValidUtf8(*text); };
    return std::isfinite(element.x) && std::isfinite(element.y) && std::isfinite(element.width) &&
           std::isfinite(element.height) && isValidUtf8(element.tag) && textOK(element.role) &&
           textOK(element.name) && textOK(element.selector);
}

// Pins are placed and moved only on items the user can see.
const CanvasNode* itemOnSelectedPage(const CanvasModel& model, const Uuid& id) {
    const auto& all = model.allItems();
    auto item = std::find_if(all.begin(), all.end(), [&](const CanvasNode& node) {
        return node.id == id && model.resolvedPageID(node) == model.selectedPageID();
    });
    return item == all.end() ? nullptr : &*item;
}

CanvasComment* findComment(std::vector<CanvasComment>& comments, const Uuid& id) {
    auto comment = std::find_if(comments.begin(), comments.end(), [&](const auto& c) { return c.id == id; });
    return comment == comments.end() ? nullptr : &*comment;
}

} // namespace

std::optional<Uuid> CanvasModel::addComment(const Uuid& itemID, CanvasPoint point, std::string text,
                                            std::optional<CanvasComment::Element> element) {
    const auto* item = itemOnSelectedPage(*this, itemID);
    // A non-finite number or a text that is not UTF-8 could never be saved.
    if (!item || !point.isFinite() || !isValidUtf8(text)) return std::nullopt;
    double normalizedX = fractionOf(point.x, item->width);
    double normalizedY = fractionOf(point.y, item->height);
    if (!std::isfinite(normalizedX) || !std::isfinite(normalizedY)) return std::nullopt;

    CanvasComment comment;
    comment.id = Uuid::random();
    comment.itemID = itemID;
    comment.x = point.x;
    comment.y = point.y;
    comment.normalizedX = normalizedX;
    comment.normalizedY = normalizedY;
    comment.text = std::move(text);
    // The element is only a hint for the agent; a broken one is dropped rather
    // than losing the thread.
    if (element && isStorable(*element)) comment.element = std::move(element);
    comment.createdAt = Date::now();
    comment.status = CanvasComment::Status::open;

    m_comments.push_back(std::move(comment));
    noteChange();
    return m_comments.back().id;
}

void CanvasModel::reply(const Uuid& commentID, std::string text, std::string author) {
    auto* comment = findComment(m_comments, commentID);
    if (!comment || !isValidUtf8(text) || !isValidUtf8(author)) return;
    comment->replies.push_back(
        CanvasComment::Reply{Uuid::random(), std::move(text), std::move(author), Date::now()});
    noteChange();
}

void CanvasModel::updateComment(const Uuid& commentID, std::string text) {
    auto* comment = findComment(m_comments, commentID);
    if (!comment || !isValidUtf8(text)) return;
    comment->text = std::move(text);
    noteChange();
}

void CanvasModel::moveComment(const Uuid& commentID, CanvasPoint point) {
    auto* comment = findComment(m_comments, commentID);
    if (!comment || !point.isFinite()) return;
    const auto* item = itemOnSelectedPage(*this, comment->itemID);
    if (!item) return;

    double x = std::min(std::max(point.x, 0.0), item->width);
    double y = std::min(std::max(point.y, 0.0), item->height);
    double normalizedX = fractionOf(x, item->width);
    double normalizedY = fractionOf(y, item->height);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(normalizedX) || !std::isfinite(normalizedY))
        return;
    comment->x = x;
    comment->y = y;
    comment->normalizedX = normalizedX;
    comment->normalizedY = normalizedY;
    noteChange();
}

void CanvasModel::resolve(const Uuid& commentID, bool resolved) {
    auto* comment = findComment(m_comments, commentID);
    if (!comment) return;
    comment->status = resolved ? CanvasComment::Status::resolved : CanvasComment::Status::open;
    noteChange();
}

void CanvasModel::deleteComment(const Uuid& commentID) {
    std::erase_if(m_comments, [&](const CanvasComment& comment) { return comment.id == commentID; });
    // An unknown id still commits: the owners refresh as after any delete.
    noteChange();
}

} // namespace morvex
