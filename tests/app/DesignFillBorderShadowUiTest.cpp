/*
 * Edits the fill, border, shadow and raw style controls of one painted section element and follows
 * each change to the real page and back. Most changes run through the fixture's expectOneStep,
 * which compares the command sent, the text found in the element's inline style and the number of
 * history steps. The edits within a test build on each other, so later expected values contain the
 * results of earlier ones. Where a control's next value depends on the page's report, the test
 * waits for that report before going on.
 */
#include "inspector/GradientStopStrip.h"
#include "inspector/InspectorColorPopover.h"
#include "inspector/InspectorColorRow.h"
#include "inspector/InspectorIconButton.h"
#include "inspector/InspectorMenu.h"
#include "inspector/design/DesignAdvancedSection.h"
#include "inspector/design/DesignBorderSection.h"
#include "inspector/design/DesignBoxSpacingEditor.h"
#include "inspector/design/DesignFillSection.h"
#include "inspector/design/DesignShadowSection.h"
#include "tests/app/DesignPanelPageFixture.h"
#include "tests/support/ui/MainLoopWait.h"

#include <gtest/gtest.h>

namespace morvex::test {
namespace {

// The tests' starting values come from here: rgb(51, 102, 153) is shown as 336699, rgb(212, 212,
// 212) as D4D4D4, and the shadow's third length gives the blur of 16.
constexpr const char* kPaintedFramePage = R"html(<main style="position:relative;width:300px;height:200px">
<section style="width:120px;height:80px;background-color:rgb(51, 102, 153);border:1px solid rgb(212, 212, 212);
box-shadow:0px 4px 16px 0px rgba(0, 0, 0, 0.16)"></section></main>)html";

class DesignFillBorderShadowUiTest : public DesignPanelPageFixture {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DesignPanelPageFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(openFrame(kPaintedFramePage));
    }

    // Activating the swatch may not create the picker at once, so callers must see true before
    // they dereference picker().
    static bool openPicker(InspectorColorRow& row) {
        row.swatch().activate();
        return runMainLoopUntil([&] { return row.picker() != nullptr; });
    }

    // The refresh callback holds a raw pointer, which stays valid when the unique_ptr is moved out
    // because the section itself does not move. The caller must keep the returned owner alive
    // while reports can still trigger a refresh.
    template <typename Section> std::unique_ptr<Section> showSection() {
        auto section = std::make_unique<Section>(context);
        Section* shown = section.get();
        show("section", *section, [shown] { shown->refresh(); });
        return section;
    }
};

TEST_F(DesignFillBorderShadowUiTest, TheFillBecomesAGradientEditedStopByStopOneStepEach) {
    auto fill = showSection<DesignFillSection>();
    ASSERT_TRUE(fill->colorRow().get_visible());
    EXPECT_FALSE(fill->gradientForm().get_visible());
    EXPECT_EQ(fill->colorRow().hexField().value(), "336699");

    // The sent and written forms differ on purpose: the section sends rgba with alpha 1, while the
    // browser serialises an opaque colour as rgb without the alpha.
    expectOneStep({{"background-color", "rgba(255, 0, 0, 1)"}}, {"background-color: rgb(255, 0, 0)"},
                  [&] { type(fill->colorRow().hexField(), "#FF0000"); });
    EXPECT_TRUE(runMainLoopUntil([&] { return fill->colorRow().hexField().value() == "FF0000"; }));
    // Only the alpha changes here. The expected command keeps the red typed before, so the picker
    // has to start from the colour the row now shows.
    expectOneStep({{"background-color", "rgba(255, 0, 0, 0.5)"}}, {"background-color: rgba(255, 0, 0, 0.5)"},
                  [&] {
                      ASSERT_TRUE(openPicker(fill->colorRow()));
                      fill->colorRow().picker()->alphaSlider().set_value(0.5);
                  });

    // A translucent fill fades out to its own clear form.
    expectOneStep(
        {{"background-image", "linear-gradient(90deg, rgba(255, 0, 0, 0.5) 0%, rgba(255, 0, 0, 0) 100%)"}},
        {"background-image: linear-gradient(90deg, rgba(255, 0, 0, 0.5) 0%, rgba(255, 0, 0, 0) 100%)"},
        [&] { fill->solidPaintMenu().choose("gradient"); });
    ASSERT_TRUE(runMainLoopUntil([&] { return fill->gradientForm().get_visible(); }));
    EXPECT_FALSE(fill->removeStopButton().isEnabled()) << "two stops are the fewest";
    EXPECT_EQ(fill->positionField().value(), "0");

    // The added stop lands at 10% with the first stop's colour and alpha, between the stops at 0%
    // and 100%. The written text is matched by that stop alone, since nothing else in the style
    // contains it.
    expectOneStep(
        {{"background-image", "linear-gradient(90deg, rgba(255, 0, 0, 0.5) 0%, rgba(255, 0, 0, 0.5) 10%, "
                              "rgba(255, 0, 0, 0) 100%)"}},
        {"rgba(255, 0, 0, 0.5) 10%"}, [&] { fill->addStopButton().activate(); });
    ASSERT_TRUE(runMainLoopUntil([&] { return fill->stopStrip().displayedStops().size() == 3; }));
    EXPECT_EQ(fill->stopStrip().selected(), 1) << "the added stop is selected";
    EXPECT_TRUE(fill->removeStopButton().isEnabled());
    EXPECT_EQ(fill->positionField().value(), "10");

    // Only the selected middle stop moves, from 10% to 40%; the outer stops have to come through
    // unchanged.
    expectOneStep(
        {{"background-image", "linear-gradient(90deg, rgba(255, 0, 0, 0.5) 0%, rgba(255, 0, 0, 0.5) 40%, "
                              "rgba(255, 0, 0, 0) 100%)"}},
        {"rgba(255, 0, 0, 0.5) 40%"}, [&] { type(fill->positionField(), "40"); });
    // Eight digits carry the alpha as well: the final FF turns the stop's 0.5 into 1, so the page
    // writes it back as plain rgb.
    expectOneStep(
        {{"background-image", "linear-gradient(90deg, rgba(255, 0, 0, 0.5) 0%, rgba(0, 0, 255, 1) 40%, "
                              "rgba(255, 0, 0, 0) 100%)"}},
        {"rgb(0, 0, 255) 40%"}, [&] { type(fill->stopColorRow().hexField(), "0000FFFF"); });
    // The drag below is relative to the field's value, so 90 has to be in place first.
    ASSERT_TRUE(runMainLoopUntil([&] { return fill->angleField().value() == "90"; }));
    // Six moves of one point each take 90 to 96. Each move sends a command, but only the last one
    // is compared, and all six must end as a single history step.
    expectOneStep(
        {{"background-image", "linear-gradient(96deg, rgba(255, 0, 0, 0.5) 0%, rgba(0, 0, 255, 1) 40%, "
                              "rgba(255, 0, 0, 0) 100%)"}},
        {"linear-gradient(96deg"}, [&] { scrub(fill->angleField(), 6); });
    EXPECT_TRUE(runMainLoopUntil([&] { return fill->angleField().value() == "96"; }));

    // Changing the type keeps the three stops with their colours and positions; the angle gives
    // way to a centred circle, which is why the angle field and the reverse button are hidden
    // afterwards.
    expectOneStep({{"background-image", "radial-gradient(circle at center, rgba(255, 0, 0, 0.5) 0%, "
                                        "rgba(0, 0, 255, 1) 40%, rgba(255, 0, 0, 0) 100%)"}},
                  {"background-image: radial-gradient("}, [&] { fill->typeMenu().choose("radial"); });
    EXPECT_TRUE(runMainLoopUntil([&] { return !fill->angleField().get_visible(); }));
    EXPECT_FALSE(fill->reverseButton().get_visible());
    EXPECT_TRUE(fill->gradientForm().get_visible()) << "the page's report of the circle is still edited";

    // Back to a solid fill of the selected stop's colour.
    expectOneStep({{"background-image", "none"}, {"background-color", "rgba(0, 0, 255, 1)"}},
                  {"background-image: none", "background-color: rgb(0, 0, 255)"},
                  [&] { fill->gradientPaintMenu().choose("solid"); });
    // The solid colour came from the stop still selected, the blue one at 40%, and the image was
    // cleared in the same command, so the gradient form has nothing left to show.
    EXPECT_TRUE(runMainLoopUntil([&] { return !fill->gradientForm().get_visible(); }));
    EXPECT_FALSE(fill->complexRow().get_visible());
}

TEST_F(DesignFillBorderShadowUiTest, BorderWidthColourAndStyleFollowTheChosenSide) {
    auto border = showSection<DesignBorderSection>();
    EXPECT_EQ(border->widthField().value(), "1");
    EXPECT_EQ(border->sideMenu().currentTitle(), "All sides");
    EXPECT_EQ(border->styleMenu().currentTitle(), "Solid");
    EXPECT_EQ(border->colorRow().hexField().value(), "D4D4D4");

    expectOneStep({{"border-width", "2px"}}, {"2px"}, [&] { type(border->widthField(), "2"); });
    // The drag continues from the 2 typed before: three points give 5px.
    expectOneStep({{"border-width", "5px"}}, {"5px"}, [&] { scrub(border->widthField(), 3); });

    border->sideMenu().choose("top");
    EXPECT_EQ(context.state.borderSide, "top");
    // The typed 1.50 is normalised to 1.5px before it is sent, and the chosen side decides the
    // property name.
    expectOneStep({{"border-top-width", "1.5px"}}, {"1.5px"}, [&] { type(border->widthField(), "1.50"); });
    // The engine draws borders in whole pixels and reports them so.
    EXPECT_TRUE(runMainLoopUntil([&] { return border->widthField().value() == "1"; }));
    expectOneStep({{"border-top-style", "dashed"}}, {"dashed"},
                  [&] { border->styleMenu().choose("dashed"); });
    // Three digits are the short form of a colour: F00 stands for FF0000.
    expectOneStep({{"border-top-color", "rgba(255, 0, 0, 1)"}}, {"rgb(255, 0, 0)"},
                  [&] { type(border->colorRow().hexField(), "F00"); });

    // The top side is now 1 wide, dashed and red while the other three are still 5 wide, solid and
    // D4D4D4, so none of the three controls has one value to show for all sides.
    border->sideMenu().choose("all");
    EXPECT_TRUE(runMainLoopUntil([&] { return border->widthField().value() == "Mixed"; }));
    EXPECT_EQ(border->styleMenu().currentTitle(), "Mixed");
    EXPECT_EQ(border->colorRow().hexField().value(), "Mixed");
}

TEST_F(DesignFillBorderShadowUiTest, APlainShadowIsEditedByFieldsAndAnyOtherThroughTheRawField) {
    auto shadow = showSection<DesignShadowSection>();
    using Component = InspectorShadowValue::Component;
    ASSERT_TRUE(shadow->editor().get_visible());
    EXPECT_EQ(shadow->field(Component::blur).value(), "16");

    // A single component is replaced, 16 by 20, and the whole shadow is sent again with its
    // offsets, spread and colour kept.
    expectOneStep({{"box-shadow", "0px 4px 20px 0px rgba(0, 0, 0, 0.16)"}}, {"20px"},
                  [&] { type(shadow->field(Component::blur), "20"); });
    EXPECT_TRUE(runMainLoopUntil([&] { return shadow->field(Component::blur).value() == "20"; }));
    expectOneStep({{"box-shadow", "3px 4px 20px 0px rgba(0, 0, 0, 0.16)"}}, {"3px 4px 20px"},
                  [&] { scrub(shadow->field(Component::x), 3); });
    expectOneStep({{"box-shadow", "3px 4px 20px 0px rgba(0, 0, 0, 0.5)"}}, {"rgba(0, 0, 0, 0.5)"}, [&] {
        ASSERT_TRUE(openPicker(shadow->colorRow()));
        shadow->colorRow().picker()->alphaSlider().set_value(0.5);
    });

    // Two shadows are no plain shadow: the raw field takes them whole.
    DesignAdvancedSection advanced(context);
    // The value is typed with blanks around it, but the command must equal this text exactly, so
    // the field has to trim the ends and leave the inside alone.
    const char* two = "0px 2px 8px rgba(0, 0, 0, 0.2), 0px 0px 1px #000";
    expectOneStep({{"box-shadow", two}}, {"0px 0px 1px"},
                  [&] { type(*advanced.rawField("box-shadow"), std::string("  ") + two + " "); });
    // The shadow section is still the one refreshed by the reports, so the change made through the
    // other section shows up here as its note in place of the editor.
    EXPECT_TRUE(runMainLoopUntil([&] { return shadow->note().get_visible(); }));
    EXPECT_FALSE(shadow->editor().get_visible());
}

TEST_F(DesignFillBorderShadowUiTest, RawFieldsSendWhatIsTypedAndMarginUsesTheSpacingEditor) {
    auto advanced = showSection<DesignAdvancedSection>();
    ASSERT_TRUE(advanced->rawField("display"));
    // The page sets no display for the section element, so this is the computed value the browser
    // gives it.
    EXPECT_EQ(advanced->rawField("display")->value(), "block");

    expectOneStep({{"display", "flex"}}, {"display: flex"},
                  [&] { type(*advanced->rawField("display"), "flex"); });
    EXPECT_TRUE(runMainLoopUntil([&] { return advanced->rawField("display")->value() == "flex"; }));
    expectOneStep({{"transform", "rotate(10deg)"}}, {"rotate(10deg)"},
                  [&] { type(*advanced->rawField("transform"), "rotate(10deg)"); });

    // An emptied field sends nothing.
    sentStyles.clear();
    type(*advanced->rawField("overflow"), "   ");
    // No waiting is needed: type() emits the signal synchronously, and a field that sends does so
    // before type() returns, as the margin check below relies on.
    EXPECT_TRUE(sentStyles.empty());

    ASSERT_TRUE(advanced->marginEditor());
    // The count is taken before the edit. The steps of expectOneStep are written out here because
    // only the property name is checked, not the exact margin value sent.
    std::size_t steps = store().history().undoCount();
    type(advanced->marginEditor()->axisField(0), "8");
    ASSERT_EQ(sentStyles.size(), 1u);
    EXPECT_EQ(sentStyles.back().begin()->first, "margin");
    EXPECT_TRUE(runMainLoopUntil([&] { return inlineStyle("section").find("8px") != std::string::npos; }))
        << inlineStyle("section");
    EXPECT_TRUE(runMainLoopUntil([&] { return store().history().undoCount() == steps + 1; }));
}

} // namespace
} // namespace morvex::test
