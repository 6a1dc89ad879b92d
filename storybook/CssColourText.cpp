/*
 * Decides whether a text has the form of a CSS colour: a hex colour, a call of a listed colour
 * function, or a listed name. The entry point bounds the length and lowers a copy, and the helpers
 * see only that copy, so they and both tables deal in lower case alone. The first form that
 * matches settles the answer, and a text that matches none is refused. The whole text has to be
 * the colour: nothing is trimmed, and no colour is looked for inside a longer value.
 */
#include "storybook/CssColourText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace morvex {

namespace {

// The 148 named colours of CSS in alphabetical order, then the keywords transparent and
// currentcolor. Entries must be in lower case, since they are compared with lowered text. The
// lookup walks the list from the front, so it does not depend on the order. The size has to follow
// the list: too small a number does not compile, and too large a one leaves empty names at the
// end.
constexpr std::array<std::string_view, 150> kCssColourNames = {"aliceblue",
                                                               "antiquewhite",
                                                               "aqua",
                                                               "aquamarine",
                                                               "azure",
                                                               "beige",
                                                               "bisque",
                                                               "black",
                                                               "blanchedalmond",
                                                               "blue",
                                                               "blueviolet",
                                                               "brown",
                                                               "burlywood",
                                                               "cadetblue",
                                                               "chartreuse",
                                                               "chocolate",
                                                               "coral",
                                                               "cornflowerblue",
                                                               "cornsilk",
                                                               "crimson",
                                                               "cyan",
                                                               "darkblue",
                                                               "darkcyan",
                                                               "darkgoldenrod",
                                                               "darkgray",
                                                               "darkgreen",
                                                               "darkgrey",
                                                               "darkkhaki",
                                                               "darkmagenta",
                                                               "darkolivegreen",
                                                               "darkorange",
                                                               "darkorchid",
                                                               "darkred",
                                                               "darksalmon",
                                                               "darkseagreen",
                                                               "darkslateblue",
                                                               "darkslategray",
                                                               "darkslategrey",
                                                               "darkturquoise",
                                                               "darkviolet",
                                                               "deeppink",
                                                               "deepskyblue",
                                                               "dimgray",
                                                               "dimgrey",
                                                               "dodgerblue",
                                                               "firebrick",
                                                               "floralwhite",
                                                               "forestgreen",
                                                               "fuchsia",
                                                               "gainsboro",
                                                               "ghostwhite",
                                                               "gold",
                                                               "goldenrod",
                                                               "gray",
                                                               "green",
                                                               "greenyellow",
                                                               "grey",
                                                               "honeydew",
                                                               "hotpink",
                                                               "indianred",
                                                               "indigo",
                                                               "ivory",
                                                               "khaki",
                                                               "lavender",
                                                               "lavenderblush",
                                                               "lawngreen",
                                                               "lemonchiffon",
                                                               "lightblue",
                                                               "lightcoral",
                                                               "lightcyan",
                                                               "lightgoldenrodyellow",
                                                               "lightgray",
                                                               "lightgreen",
                                                               "lightgrey",
                                                               "lightpink",
                                                               "lightsalmon",
                                                               "lightseagreen",
                                                               "lightskyblue",
                                                               "lightslategray",
                                                               "lightslategrey",
                                                               "lightsteelblue",
                                                               "lightyellow",
                                                               "lime",
                                                               "limegreen",
                                                               "linen",
                                                               "magenta",
                                                               "maroon",
                                                               "mediumaquamarine",
                                                               "mediumblue",
                                                               "mediumorchid",
                                                               "mediumpurple",
                                                               "mediumseagreen",
                                                               "mediumslateblue",
                                                               "mediumspringgreen",
                                                               "mediumturquoise",
                                                               "mediumvioletred",
                                                               "midnightblue",
                                                               "mintcream",
                                                               "mistyrose",
                                                               "moccasin",
                                                               "navajowhite",
                                                               "navy",
                                                               "oldlace",
                                                               "olive",
                                                               "olivedrab",
                                                               "orange",
                                                               "orangered",
                                                               "orchid",
                                                               "palegoldenrod",
                                                               "palegreen",
                                                               "paleturquoise",
                                                               "palevioletred",
                                                               "papayawhip",
                                                               "peachpuff",
                                                               "peru",
                                                               "pink",
                                                               "plum",
                                                               "powderblue",
                                                               "purple",
                                                               "rebeccapurple",
                                                               "red",
                                                               "rosybrown",
                                                               "royalblue",
                                                               "saddlebrown",
                                                               "salmon",
                                                               "sandybrown",
                                                               "seagreen",
                                                               "seashell",
                                                               "sienna",
                                                               "silver",
                                                               "skyblue",
                                                               "slateblue",
                                                               "slategray",
                                                               "slategrey",
                                                               "snow",
                                                               "springgreen",
                                                               "steelblue",
                                                               "tan",
                                                               "teal",
                                                               "thistle",
                                                               "tomato",
                                                               "turquoise",
                                                               "violet",
                                                               "wheat",
                                                               "white",
                                                               "whitesmoke",
                                                               "yellow",
                                                               "yellowgreen",
                                                               "transparent",
                                                               "currentcolor"};

// The text before the parenthesis must equal one of these in full, so "rgb" does not cover "rgba"
// and a further function needs its own entry, in lower case. Calls such as var() or url() are
// refused because they are not listed.
constexpr std::array<std::string_view, 11> kCssColourFunctions = {
    "rgb", "rgba", "hsl", "hsla", "hwb", "lab", "lch", "oklab", "oklch", "color", "color-mix"};

// Judges what follows the "#" by number and kind: "#fff" and "#11223344" pass, "#12345" fails for
// its five digits, and "#ggg" has a fitting length but the wrong letters.
bool isHexColour(std::string_view text) {
    if (!text.starts_with('#')) return false;
    auto digits = text.substr(1);
    // Three or four digits are the short forms with one digit a channel, six or eight the long
    // forms with two; four and eight include alpha. A lone "#" ends here too, which matters
    // because all_of() is true for an empty range.
    if (digits.size() != 3 && digits.size() != 4 && digits.size() != 6 && digits.size() != 8) return false;
    // The cast is needed: a plain char can be negative for bytes above 127, and isxdigit() is
    // undefined for such values.
    return std::ranges::all_of(digits, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Checks the name, the closing parenthesis and the characters between. It is a test of form: the
// number of arguments and their ranges play no part, so "rgb(300)" is accepted just as "rgb(1, 2,
// 3)" is.
bool isColourFunction(std::string_view text) {
    // The first parenthesis ends the name. A second one falls among the arguments and is refused
    // there, as in "rgb(calc(1), 2, 3)".
    auto open = text.find('(');
    // The closing parenthesis must be the very last character, so "rgb(1, 2, 3) x" fails. Passing
    // this test also means that at least two characters stand from `open` on, which the
    // subtraction further down relies on to stay at zero or above.
    if (open == std::string_view::npos || !text.ends_with(')')) return false;
    // The name must touch the parenthesis: in "rgb (1, 2, 3)" it would be "rgb" with a blank,
    // which is not in the table.
    if (std::ranges::find(kCssColourFunctions, text.substr(0, open)) == kCssColourFunctions.end())
        return false;
    // Leaves out both parentheses. For "rgb(1, 2, 3)" the size is 12 and `open` is 3, so this
    // takes 12 - 3 - 2 = 7 characters from position 4, "1, 2, 3". For "rgb()" it takes none.
    auto arguments = text.substr(open + 1, text.size() - open - 2);
    bool hasDigit = false;
    for (char c : arguments) {
        // Cast once for both character tests below, which are undefined for negative values.
        auto u = static_cast<unsigned char>(c);
        // Once set, the flag stays set: "50%" sets it at the "5", and the characters after it
        // cannot clear it.
        hasDigit = hasDigit || std::isdigit(u);
        // Letters cover units (deg, turn), "none", "from" and colour-space names;
        // no nesting, quotes, url() or other CSS can hide in here.
        if (!std::isalnum(u) && std::string_view(" ,./%+-#").find(c) == std::string_view::npos) return false;
    }
    // Permitted characters alone are not enough: "rgb()" and "rgb(none, none, none)" hold no digit
    // and are refused. The digit may stand anywhere, so "color-mix(in srgb, red 50%, blue)" is
    // accepted for its 50.
    return hasDigit;
}

} // namespace

// As an example, "RGBA(0, 0, 0, 0.5)" is lowered, fails the hex test for want of a "#", then
// passes as a function: "rgba" is listed, and "0, 0, 0, 0.5" has digits and only permitted
// characters. The text " red" fails all three tests because of its leading blank.
bool isCssColourText(std::string_view text) {
    // The limit counts bytes, and a text of exactly 128 still goes on. Testing it first spares an
    // overlong text the copy and the scans.
    if (text.empty() || text.size() > 128) return false;
    // The lowering needs a copy, as a string_view cannot be written through. The helpers only look
    // into this copy, so it has to live until the last test is done.
    std::string lower(text);
    // Makes the answer independent of case, as CSS colours are: "CurrentColor" finds
    // "currentcolor", and "#FFF" is treated like "#fff". The cast serves tolower(), which has the
    // same limits on its argument as the other character functions.
    std::ranges::transform(lower, lower.begin(),
                           [](char c) { return std::tolower(static_cast<unsigned char>(c)); });
    if (isHexColour(lower) || isColourFunction(lower)) return true;
    // Compares whole names, so neither "dark" nor "reddish" matches, though "darkred" and "red"
    // are listed.
    return std::ranges::find(kCssColourNames, std::string_view(lower)) != kCssColourNames.end();
}

} // namespace morvex
