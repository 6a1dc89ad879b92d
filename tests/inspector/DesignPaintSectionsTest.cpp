/*
 * Drives the fill and shadow sections with made-up computed styles and checks which controls they
 * show and which style commands they send. The sections are built on a shared context before it
 * holds any styles; each case then replaces the reported styles and calls refresh, which brings
 * the widgets up to date. Commands go through the context's send callback into a list, so a test
 * can compare the exact property and value.
 */
#include "inspector/InspectorColorRow.h"
#include "inspector/InspectorField.h"
#include "inspector/InspectorIconButton.h"
#include "inspector/InspectorMenu.h"
#include "inspector/design/DesignFillSection.h"
#include "inspector/design/DesignShadowSection.h"
#include "tests/inspector/KitWindow.h"

namespace morvex::test {
namespace {

// The fill and shadow sections over a reported style map, their commands
// collected instead of reaching a page.
class DesignPaintSectionsTest : public KitWindowTest {
  protected:
    // Replaces the whole style map, so nothing from an earlier case survives. The widgets do not
    // change until the section's refresh is called. The callback holds the fixture's address and
    // appends to its list.
    void report(StringMap styles) {
        context.input.selection.id = "n-1";
        context.input.selection.styles = std::move(styles);
        context.input.send = [this](const std::string& action, const StringMap& values) {
            sent.push_back({action, values});
        };
    }

    DesignPanelContext context;
    std::vector<std::pair<std::string, StringMap>> sent;
};

TEST_F(DesignPaintSectionsTest, TheBackgroundImageChoosesTheFillForm) {
    enum class Form { solid, complex, gradient };
    struct Case {
        std::optional<const char*> image;
        Form form;
        bool angleShown = false;
    };
    DesignFillSection fill(context);
    show(fill, 320, 400);
    // A gradient gets its own form only when it is a single layer in a shape the form can edit.
    // The direction "to top right", a gradient without angle and stop positions, and a gradient
    // stacked on an image all count as complex. A radial gradient has the form but no angle, so
    // the angle field and the reverse button stay hidden.
    for (const Case& test : std::initializer_list<Case>{
             {std::nullopt, Form::solid},
             {"none", Form::solid},
             {"url(\"https://example.test/a.png\")", Form::complex},
             {"linear-gradient(to top right, rgb(0, 0, 0) 0%, rgb(255, 255, 255) 100%)", Form::complex},
             {"linear-gradient(rgb(0, 0, 0), rgb(255, 255, 255))", Form::complex},
             {"linear-gradient(45deg, rgb(0, 0, 0) 0%, rgb(255, 255, 255) 100%), url(a.png)", Form::complex},
             {"linear-gradient(45deg, rgb(0, 0, 0) 0%, rgb(255, 255, 255) 100%)", Form::gradient, true},
             {"radial-gradient(circle, rgb(0, 0, 0) 0%, rgb(255, 255, 255) 100%)", Form::gradient, false},
         }) {
        SCOPED_TRACE(test.image.value_or("absent"));
        StringMap styles{{"background-color", "rgb(10, 20, 30)"}};
        if (test.image) styles["background-image"] = *test.image;
        report(styles);
        fill.refresh();
        EXPECT_EQ(fill.gradientForm().get_visible(), test.form == Form::gradient);
        // The colour row stays beside a complex image and gives way only to the gradient form.
        // is_visible also takes the ancestors into account, so a row inside a hidden container
        // counts as hidden, while get_visible reads the widget's own flag.
        EXPECT_EQ(fill.colorRow().is_visible(), test.form != Form::gradient);
        EXPECT_EQ(fill.complexRow().is_visible(), test.form == Form::complex);
        if (test.form == Form::gradient) {
            EXPECT_EQ(fill.angleField().is_visible(), test.angleShown);
            EXPECT_EQ(fill.reverseButton().is_visible(), test.angleShown);
        }
    }
}

TEST_F(DesignPaintSectionsTest, ANewGradientStartsFromTheColourUnderTheFill) {
    struct Case {
        std::optional<const char*> color;
        const char* image;
    };
    DesignFillSection fill(context);
    // A readable colour fills both stops, even a fully transparent one. An absent or "Mixed"
    // colour gives nothing to start from, so the gradient runs from white to black, also at 90
    // degrees.
    for (const Case& test : std::initializer_list<Case>{
             {"rgba(0, 0, 0, 0)", "linear-gradient(90deg, rgba(0, 0, 0, 0) 0%, rgba(0, 0, 0, 0) 100%)"},
             {std::nullopt, "linear-gradient(90deg, rgba(255, 255, 255, 1) 0%, rgba(0, 0, 0, 1) 100%)"},
             {"Mixed", "linear-gradient(90deg, rgba(255, 255, 255, 1) 0%, rgba(0, 0, 0, 1) 100%)"},
         }) {
        SCOPED_TRACE(test.color.value_or("absent"));
        // The image already in place must be replaced by the new gradient, not joined with it.
        StringMap styles{{"background-image", "url(a.png)"}};
        if (test.color) styles["background-color"] = *test.color;
        report(styles);
        fill.refresh();
        // Drops the commands of the row before, so the size check below counts this choice alone.
        sent.clear();
        fill.solidPaintMenu().choose("gradient");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], (std::pair<std::string, StringMap>{"styles", {{"background-image", test.image}}}));
    }
}

TEST_F(DesignPaintSectionsTest, OnlyOnePlainShadowGetsFields) {
    enum class Shown { nothing, note, editor };
    struct Case {
        std::optional<const char*> shadow;
        Shown shown;
    };
    DesignShadowSection shadow(context);
    show(shadow);
    // Several shadows, differing shadows and a form the editor does not read get the note in place
    // of fields. The inset row has to stay last, because the edit after the loop works on the
    // shadow it leaves behind.
    for (const Case& test : std::initializer_list<Case>{
             {std::nullopt, Shown::nothing},
             {"none", Shown::nothing},
             {"Mixed", Shown::note},
             {"rgb(0, 0, 0) 0px 1px 2px 0px, rgb(17, 17, 17) 0px 2px 4px 0px", Shown::note},
             {"0 0 4px black", Shown::note},
             {"rgba(0, 0, 0, 0.5) 2px 2px 4px 0px inset", Shown::editor},
         }) {
        SCOPED_TRACE(test.shadow.value_or("absent"));
        StringMap styles;
        if (test.shadow) styles["box-shadow"] = *test.shadow;
        report(styles);
        shadow.refresh();
        EXPECT_EQ(shadow.note().get_visible(), test.shown == Shown::note);
        EXPECT_EQ(shadow.editor().get_visible(), test.shown == Shown::editor);
    }
    InspectorField& x = shadow.field(InspectorShadowValue::Component::x);
    EXPECT_EQ(x.value(), "2");
    x.entry().set_text("3");
    // Setting the text does not commit it; the activate signal does, as Return would. The list was
    // never cleared in this test, so a size of one also proves that the refreshes sent nothing.
    g_signal_emit_by_name(x.entry().gobj(), "activate");
    ASSERT_EQ(sent.size(), 1u);
    // Changing x rewrites the whole shadow, since all its parts live in one property. The
    // untouched parts survive, with inset moved to the front and the colour to the end.
    EXPECT_EQ(sent[0].second, (StringMap{{"box-shadow", "inset 3px 2px 4px 0px rgba(0, 0, 0, 0.5)"}}));
}

} // namespace
} // namespace morvex::test
