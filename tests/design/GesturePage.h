#pragma once

#include "tests/design/EditorPage.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace morvex::test {

struct PagePoint {
    double x = 0;
    double y = 0;
};

// An editor page driven by synthetic pointer input, with the editor's chrome
// (the overlay's shadow root) within reach.
class GesturePageTest : public EditorPageTest {
  protected:
    // The bounding box of the element with this id attribute: {left, top, width, height}.
    nlohmann::json boxOf(const std::string& elementID);
    PagePoint centreOf(const std::string& elementID);
    // The layer id the editor gave the element with this id attribute.
    std::string layerIDOf(const std::string& elementID);
    // The element's inline value of a CSS property.
    std::string inlineStyle(const std::string& elementID, const std::string& property);

    // Presses at `from`, moves in `steps` equal steps to `to` and releases
    // there. `moveInit` goes with every move and the release.
    void drag(PagePoint from, PagePoint to, const nlohmann::json& moveInit = {}, int steps = 4);
    // Moves in steps from `from` to `to` with the button held, no press or release.
    void moveSteps(PagePoint from, PagePoint to, const nlohmann::json& moveInit = {}, int steps = 4);

    // The value of `expression`, where `chrome` is the overlay's shadow root.
    nlohmann::json inChrome(const std::string& expression);
    // Dispatches a pointer event at the first chrome element matching `selector`.
    void pointerOnChrome(const std::string& type, const std::string& selector, PagePoint at,
                         const nlohmann::json& init = {});

    // A double click at a viewport point, dispatched at the element there.
    void doubleClick(PagePoint at);
    // The selected layer ids of a fresh snapshot.
    nlohmann::json selectedIDs();

    static std::vector<std::string> kindsOf(const std::vector<nlohmann::json>& messages);
};

} // namespace morvex::test
