/*
 * Holds the fixed choice lists for the panel's CSS menus as shared constants. The first text of a
 * pair is the CSS keyword and must be spelled exactly as CSS has it; the second is only for
 * display and can be reworded freely. As inline variables, the lists exist once in the program
 * however many sources include them.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace morvex {

// (CSS value, title) choices of the panel's menus, in menu order. Titles are
// shown as written, also where they repeat the CSS value.
using DesignMenuChoices = std::vector<std::pair<std::string, std::string>>;

// Both "hidden" and "clip" cut off what sticks out, but "clip" also rules out scrolling by script.
// "auto" offers scrolling only where content overflows.
inline const DesignMenuChoices kDesignOverflowOptions = {
    {"visible", "Visible"}, {"hidden", "Hidden"}, {"clip", "Clip"}, {"auto", "Auto"}, {"scroll", "Scroll"}};

// "static" is the CSS default, under which left and top have no effect.
inline const DesignMenuChoices kDesignPositionOptions = {{"static", "Static"},
                                                         {"relative", "Relative"},
                                                         {"absolute", "Absolute"},
                                                         {"fixed", "Fixed"},
                                                         {"sticky", "Sticky"}};

// "none" takes the element out of the layout, while "contents" drops only its own box and keeps
// its children.
inline const DesignMenuChoices kDesignDisplayOptions = {{"block", "Block"},
                                                        {"inline", "Inline"},
                                                        {"inline-block", "inline-block"},
                                                        {"flex", "Flexbox"},
                                                        {"inline-flex", "Inline flexbox"},
                                                        {"grid", "Grid"},
                                                        {"inline-grid", "inline-grid"},
                                                        {"contents", "Contents"},
                                                        {"none", "None"}};

// The reverse values change the visual order only, not the order in the document.
inline const DesignMenuChoices kDesignFlexDirectionOptions = {{"row", "Row"},
                                                              {"column", "Column"},
                                                              {"row-reverse", "row-reverse"},
                                                              {"column-reverse", "column-reverse"}};

// Places items across the flex direction. "start" follows the writing direction, whereas
// "flex-start" follows the flex direction and so swaps sides in reversed layouts.
inline const DesignMenuChoices kDesignAlignItemsOptions = {
    {"normal", "Normal"}, {"stretch", "Stretch"},   {"flex-start", "flex-start"},
    {"center", "Center"}, {"flex-end", "flex-end"}, {"start", "Start"},
    {"end", "End"},       {"baseline", "Baseline"}};

// Places items along the flex direction. The last three values share out free space and have no
// counterpart in the list above.
inline const DesignMenuChoices kDesignJustifyContentOptions = {{"normal", "Normal"},
                                                               {"flex-start", "flex-start"},
                                                               {"center", "Center"},
                                                               {"flex-end", "flex-end"},
                                                               {"start", "Start"},
                                                               {"end", "End"},
                                                               {"space-between", "space-between"},
                                                               {"space-around", "space-around"},
                                                               {"space-evenly", "space-evenly"}};

// A selection of the CSS blend modes, not the full set; "normal" means no blending.
inline const DesignMenuChoices kDesignBlendModeOptions = {
    {"normal", "Normal"}, {"multiply", "Multiply"}, {"screen", "Screen"},         {"overlay", "Overlay"},
    {"darken", "Darken"}, {"lighten", "Lighten"},   {"difference", "Difference"}, {"exclusion", "Exclusion"}};

} // namespace morvex
