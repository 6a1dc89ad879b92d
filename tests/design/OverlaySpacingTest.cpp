/*
 * Exercises the overlay's handles for padding and gap: dragging them, pressing them without a
 * drag, typing a value after a double-click, and when gap handles are shown at all. Each test
 * opens a page, selects the layer so that its handles appear, acts on a handle inside the chrome
 * and then reads the inline style of the element. The history messages are the second thing
 * measured, so they are emptied after the selection and before the gesture. Every case reloads the
 * page, which keeps one case's padding out of the next.
 */
#include "tests/design/GesturePage.h"

#include <gtest/gtest.h>

namespace morvex::test {
namespace {

// All four sides start at the same 10px, so a side that a gesture changed by mistake stands out at
// once.
const char* const kPaddedBox = R"(<!DOCTYPE html><html><body style="margin:0">
<div data-morvex-design-root style="position:relative;width:800px;height:600px">
  <div id="box" style="position:absolute;left:100px;top:100px;width:200px;height:120px;padding:10px;background:#eee">
    <p style="margin:0">Inside</p>
  </div>
</div></body></html>)";

using OverlaySpacingTest = GesturePageTest;

TEST_F(OverlaySpacingTest, DraggingAPaddingHandleLinksSidesWithAltAndRoundsWithShift) {
    struct Case {
        const char* name;
        double travel; // along x, rightwards
        nlohmann::json modifiers;
        const char* top;
        const char* right;
        const char* bottom;
        const char* left;
    };
    // The left handle starts at 10px. A travel of 15 gives 25, and with Alt the opposite side
    // follows. With Shift as well, 10 + 17 = 27 is rounded to 30 and all four sides take it. A
    // travel of -30 would give -20, which stops at 0px because padding cannot be negative.
    const Case cases[] = {
        {"one side", 15, nlohmann::json::object(), "10px", "10px", "10px", "25px"},
        {"alt", 15, {{"altKey", true}}, "10px", "25px", "10px", "25px"},
        {"alt and shift", 17, {{"altKey", true}, {"shiftKey", true}}, "30px", "30px", "30px", "30px"},
        {"past zero", -30, nlohmann::json::object(), "10px", "10px", "10px", "0px"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorInstall install;
        install.managedHistory = true;
        ASSERT_TRUE(open(kPaddedBox, install));
        command("select", {{"id", layerIDOf("box")}});
        EXPECT_EQ(inChrome("chrome.querySelector('.spacing[data-key=\"padding-left\"]').title"),
                  "padding-left · Drag or double-click to enter · Alt links sides")
            << "the tooltip names the key the drag reads";
        // The handle's centre is measured in the chrome, so the drag starts on it wherever the
        // overlay has placed it, and the travel alone decides the result.
        auto centre =
            inChrome("(() => { const r = chrome.querySelector('.spacing[data-key=\"padding-left\"]')"
                     ".getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()");
        ASSERT_TRUE(centre.is_array());
        PagePoint from{centre[0].get<double>(), centre[1].get<double>()};
        takeMessages();
        pointerOnChrome("pointerdown", ".spacing[data-key=\"padding-left\"]", from);
        moveSteps(from, {from.x + c.travel, from.y}, c.modifiers, 3);
        // Checked before the release, when the drag state still exists. Just the handle being
        // pulled is marked active, even in the Alt cases where other sides change with it.
        EXPECT_EQ(inChrome("chrome.querySelectorAll('.layout.spacing-drag .spacing.active').length"), 1);
        pointer("pointerup", from.x + c.travel, from.y, c.modifiers);
        settle();
        EXPECT_EQ(inlineStyle("box", "padding-top"), c.top);
        EXPECT_EQ(inlineStyle("box", "padding-right"), c.right);
        EXPECT_EQ(inlineStyle("box", "padding-bottom"), c.bottom);
        EXPECT_EQ(inlineStyle("box", "padding-left"), c.left);
        std::string step;
        // The name stays empty when no transaction arrives, so the comparison below also fails if
        // the drag was not recorded.
        for (const auto& message : takeMessages())
            if (message.value("kind", "") == "historyTransaction") step = message["transaction"]["name"];
        EXPECT_EQ(step, "Adjust spacing");
    }
}

TEST_F(OverlaySpacingTest, APressOnAHandleWithoutMovingRecordsNothing) {
    EditorInstall install;
    install.managedHistory = true;
    ASSERT_TRUE(open(kPaddedBox, install));
    command("select", {{"id", layerIDOf("box")}});
    auto centre =
        inChrome("(() => { const r = chrome.querySelector('.spacing[data-key=\"padding-top\"]')"
                 ".getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()");
    ASSERT_TRUE(centre.is_array());
    takeMessages();
    PagePoint at{centre[0].get<double>(), centre[1].get<double>()};
    pointerOnChrome("pointerdown", ".spacing[data-key=\"padding-top\"]", at);
    // The release is one pixel off both ways and no move comes before it. Such a slip must still
    // count as a press, leaving both the history and the padding alone.
    pointer("pointerup", at.x + 1, at.y + 1);
    settle();
    for (const auto& message : takeMessages())
        EXPECT_NE(message.value("kind", ""), "historyTransaction");
    EXPECT_EQ(inlineStyle("box", "padding-top"), "10px");
    EXPECT_EQ(inlineStyle("box", "padding-bottom"), "10px");
}

TEST_F(OverlaySpacingTest, ADoubleClickOnAHandleTakesATypedValue) {
    struct Case {
        const char* typed;
        const char* key;
        const char* left;
        bool recorded;
    };
    // A negative number is accepted and held at zero, which is a real change from 10px and so
    // makes a step. Text that is not a number leaves the padding as it was, and Escape throws away
    // even a valid 18; neither may leave a step behind.
    const Case cases[] = {
        {"18", "Enter", "18px", true},
        {"-5", "Enter", "0px", true},
        {"abc", "Enter", "10px", false},
        {"18", "Escape", "10px", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " " + c.key);
        EditorInstall install;
        install.managedHistory = true;
        ASSERT_TRUE(open(kPaddedBox, install));
        command("select", {{"id", layerIDOf("box")}});
        takeMessages();
        // The script answers null when no field has opened, which the array check below turns into
        // a failure. The field starts with the present value without its unit, and it has the
        // focus, so typing can begin at once.
        auto field = inChrome(R"((() => {
            const handle = chrome.querySelector('.spacing[data-key="padding-left"]');
            handle.dispatchEvent(new MouseEvent('dblclick', {bubbles: true, cancelable: true, composed: true, detail: 2}));
            const field = chrome.querySelector('input[aria-label="padding-left value"]');
            return field ? [field.value, chrome.activeElement === field] : null; })())");
        ASSERT_TRUE(field.is_array());
        EXPECT_EQ(field[0], "10");
        EXPECT_EQ(field[1], true);
        // Dumping the C++ strings as JSON gives quoted and escaped text that is also a valid
        // JavaScript literal, so the typed value can be put straight into the script.
        inChrome(std::string("(() => { const field = chrome.querySelector('input'); field.value = ") +
                 nlohmann::json(c.typed).dump() +
                 "; field.dispatchEvent(new KeyboardEvent('keydown', {key: " + nlohmann::json(c.key).dump() +
                 ", bubbles: true, cancelable: true, composed: true})); return true; })()");
        settle();
        EXPECT_EQ(inlineStyle("box", "padding-left"), c.left);
        EXPECT_EQ(inChrome("chrome.querySelectorAll('input').length"), 0);
        int steps = 0;
        // Steps are counted rather than merely looked for, since one typed value must be undone as
        // one step.
        for (const auto& message : takeMessages())
            if (message.value("kind", "") == "historyTransaction") ++steps;
        EXPECT_EQ(steps, c.recorded ? 1 : 0);
    }
}

TEST_F(OverlaySpacingTest, GapHandlesAreOfferedOnlyWhereTheGapDecidesTheSpacing) {
    struct Case {
        const char* justify;
        int gapHandles;
    };
    // Three children have two gaps between them, hence two handles. With space-between the items
    // take 150 of the 400 pixels and the remaining 250 is split into two spaces of 125, so
    // changing the 12px gap slightly would move nothing.
    const Case cases[] = {{"flex-start", 2}, {"center", 2}, {"space-between", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.justify);
        const std::string html = std::string(R"(<!DOCTYPE html><html><body style="margin:0">
<div data-morvex-design-root style="position:relative;width:800px;height:600px">
  <div id="row" style="display:flex;gap:12px;width:400px;height:60px;justify-content:)") +
                                 c.justify + R"(">
    <div style="width:50px;height:40px"></div><div style="width:50px;height:40px"></div>
    <div style="width:50px;height:40px"></div>
  </div>
</div></body></html>)";
        ASSERT_TRUE(open(html));
        command("select", {{"id", layerIDOf("row")}});
        EXPECT_EQ(inChrome("chrome.querySelectorAll('.spacing[data-key=\"column-gap\"]').length"),
                  c.gapHandles);
        // The padding handles do not depend on the justification: all four are there in each case,
        // although the row declares no padding.
        EXPECT_EQ(inChrome("chrome.querySelectorAll('.spacing[data-key^=\"padding-\"]').length"), 4);
        if (c.gapHandles) {
            EXPECT_EQ(inChrome("chrome.querySelector('.spacing[data-key=\"column-gap\"]').getAttribute('aria-"
                               "valuenow')"),
                      "12");
        }
    }
}

} // namespace
} // namespace morvex::test
