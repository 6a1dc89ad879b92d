#pragma once

#include "inspector/values/InspectorGradient.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// The gradient the fill editor writes next, apart from the one the page shows.
// Every stop edit starts from the shown gradient's stops (so an edit made
// before the page reports the previous one replaces it) and returns the
// background-image text to send, or nothing when there is nothing to send.
struct DesignGradientWorkingCopy {
    std::string type = "linear";
    double angle = 90;
    std::vector<InspectorGradientStop> stops;
    int selected = 0;

    // The gradient a reported background-image shows, read by the kit's
    // reader. The engine reports a centred circle without its default
    // position ("radial-gradient(circle, …)"), which is read as the centred
    // circle this editor writes, so a radial gradient stays editable.
    static std::optional<InspectorGradient> readShown(std::string_view image);

    // Two stops for a fill of `base` (nothing: no single colour): white to
    // black without one, a translucent base fading to its own clear form, an
    // opaque one to its inverse.
    static std::vector<InspectorGradientStop> createdStops(const std::optional<InspectorColorValue>& base);

    // A new linear gradient at 90 degrees over the created stops, first selected.
    std::string create(const std::optional<InspectorColorValue>& base);
    // Takes type, angle and stops of the shown gradient; keeps the selection
    // within its stops.
    void follow(const InspectorGradient& shown);
    // Sorts the stops (stable), keeps the selection on the same stop and
    // writes the gradient.
    std::string commit();

    bool selectionValid(const InspectorGradient& shown) const;

    std::string chooseType(const InspectorGradient& shown, std::string_view newType);
    std::optional<std::string> setAngle(const InspectorGradient& shown, std::string_view text);
    std::string reverse(const InspectorGradient& shown);
    void select(const InspectorGradient& shown, int index);
    // A stop tapped onto the strip, coloured like the first stop.
    std::string addAt(const InspectorGradient& shown, double position);
    std::optional<std::string> move(const InspectorGradient& shown, int index, double position);
    // A copy of the selected stop 10 further along.
    std::optional<std::string> addAfterSelected(const InspectorGradient& shown);
    std::optional<std::string> removeSelected(const InspectorGradient& shown);
    std::optional<std::string> setSelectedPosition(const InspectorGradient& shown, std::string_view text);
    std::optional<std::string> setSelectedColor(const InspectorGradient& shown, std::string_view css);
    // The selected stop's colour, which a switch to a solid fill keeps.
    std::optional<std::string> selectedColor(const InspectorGradient& shown) const;

    // A gradient never drops below two stops.
    static bool canRemoveStop(const InspectorGradient& shown) { return shown.stops.size() > 2; }
};

} // namespace morvex
