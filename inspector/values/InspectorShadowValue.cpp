/*
 * Reads one CSS box shadow into offsets, blur, spread, colour and an inset flag, edits single
 * numbers and writes the result back as CSS. parse takes the colour and "inset" out of the text
 * first, so that what is left can be split at blanks and its numbers assigned by position. css
 * writes the lengths in that same order, so its output reads back into the same fields, rounded to
 * two decimals.
 */
#include "inspector/values/InspectorShadowValue.h"

#include "inspector/values/InspectorColorValue.h"
#include "inspector/values/InspectorValue.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace morvex {

namespace {

// `piece` must not be empty: an empty one is found at every position, so the loop would never end.
// The search goes on from the cut, so text that only joins up across it is not removed.
void removeEveryOccurrence(std::string& text, std::string_view piece) {
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at))
        text.erase(at, piece.size());
}

std::string_view shadowTrimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::vector<std::string> shadowPieces(std::string_view text) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char character : text) {
        if (std::isspace(static_cast<unsigned char>(character))) {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            // A moved-from string has no specified content, so it is cleared before the next piece
            // is gathered.
            piece.clear();
        } else {
            piece += character;
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

} // namespace

std::optional<InspectorShadowValue> InspectorShadowValue::parse(std::string_view text) {
    if (text.size() > InspectorValue::kMaxTextLength) return std::nullopt;
    auto tokens = InspectorColorValue::tokens(text);
    if (tokens.size() != 1) return std::nullopt;
    std::string rest(text);
    // The colour goes before the comma test because rgba(0, 0, 0, 0.16) has commas of its own; one
    // that is still there separates a second shadow.
    removeEveryOccurrence(rest, tokens.front());
    rest = std::string(shadowTrimmed(rest));
    if (rest.find(',') != std::string::npos) return std::nullopt;
    removeEveryOccurrence(rest, "inset");

    std::vector<double> numbers;
    for (std::string piece : shadowPieces(rest)) {
        removeEveryOccurrence(piece, "px");
        auto number = InspectorValue::readNumber(piece);
        if (!number) continue;
        // An infinite length would be written back as text that is no length.
        if (!std::isfinite(*number)) return std::nullopt;
        numbers.push_back(*number);
    }
    // "0px 4px" gives x 0 and y 4 with blur and spread 0; a third number is the blur, a fourth the
    // spread.
    if (numbers.size() < 2 || numbers.size() > 4) return std::nullopt;

    InspectorShadowValue shadow;
    shadow.x = numbers[0];
    shadow.y = numbers[1];
    shadow.blur = numbers.size() > 2 ? numbers[2] : 0;
    shadow.spread = numbers.size() > 3 ? numbers[3] : 0;
    shadow.color = tokens.front();
    // This looks in the original text, since `rest` has already lost the word.
    shadow.inset = text.find("inset") != std::string_view::npos;
    return shadow;
}

std::string InspectorShadowValue::css() const {
    std::string written = inset ? "inset " : "";
    for (double length : {x, y, blur, spread})
        written += InspectorValue::number(length) + "px ";
    return written + color;
}

double InspectorShadowValue::component(Component which) const {
    switch (which) {
    case Component::x:
        return x;
    case Component::y:
        return y;
    case Component::blur:
        return blur;
    case Component::spread:
        return spread;
    }
    return 0;
}

std::optional<InspectorShadowValue> InspectorShadowValue::replacing(Component which,
                                                                    std::string_view text) const {
    auto number = InspectorValue::readFiniteNumber(text);
    if (!number) return std::nullopt;
    InspectorShadowValue changed = *this;
    switch (which) {
    case Component::x:
        changed.x = *number;
        break;
    case Component::y:
        changed.y = *number;
        break;
    case Component::blur:
        // Only the blur is held at 0 or more: typing -5 gives blur 0, while offsets and spread
        // keep their sign.
        changed.blur = std::max(*number, 0.0);
        break;
    case Component::spread:
        changed.spread = *number;
        break;
    }
    return changed;
}

} // namespace morvex
