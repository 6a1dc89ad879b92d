/*
 * Writes linear and radial gradients as CSS, reads them back, and does the arithmetic of a strip
 * on which stops are placed and dragged. parse accepts a narrow grammar around what css writes:
 * split separates the arguments, readLinearAngle judges the first one of a linear gradient, and
 * readStop reads the others. One unreadable part refuses the whole gradient. The strip functions
 * convert between pixels and positions of 0 to 100 and keep no state.
 */
#include "inspector/values/InspectorGradient.h"

#include "inspector/values/InspectorValue.h"

#include <algorithm>
#include <cmath>

namespace morvex {

namespace {

constexpr std::size_t kMaxGradientTextLength = 64 * 1024;

std::string_view trimmedOfBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string gradientLowercased(std::string_view text) {
    std::string lower(text);
    for (char& character : lower)
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    return lower;
}

// Stable, because two stops at the same position form a hard edge whose colours would swap sides
// if their order changed.
std::vector<InspectorGradientStop> sortedStops(std::vector<InspectorGradientStop> stops) {
    std::stable_sort(stops.begin(), stops.end(),
                     [](const auto& left, const auto& right) { return left.position < right.position; });
    return stops;
}

std::optional<InspectorGradientStop> readStop(std::string_view part) {
    auto tokens = InspectorColorValue::tokens(part);
    // A stop is exactly one colour followed by one percentage, such as "#fff 50%"; a colour
    // without a position is refused.
    if (tokens.size() != 1) return std::nullopt;
    auto color = InspectorColorValue::parse(tokens.front());
    if (!color) return std::nullopt;
    std::string_view rest = trimmedOfBlanks(part.substr(part.find(tokens.front()) + tokens.front().size()));
    if (rest.empty() || !rest.ends_with('%')) return std::nullopt;
    rest.remove_suffix(1);
    auto position = InspectorValue::readFiniteNumber(rest);
    if (!position || *position < 0 || *position > 100) return std::nullopt;
    // The Uuid is new on every read, so parsing the same text twice gives stops with different
    // ones.
    return InspectorGradientStop{*color, *position, Uuid::random()};
}

// The angle of a linear gradient's first part; empty when the part is a
// stop, nothing at all (the outer optional) when the text cannot be read.
std::optional<std::optional<double>> readLinearAngle(const std::string& first) {
    // Expects lower-case, trimmed text. The piece between any leading "d" and the next one is
    // tried as a number: "45deg" gives "45". A number without the "deg" ending is refused.
    std::size_t firstPiece = first.find_first_not_of('d');
    if (firstPiece != std::string::npos) {
        // Without a further "d" the length becomes very large, and substr cuts it at the end of
        // the text.
        std::size_t pieceEnd = first.find('d', firstPiece);
        std::string_view piece = std::string_view(first).substr(firstPiece, pieceEnd - firstPiece);
        if (auto angle = InspectorValue::readNumber(piece)) {
            if (!first.ends_with("deg") || !std::isfinite(*angle)) return std::nullopt;
            return std::optional<double>(*angle);
        }
    }
    // Only the four sides are known; corners such as "to top right" are refused.
    if (first.starts_with("to ")) {
        static constexpr std::pair<std::string_view, double> kSides[] = {
            {"to top", 0}, {"to right", 90}, {"to bottom", 180}, {"to left", 270}};
        for (const auto& [side, angle] : kSides)
            if (first == side) return std::optional<double>(angle);
        return std::nullopt;
    }
    // The inner optional is empty: parse keeps its default angle and reads this part as the first
    // stop.
    return std::optional<double>();
}

} // namespace

std::string InspectorGradient::css(std::string_view type, double angle,
                                   const std::vector<InspectorGradientStop>& stops) {
    std::string written;
    // Sorting comes before clamping, so stops at 120 and -5 are written in the order -5, 120 and
    // end up at 0 and 100.
    for (const InspectorGradientStop& stop : sortedStops(stops)) {
        if (!written.empty()) written += ", ";
        written +=
            stop.color.css() + " " + InspectorValue::number(std::clamp(stop.position, 0.0, 100.0)) + "%";
    }
    if (type == "radial") return "radial-gradient(circle at center, " + written + ")";
    return "linear-gradient(" + InspectorValue::number(angle) + "deg, " + written + ")";
}

// Commas inside parentheses do not split: "rgba(0, 0, 0, 1) 0%, #fff 100%" gives two pieces, the
// second with its leading blank. Empty text gives one empty piece.
std::vector<std::string> InspectorGradient::split(std::string_view text) {
    std::vector<std::string> pieces;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '(')
            ++depth;
        else if (text[index] == ')')
            --depth;
        else if (text[index] == ',' && depth == 0) {
            pieces.emplace_back(text.substr(start, index - start));
            start = index + 1;
        }
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

std::optional<InspectorGradient> InspectorGradient::parse(std::string_view text) {
    if (text.size() > kMaxGradientTextLength) return std::nullopt;
    text = InspectorValue::trimmed(text);
    std::size_t open = text.find('(');
    if (!text.ends_with(')') || open == std::string_view::npos) return std::nullopt;
    std::string lower = gradientLowercased(text);
    bool radial = lower.starts_with("radial-gradient(");
    if (!radial && !lower.starts_with("linear-gradient(")) return std::nullopt;
    // Takes what lies between the first "(" and the final ")". Both are known to exist in that
    // order, so the length cannot wrap.
    auto parts = split(text.substr(open + 1, text.size() - open - 2));
    if (parts.size() < 2) return std::nullopt;

    // 180 degrees, towards the bottom, is the CSS direction when a linear gradient names none.
    InspectorGradient gradient{radial ? "radial" : "linear", 180, {}};
    std::size_t firstStop = 0;
    std::string first = gradientLowercased(trimmedOfBlanks(parts.front()));
    if (radial) {
        if (first != "circle at center") return std::nullopt;
        firstStop = 1;
    } else {
        auto angle = readLinearAngle(first);
        if (!angle) return std::nullopt;
        if (*angle) {
            gradient.angle = **angle;
            firstStop = 1;
        }
    }
    for (std::size_t index = firstStop; index < parts.size(); ++index) {
        auto stop = readStop(trimmedOfBlanks(parts[index]));
        if (!stop) return std::nullopt;
        // Positions may repeat but not go back: 0, 50, 50, 100 is read, 60 followed by 40 is
        // refused.
        if (!gradient.stops.empty() && stop->position < gradient.stops.back().position) return std::nullopt;
        gradient.stops.push_back(*stop);
    }
    if (gradient.stops.size() < 2) return std::nullopt;
    return gradient;
}

namespace GradientStripGeometry {

// Keeps the handle's centre one radius inside both ends. On a strip narrower than a handle the
// outer max wins and gives the radius; std::clamp would get its bounds in the wrong order.
double handleCenterX(double position, double width) {
    double radius = kHandleDiameter / 2;
    return std::max(radius, std::min(position / 100 * width, width - radius));
}

// The width counts as at least 1, which avoids dividing by zero before layout. At x 50 of 200 the
// position is 25.
double positionAt(double x, double width) {
    return std::clamp(x / std::max(width, 1.0) * 100, 0.0, 100.0);
}

// `start` is a position and `translationX` is in pixels: from 40, a drag of 30 on a width of 200
// gives 55.
double draggedPosition(double start, double translationX, double width) {
    return std::clamp(start + translationX / std::max(width, 1.0) * 100, 0.0, 100.0);
}

// None when a stop lies closer than kAddDistance; a stop at exactly that distance does not prevent
// adding.
std::optional<double> addedPosition(double x, double width, const std::vector<InspectorGradientStop>& stops) {
    double position = positionAt(x, width);
    for (const InspectorGradientStop& stop : stops)
        if (std::fabs(stop.position - position) < kAddDistance) return std::nullopt;
    return position;
}

} // namespace GradientStripGeometry

} // namespace morvex
