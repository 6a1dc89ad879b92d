#pragma once

#include "document/CanvasRecords.h"

#include <string>
#include <vector>

namespace morvex::test {

// What a list holds, in order, by one field: the shortest way to state an order.
template <typename Record, typename Field>
std::vector<std::string> fieldsOf(const std::vector<Record>& records, Field field) {
    std::vector<std::string> out;
    for (const auto& record : records)
        out.push_back(record.*field);
    return out;
}

inline std::vector<std::string> titles(const std::vector<CanvasNode>& nodes) {
    return fieldsOf(nodes, &CanvasNode::title);
}
inline std::vector<std::string> pageTitles(const std::vector<CanvasPage>& pages) {
    return fieldsOf(pages, &CanvasPage::title);
}
inline std::vector<std::string> commentTexts(const std::vector<CanvasComment>& comments) {
    return fieldsOf(comments, &CanvasComment::text);
}

inline CanvasComment commentOn(const Uuid& itemID, std::string text = {}) {
    CanvasComment comment;
    comment.id = Uuid::random();
    comment.itemID = itemID;
    comment.text = std::move(text);
    return comment;
}

} // namespace morvex::test
