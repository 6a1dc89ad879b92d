/*
 * Builds JavaScript from test arguments, runs it in the page through evaluate and turns the
 * results back into plain values. Points are in viewport pixels, the space that
 * getBoundingClientRect and clientX share, so a measured centre can be pressed directly. Gestures
 * on the page go through the inherited pointer, while presses on the editor's own handles go
 * through inChrome, because a document selector does not reach into a shadow root. The selection
 * is read by asking the editor for a new snapshot.
 */
#include "tests/design/GesturePage.h"

namespace morvex::test {

namespace {

std::string quoted(const std::string& text) {
    // Dumping as JSON adds the quotes and escapes, so a selector that itself holds double quotes
    // stays one JavaScript string.
    return nlohmann::json(text).dump();
}

} // namespace

nlohmann::json GesturePageTest::boxOf(const std::string& elementID) {
    return evaluate(
        "(() => { const r = document.getElementById(" + quoted(elementID) +
        ").getBoundingClientRect(); return {left: r.left, top: r.top, width: r.width, height: r.height}; "
        "})()");
}

PagePoint GesturePageTest::centreOf(const std::string& elementID) {
    auto box = boxOf(elementID);
    // A script that yields no object gives the point (0, 0).
    if (!box.is_object()) return {};
    return {box["left"].get<double>() + box["width"].get<double>() / 2,
            box["top"].get<double>() + box["height"].get<double>() / 2};
}

std::string GesturePageTest::layerIDOf(const std::string& elementID) {
    auto id = evaluate("document.getElementById(" + quoted(elementID) + ").getAttribute('data-morvex-node')");
    return id.is_string() ? id.get<std::string>() : std::string();
}

std::string GesturePageTest::inlineStyle(const std::string& elementID, const std::string& property) {
    auto value = evaluate("document.getElementById(" + quoted(elementID) + ").style.getPropertyValue(" +
                          quoted(property) + ")");
    return value.is_string() ? value.get<std::string>() : std::string();
}

void GesturePageTest::moveSteps(PagePoint from, PagePoint to, const nlohmann::json& moveInit, int steps) {
    for (int step = 1; step <= steps; ++step) {
        // Steps count from 1, so `from` itself gets no move, and the last step has t = 1 and lands
        // on `to`. From x 100 to 140 in 4 steps the moves are at 110, 120, 130 and 140.
        double t = static_cast<double>(step) / steps;
        pointer("pointermove", from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, moveInit);
    }
}

void GesturePageTest::drag(PagePoint from, PagePoint to, const nlohmann::json& moveInit, int steps) {
    // The press goes out without moveInit. A test whose modifier must be down at the press calls
    // pointer and moveSteps itself.
    pointer("pointerdown", from.x, from.y);
    moveSteps(from, to, moveInit, steps);
    pointer("pointerup", to.x, to.y, moveInit);
    settle();
}

nlohmann::json GesturePageTest::inChrome(const std::string& expression) {
    return evaluate(
        "(() => { const chrome = document.querySelector('[data-morvex-overlay=\"design-editor\"]')"
        ".shadowRoot; return (" +
        expression + "); })()");
}

void GesturePageTest::pointerOnChrome(const std::string& type, const std::string& selector, PagePoint at,
                                      const nlohmann::json& init) {
    nlohmann::json fields = {{"bubbles", true}, {"cancelable", true},     {"composed", true},
                             {"pointerId", 1},  {"pointerType", "mouse"}, {"isPrimary", true},
                             {"button", 0},     {"buttons", 1},           {"clientX", at.x},
                             {"clientY", at.y}};
    // A defaulted init is JSON null, which update would reject with an exception. An object's
    // entries replace the defaults above.
    if (init.is_object()) fields.update(init);
    auto dispatched = inChrome("(() => { const part = chrome.querySelector(" + quoted(selector) +
                               "); if (!part) return false; part.dispatchEvent(new PointerEvent(" +
                               quoted(type) + ", " + fields.dump() + ")); return true; })()");
    if (dispatched != true) ADD_FAILURE() << "no chrome part " << selector;
}

void GesturePageTest::doubleClick(PagePoint at) {
    nlohmann::json fields = {{"bubbles", true}, {"cancelable", true}, {"composed", true},
                             {"detail", 2},     {"clientX", at.x},    {"clientY", at.y}};
    // elementFromPoint gives null outside the viewport, so the root element takes the event there.
    evaluate("(() => { const fields = " + fields.dump() +
             "; (document.elementFromPoint(fields.clientX, fields.clientY) || document.documentElement)"
             ".dispatchEvent(new MouseEvent('dblclick', fields)); return true; })()");
}

nlohmann::json GesturePageTest::selectedIDs() {
    settle();
    // Earlier snapshots may still be queued. Dropping them first keeps the wait below from
    // returning one that predates the refresh.
    takeMessages();
    command("refresh");
    auto snapshot = waitForSnapshot();
    return snapshot ? (*snapshot)["snapshot"]["selectedIDs"] : nlohmann::json();
}

std::vector<std::string> GesturePageTest::kindsOf(const std::vector<nlohmann::json>& messages) {
    std::vector<std::string> kinds;
    for (const auto& message : messages)
        kinds.push_back(isSnapshot(message) ? "snapshot" : message.value("kind", ""));
    return kinds;
}

} // namespace morvex::test
