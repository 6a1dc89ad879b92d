/*
 * Keeps an editable gradient beside the one the page shows and turns edits into background-image
 * text. A typical edit copies the shown stops, changes them and ends in commit(), which sorts them
 * and moves the selection along by stop id. Type and angle mostly come from this working copy
 * rather than from the shown gradient, so follow() must have taken them over before a stop is
 * edited. Edits that can fail check their input first and leave the working copy untouched when
 * they return nothing.
 */
#include "inspector/values/DesignGradientWorkingCopy.h"

#include "inspector/values/InspectorValue.h"

#include <algorithm>

namespace morvex {

namespace {

// Gives -1 for an empty list; a selection capped to that is rejected by selectionValid().
int lastStopIndex(const std::vector<InspectorGradientStop>& stops) {
    return static_cast<int>(stops.size()) - 1;
}

} // namespace

// "radial-gradient(circle, red, blue)" is passed on as "radial-gradient(circle at center, red,
// blue)"; other text reaches the parser as reported.
std::optional<InspectorGradient> DesignGradientWorkingCopy::readShown(std::string_view image) {
    static constexpr std::string_view kReportedCircle = "radial-gradient(circle,";
    std::string_view text = InspectorValue::trimmed(image);
    // Text shorter than the prefix cannot match it, and text over the length limit goes to the
    // parser without being copied here.
    if (text.size() < kReportedCircle.size() || text.size() > InspectorValue::kMaxTextLength)
        return InspectorGradient::parse(image);
    std::string head(text.substr(0, kReportedCircle.size()));
    // Only the prefix is lowercased for the comparison, the colours keep their case. The cast to
    // unsigned char is needed because std::tolower is undefined for negative char values.
    for (char& character : head)
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    if (head != kReportedCircle) return InspectorGradient::parse(image);
    return InspectorGradient::parse("radial-gradient(circle at center," +
                                    std::string(text.substr(kReportedCircle.size())));
}

std::vector<InspectorGradientStop>
DesignGradientWorkingCopy::createdStops(const std::optional<InspectorColorValue>& base) {
    InspectorColorValue first{1, 1, 1, 1};
    InspectorColorValue second{0, 0, 0, 1};
    if (base) {
        first = *base;
        // The clear end keeps the base's channels and changes only alpha, so the hue does not
        // shift. An opaque base of 1, 0.5, 0 gets 0, 0.5, 1 as its second colour.
        if (base->alpha < 1)
            second = {base->red, base->green, base->blue, 0};
        else
            second = {1 - base->red, 1 - base->green, 1 - base->blue, 1};
    }
    return {InspectorGradientStop{first, 0, Uuid::random()},
            InspectorGradientStop{second, 100, Uuid::random()}};
}

std::string DesignGradientWorkingCopy::create(const std::optional<InspectorColorValue>& base) {
    stops = createdStops(base);
    selected = 0;
    type = "linear";
    angle = 90;
    // The stops are created in order at 0 and 100, so commit() and its sort are not needed.
    return InspectorGradient::css(type, angle, stops);
}

void DesignGradientWorkingCopy::follow(const InspectorGradient& shown) {
    type = shown.type;
    angle = shown.angle;
    stops = shown.stops;
    selected = std::min(selected, lastStopIndex(shown.stops));
}

std::string DesignGradientWorkingCopy::commit() {
    std::optional<Uuid> selectedID;
    // The id is taken before sorting, because afterwards the index may point at another stop.
    if (selected >= 0 && selected < static_cast<int>(stops.size())) selectedID = stops[selected].id;
    // Stops at the same position make a hard colour edge whose look depends on their order, so the
    // sort must not swap them.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const auto& left, const auto& right) { return left.position < right.position; });
    if (selectedID) {
        // Sorting only reorders the list, so the id taken from it is found again.
        auto found = std::find_if(stops.begin(), stops.end(),
                                  [&](const InspectorGradientStop& stop) { return stop.id == *selectedID; });
        selected = static_cast<int>(found - stops.begin());
    }
    selected = std::min(selected, lastStopIndex(stops));
    return InspectorGradient::css(type, angle, stops);
}

bool DesignGradientWorkingCopy::selectionValid(const InspectorGradient& shown) const {
    return selected >= 0 && selected < static_cast<int>(shown.stops.size());
}

// The angle is taken from the shown gradient here, so only the type differs from what the page
// shows, apart from the stop order.
std::string DesignGradientWorkingCopy::chooseType(const InspectorGradient& shown, std::string_view newType) {
    type = std::string(newType);
    angle = shown.angle;
    stops = shown.stops;
    selected = std::min(selected, lastStopIndex(shown.stops));
    return commit();
}

std::optional<std::string> DesignGradientWorkingCopy::setAngle(const InspectorGradient& shown,
                                                               std::string_view text) {
    auto newAngle = InspectorValue::readFiniteNumber(text);
    if (!newAngle) return std::nullopt;
    angle = *newAngle;
    stops = shown.stops;
    return commit();
}

// Stops at 0, 30 and 100 become 0, 70 and 100. Walking backwards also turns round stops that share
// a position, which the stable sort then preserves. Ids are kept, and the selected index is
// mirrored: with three stops, 0 becomes 2.
std::string DesignGradientWorkingCopy::reverse(const InspectorGradient& shown) {
    stops.clear();
    for (auto stop = shown.stops.rbegin(); stop != shown.stops.rend(); ++stop)
        stops.push_back({stop->color, 100 - stop->position, stop->id});
    selected = lastStopIndex(shown.stops) - selected;
    return commit();
}

// Changes the selection without producing text to send. The index is not checked here; edits of
// the selected stop test it through selectionValid().
void DesignGradientWorkingCopy::select(const InspectorGradient& shown, int index) {
    selected = index;
    stops = shown.stops;
}

std::string DesignGradientWorkingCopy::addAt(const InspectorGradient& shown, double position) {
    stops = shown.stops;
    InspectorColorValue color =
        shown.stops.empty() ? InspectorColorValue{0, 0, 0, 1} : shown.stops.front().color;
    stops.push_back({color, position, Uuid::random()});
    // The new stop is last only until commit() sorts it in: added at 40 between 0 and 100, it
    // moves from index 2 to 1 and stays selected.
    selected = lastStopIndex(stops);
    return commit();
}

std::optional<std::string> DesignGradientWorkingCopy::move(const InspectorGradient& shown, int index,
                                                           double position) {
    if (index < 0 || index >= static_cast<int>(shown.stops.size())) return std::nullopt;
    stops = shown.stops;
    stops[index].position = position;
    // The selection follows the moved stop even past a neighbour: index 0 moved to 60, beyond a
    // stop at 50, ends up selected at index 1.
    selected = index;
    return commit();
}

std::optional<std::string> DesignGradientWorkingCopy::addAfterSelected(const InspectorGradient& shown) {
    if (!selectionValid(shown)) return std::nullopt;
    const InspectorGradientStop& current = shown.stops[selected];
    stops = shown.stops;
    // Capped at the end of the strip: a copy of a stop at 95 lands on 100. Being appended, it
    // sorts behind any stop already at that position.
    stops.push_back({current.color, std::min(current.position + 10, 100.0), Uuid::random()});
    selected = lastStopIndex(stops);
    return commit();
}

std::optional<std::string> DesignGradientWorkingCopy::removeSelected(const InspectorGradient& shown) {
    if (!selectionValid(shown) || !canRemoveStop(shown)) return std::nullopt;
    stops = shown.stops;
    stops.erase(stops.begin() + selected);
    // The stop before the removed one becomes selected; after removing the first, the new first
    // is.
    selected = std::max(selected - 1, 0);
    return commit();
}

std::optional<std::string> DesignGradientWorkingCopy::setSelectedPosition(const InspectorGradient& shown,
                                                                          std::string_view text) {
    auto position = InspectorValue::readFiniteNumber(text);
    if (!position || !selectionValid(shown)) return std::nullopt;
    stops = shown.stops;
    // An entry of 140 is stored as 100 and one of -5 as 0.
    stops[selected].position = std::clamp(*position, 0.0, 100.0);
    return commit();
}

std::optional<std::string> DesignGradientWorkingCopy::setSelectedColor(const InspectorGradient& shown,
                                                                       std::string_view css) {
    auto color = InspectorColorValue::parseUniform(css);
    if (!color || !selectionValid(shown)) return std::nullopt;
    stops = shown.stops;
    stops[selected].color = *color;
    return commit();
}

std::optional<std::string> DesignGradientWorkingCopy::selectedColor(const InspectorGradient& shown) const {
    if (!selectionValid(shown)) return std::nullopt;
    return shown.stops[selected].color.css();
}

} // namespace morvex
