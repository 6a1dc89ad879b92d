/*
 * Exercises the properties panel without a running application: a test hands it a selection, reads
 * the fields and frames, and commits text to see which style rules come out. Input goes in through
 * the panel's show, whose send callback collects the commands in a list that takeStyles checks and
 * empties. No page answers, so the shown selection does not change after an edit. The last test
 * uses two dimension fields on a context of their own, without the panel.
 */
#include "inspector/design/DesignBoxSpacingEditor.h"
#include "inspector/design/DesignCornerSection.h"
#include "inspector/design/DesignDisplaySection.h"
#include "inspector/design/DesignEditorProperties.h"
#include "inspector/design/DesignOpacitySection.h"
#include "inspector/design/DesignPositionSection.h"
#include "inspector/design/DesignStyleControls.h"
#include "tests/support/ui/WebViewWindow.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <string>
#include <utility>
#include <vector>

namespace morvex::test {
namespace {

using Sent = std::pair<std::string, StringMap>;

// The panel alone, fed selections as the inspector would and keeping what
// it sends instead of reaching a page.
class DesignPropertiesPanelTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // With the accessibility bus on,, tearing this panel down
        // corrupts the heap in about one run in three under load, inside
        // GTK's accessibility objects; the running-application tests cover
        // the panel with accessibility on until the cause is found.
        g_setenv("GTK_A11Y", "none", TRUE);
        // GTK has to start after the variable is set, because it chooses its accessibility backend
        // from the environment.
        ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run";
    }
    // Held by a window, as the inspector column holds it: widgets that never
    // had a window are torn down by paths the application never takes.
    void SetUp() override { window.set_child(panel); }
    // Takes the panel out before the members are destroyed. The panel is declared after the window
    // and so dies first, which would otherwise happen while the window still holds it.
    void TearDown() override { window.unset_child(); }
    // Builds a fresh input on each call, so the root and locked flags fall back to false unless a
    // test passes them.
    void show(DesignEditorSelection selection, bool isRoot = false, bool locked = false) {
        DesignPropertiesInput input;
        input.selection = std::move(selection);
        input.isRoot = isRoot;
        input.locked = locked;
        input.send = [this](const std::string& action, const StringMap& values) {
            sent.emplace_back(action, values);
        };
        panel.show(std::move(input));
    }
    // Emitting activate stands in for Return; the text alone would stay an uncommitted draft.
    static void commit(InspectorField& field, const std::string& text) {
        field.entry().set_text(text);
        g_signal_emit_by_name(field.entry().gobj(), "activate");
    }
    // What the panel sent since the last call, as "styles" values.
    std::vector<StringMap> takeStyles() {
        // Empties the list as it reads, so each call sees only what was sent since the one before.
        // It also fails the test if a command other than "styles" turns up.
        std::vector<StringMap> styles;
        for (auto& [action, values] : sent) {
            EXPECT_EQ(action, "styles");
            styles.push_back(values);
        }
        sent.clear();
        return styles;
    }

    Gtk::Window window;
    DesignEditorProperties panel;
    std::vector<Sent> sent;
};

TEST_F(DesignPropertiesPanelTest, SectionsFollowTheKindOfLayer) {
    struct Case {
        const char* name;
        DesignEditorSelection selection;
        bool isRoot;
        // The overflow control has two homes: a container has it under Display, while text, images
        // and svg, which have no Display section, get it under Position.
        bool position, display, typography, image, overflowInPosition;
    };
    for (const Case& test : std::initializer_list<Case>{
             {"container", {.id = "n-0", .tag = "div"}, false, true, true, false, false, false},
             {"text", {.id = "n-1", .tag = "p", .text = "Hello"}, false, true, false, true, false, true},
             {"image",
              {.id = "n-2", .tag = "img", .imageSource = "https://x.test/a.png"},
              false,
              true,
              false,
              false,
              true,
              true},
             {"svg", {.id = "n-3", .tag = "svg"}, false, true, false, false, false, true},
             {"root", {.id = "design-root", .tag = "div"}, true, false, true, false, false, false},
         }) {
        SCOPED_TRACE(test.name);
        show(test.selection, test.isRoot);
        EXPECT_EQ(panel.positionFrame().get_visible(), test.position);
        EXPECT_EQ(panel.displayFrame().get_visible(), test.display);
        EXPECT_EQ(panel.typographyFrame().get_visible(), test.typography);
        EXPECT_EQ(panel.imageFrame().get_visible(), test.image);
        // The root has no position section, so where its overflow control sits is not checked
        // there.
        if (test.position) {
            EXPECT_EQ(panel.position().overflow().get_visible(), test.overflowInPosition);
        }
        // These six sections do not depend on the kind of layer, so they are checked for every
        // row, the root included.
        for (InspectorSection* always : {&panel.cornerFrame(), &panel.opacityFrame(), &panel.fillFrame(),
                                         &panel.borderFrame(), &panel.shadowFrame(), &panel.advancedFrame()})
            EXPECT_TRUE(always->get_visible());
        EXPECT_FALSE(panel.advancedFrame().isExpanded());
    }
    EXPECT_TRUE(sent.empty()) << "showing sends nothing";
}

TEST_F(DesignPropertiesPanelTest, FieldsShowTheReportedStylesAndSendTheirOwnRules) {
    // The values are picked for their edges: keywords where a number is expected, too many
    // decimals, corners that differ, a mixed padding, and no scale or position at all.
    show({.id = "n-0",
          .tag = "div",
          .styles = {{"left", "auto"},
                     {"width", "120.5px"},
                     {"height", "100.004px"},
                     {"rotate", "none"},
                     {"border-radius", "8px 8px 0px 0px"},
                     {"border-top-left-radius", "8px 4px"},
                     {"opacity", "0.35"},
                     {"mix-blend-mode", "color-burn"},
                     {"padding", "Mixed"}}});
    auto& position = panel.position();
    // The keyword auto shows as 0 here, and so does a rotate of none. Numbers lose their noise:
    // 100.004px reads 100, while 120.5px keeps its half. With no scale reported, the field shows
    // 100 percent.
    EXPECT_EQ(position.left().value(), "0");
    EXPECT_EQ(position.width().value(), "120.5");
    EXPECT_EQ(position.height().value(), "100");
    EXPECT_EQ(position.rotation().value(), "0");
    EXPECT_EQ(position.scale().value(), "100");
    EXPECT_EQ(position.position().currentTitle(), "Static") << "an absent key shows the first option";
    EXPECT_EQ(position.rotation().get_tooltip_text(), "rotate — Rotation in degrees");
    EXPECT_EQ(position.left().get_tooltip_text(), "left");
    EXPECT_EQ(position.position().button().get_tooltip_text(), "Position (position)");
    // The four corners differ, so the uniform field has no single number to show and the slider
    // rests at 0.
    EXPECT_EQ(panel.corners().uniform().value(), "Mixed");
    EXPECT_EQ(panel.corners().slider().get_value(), 0);
    EXPECT_EQ(panel.corners().corner(0).value(), "8px 4px") << "an elliptical corner shows as reported";
    // Opacity is stored as a fraction and edited as a percentage, so 0.35 reads 35.
    EXPECT_EQ(panel.opacity().opacity().value(), "35");
    EXPECT_EQ(panel.opacity().blendMode().currentTitle(), "Color-burn");
    EXPECT_EQ(panel.display().padding().axisField(0).value(), "Mixed");

    struct Entry {
        InspectorField* field;
        const char* text;
        // The commands expected from the commit; an empty list means the text must be turned down
        // without sending.
        std::vector<StringMap> styles;
    };
    // A bare number gets the field's unit, px or deg, while a keyword or calc() goes through as
    // typed. Percent fields divide by 100 and keep two decimals: 33.3 becomes 0.333 and is sent as
    // 0.33. An opacity of 150 is held to 1, but a scale of 0 and the text "abc" send nothing. Nor
    // does typing 10 over the mixed padding.
    for (const Entry& entry : std::initializer_list<Entry>{
             {&position.left(), "20", {{{"left", "20px"}}}},
             {&position.rotation(), "45", {{{"rotate", "45deg"}}}},
             {&position.width(), "auto", {{{"width", "auto"}}}},
             {&position.height(), "calc(100% - 8px)", {{{"height", "calc(100% - 8px)"}}}},
             {&position.scale(), "33.3", {{{"scale", "0.33"}}}},
             {&position.scale(), "0", {}},
             {&panel.corners().uniform(), "12.3456", {{{"border-radius", "12.35px"}}}},
             {&panel.opacity().opacity(), "150", {{{"opacity", "1"}}}},
             {&panel.opacity().opacity(), "abc", {}},
             {&panel.display().padding().axisField(0), "10", {}},
         }) {
        SCOPED_TRACE(entry.text);
        commit(*entry.field, entry.text);
        EXPECT_EQ(takeStyles(), entry.styles);
    }

    // The slider works in whole pixels, so 33.4 is sent as 33px.
    panel.corners().slider().set_value(33.4);
    EXPECT_EQ(takeStyles(), (std::vector<StringMap>{{{"border-radius", "33px"}}}));
    g_signal_emit_by_name(panel.independentCornersButton().gobj(), "clicked");
    EXPECT_TRUE(panel.corners().cornerRows().get_visible());
    EXPECT_TRUE(sent.empty()) << "switching the corner mode sends nothing";
}

TEST_F(DesignPropertiesPanelTest, LineHeightTakesNormalForAuto) {
    DesignPanelContext context;
    std::vector<StringMap> sentStyles;
    // Both fields share this context and therefore this callback, so the list also records the
    // order of the two commits.
    context.input.send = [&](const std::string&, const StringMap& values) { sentStyles.push_back(values); };
    DesignDimensionField lineHeight(context,
                                    {.label = "Line", .property = "line-height", .autoText = "Auto"});
    DesignDimensionField gap(context, {.label = "Gap", .property = "gap", .autoText = "0"});
    // The keyword is matched without regard to case. CSS has no auto for line-height, so that
    // field translates it to normal, while gap sends auto unchanged.
    commit(lineHeight, "AUTO");
    commit(gap, "auto");
    EXPECT_EQ(sentStyles, (std::vector<StringMap>{{{"line-height", "normal"}}, {{"gap", "auto"}}}));
}

} // namespace
} // namespace morvex::test
