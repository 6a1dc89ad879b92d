/*
 * Builds canvas records with preset defaults and flattens lists of them into strings, so a test
 * can compare a whole order with one vector of titles or texts.
 */
#pragma once

#include "document/CanvasRecords.h"

#include <limits>
#include <string>
#include <vector>

namespace morvex::test {

inline const Uuid kPage2 = *Uuid::parse("22222222-2222-2222-2222-222222222222");
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The title also forms the story's id: "Button" gives "Button--story", so nodes with different
// titles name different stories.
inline CanvasNode story(const std::string& title, double x = 0, double y = 0, double width = 100,
                        double height = 100) {
    return CanvasNode::make(title, x, y, width, height,
                            StoryArtboardContent{"http://sb", title + "--story", {}, {}, {}});
}

// What a list holds, in order, by one field: the shortest way to state an order.
template <typename Record, typename Field>
std::vector<std::string> fieldsOf(const std::vector<Record>& records, Field field) {
    std::vector<std::string> out;
    // `field` is a pointer to member, so one template serves nodes, pages and comments alike.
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

// Each call draws a new random id, so two comments with the same item and text still differ.
inline CanvasComment commentOn(const Uuid& itemID, std::string text = {}) {
    CanvasComment comment;
    comment.id = Uuid::random();
    comment.itemID = itemID;
    comment.text = std::move(text);
    return comment;
}

} // namespace morvex::test
