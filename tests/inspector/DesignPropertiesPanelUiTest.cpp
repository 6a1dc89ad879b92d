/*
 * Drives the design inspector in the running application, from real key presses and pointer drags
 * to the HTML stored in the frame. SetUp adds a frame, selects it and waits until the page has
 * reported its layers, since each later step needs their ids. An edit travels from the panel to
 * the page and comes back as stored HTML, so the tests poll the main loop for a result and do not
 * read it straight after the action. Undo counts are compared around an edit to prove that it
 * makes a single history step.
 */
#include "app/AppShellView.h"
#include "app/InspectorColumn.h"
#include "document/CanvasNodeAccessors.h"
#include "inspector/design/DesignBoxSpacingEditor.h"
#include "inspector/design/DesignCornerSection.h"
#include "inspector/design/DesignDisplaySection.h"
#include "inspector/design/DesignEditorProperties.h"
#include "inspector/design/DesignOpacitySection.h"
#include "inspector/design/DesignPositionSection.h"
#include "tests/app/EmptyCanvasWindowTest.h"
#include "tests/support/ui/MainLoopWait.h"

#include <X11/keysym.h>
#include <functional>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <regex>

namespace morvex::test {
namespace {

using namespace std::chrono_literals;

// A block, a flex row and a second block of another width, each findable by
// its id in the stored page.
const char* const kPropertiesPage = R"(<main style="padding: 8px">
<div id="box" style="width: 100px; height: 40px; background: #c33"></div>
<div id="row" style="display: flex; width: 200px; height: 40px"><span>a</span><span>b</span></div>
<div id="other" style="width: 60px; height: 40px; background: #33c"></div>
</main>)";

// The design inspector of the running window over an HTML frame whose page
// editor reports through the real bridge and store: edits are typed with
// real keys, scrubbed on the fields and picked from the menus, and land in
// the frame's stored page as one undo step each.
class DesignPropertiesPanelUiTest : public EmptyCanvasWindowTest {
  protected:
    void SetUp() override {
        EmptyCanvasWindowTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so without this check the
        // code below would go on with a window that may not exist.
        if (HasFatalFailure()) return;
        m_running.delegate().documentWindow()->set_default_size(1400, 1000);
        core().setCamera(CanvasCamera{1, {0, 0}});
        frame = *model().add(
            CanvasNode::make("Frame", 40, 40, 400, 300, HTMLArtboardContent{kPropertiesPage, false, ""}),
            false);
        // The frame's artboard appears some time after the item is added, and it has to be there
        // before the frame is selected.
        ASSERT_TRUE(runMainLoopUntil([&] { return core().artboards().contains(frame); }));
        core().select(frame, false);
        // The layers arrive with the page's first report. selectLayers dereferences these ids
        // unchecked and relies on this wait.
        ASSERT_TRUE(runMainLoopUntil([&] { return layerID("box") && layerID("row") && layerID("other"); }))
            << "the selected frame's page never reported its layers";
    }

    DesignEditorProperties& panel() { return tab->shell().inspectorColumn().designInspector().layerPanel(); }
    const DesignEditorSession& session() { return store().designEditorSession(); }

    // The layer of the element with `elementID`: the page names layers in
    // document order, so the n-th div of the page is the n-th div layer.
    std::optional<std::string> layerID(const std::string& elementID) {
        // Has to list the divs of kPropertiesPage in their order there; a div added to the page
        // needs its place here too.
        static const std::vector<std::string> kDivs = {"box", "row", "other"};
        if (session().itemID() != frame || !session().snapshot()) return std::nullopt;
        // An id that is not in the list gives 3, one past the last div, so the loop finds no match
        // and the result is empty.
        auto position = std::find(kDivs.begin(), kDivs.end(), elementID) - kDivs.begin();
        int seen = 0;
        // Only divs advance the counter, because the tag is tested first. For "row" the position
        // is 1: "box" is passed at 0 and the next div matches, whatever main or span layers lie
        // between.
        for (const auto& layer : session().snapshot()->layers)
            if (layer.tag == "div" && seen++ == position) return layer.id;
        return std::nullopt;
    }
    void selectLayers(const std::vector<std::string>& elementIDs) {
        std::vector<std::string> ids;
        for (const auto& element : elementIDs)
            ids.push_back(*layerID(element));
        // The first id is selected plainly, which replaces the old selection, and the rest are
        // toggled on top of it. Order matters, because the wait below compares the ids in
        // sequence.
        for (std::size_t i = 0; i < ids.size(); ++i) {
            StringMap values{{"id", ids[i]}};
            if (i > 0) values["toggle"] = "true";
            store().sendDesignEditorCommand("select", values);
        }
        // The session and the panel are both checked, since the panel may still show the former
        // layer when the snapshot is already new. With several layers the panel carries the id of
        // the last one.
        ASSERT_TRUE(runMainLoopUntil([&] {
            return session().snapshot() && session().snapshot()->selectedIDs == ids &&
                   panel().context().input.selection.id == ids.back() && panel().get_mapped();
        })) << "the panel never showed the selection";
        settle();
    }
    // Reads the document model and not the live page, so an edit counts only once it has been
    // stored. Gives an empty string if the frame is gone or holds no HTML.
    std::string frameHTML() {
        for (const auto& item : model().items())
            if (item.id == frame) return htmlContent(item) ? htmlContent(item)->html : "";
        return "";
    }
    // The inline style of the element with `elementID` in the stored page.
    std::string inlineStyle(const std::string& elementID) {
        std::smatch tag;
        // The match results point into the searched string, so the page and the tag are each kept
        // in a named variable while their matches are read.
        std::string html = frameHTML();
        if (!std::regex_search(html, tag, std::regex("<div[^>]*id=\"" + elementID + "\"[^>]*>"))) return "";
        std::smatch style;
        std::string text = tag.str();
        if (!std::regex_search(text, style, std::regex("style=\"([^\"]*)\""))) return "";
        return style[1].str();
    }
    bool declares(const std::string& elementID, const std::string& declaration) {
        // The added space and the semicolon make the match cover a whole declaration: "left: 20px"
        // is not found inside "padding-left: 20px", nor "width: 10px" inside "width: 100px". The
        // last declaration counts only if the stored style closes it with a semicolon.
        return (" " + inlineStyle(elementID)).find(" " + declaration + ";") != std::string::npos;
    }
    // The condition never holds, so this simply runs the main loop for 60 ms and lets pending
    // events and layout through.
    void settle() {
        (void)runMainLoopUntil([] { return false; }, 60ms);
    }

    // Focuses the entry, replaces what it holds with `text` by real keys and
    // commits it with Return.
    void typeInto(Gtk::Entry& entry, const std::string& text) {
        ASSERT_TRUE(entry.grab_focus());
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                // A GTK entry hands the keyboard focus to the text widget inside it, so a focused
                // child counts as well as the entry itself.
                return entry.has_focus() || gtk_widget_get_focus_child(GTK_WIDGET(entry.gobj())) != nullptr;
            },
            5s));
        // Control+A selects the old text, so the first character typed replaces it.
        ASSERT_TRUE(m_pointer.holdControl(true));
        ASSERT_TRUE(m_pointer.tapKey(XK_a));
        ASSERT_TRUE(m_pointer.holdControl(false));
        for (char character : text) {
            // The display's keyboard gives "%" only with Shift.
            const bool shifted = character == '%';
            if (shifted) {
                ASSERT_TRUE(m_pointer.holdKey(XK_Shift_L, true));
            }
            // For plain ASCII characters the X key symbol has the same number as the character,
            // which makes the cast enough for the digits and the "%" used here.
            ASSERT_TRUE(m_pointer.tapKey(static_cast<unsigned long>(character)));
            if (shifted) {
                ASSERT_TRUE(m_pointer.holdKey(XK_Shift_L, false));
            }
        }
        // Keys arrive through the display server, so Return has to wait until the whole text is
        // in; otherwise half a number could be committed.
        ASSERT_TRUE(runMainLoopUntil([&] { return entry.get_text().raw() == text; }, 5s))
            << entry.get_text().raw();
        ASSERT_TRUE(m_pointer.tapKey(XK_Return));
    }
    // Drags the field's caption sideways by `dx` points with the real pointer.
    void dragCaption(InspectorField& field, double dx) {
        Gtk::Widget& caption = field.caption();
        // A caption that is unmapped or has no width yet has no point to aim at.
        ASSERT_TRUE(runMainLoopUntil([&] { return caption.get_mapped() && caption.get_width() > 0; }, 5s));
        ASSERT_TRUE(waitForPaint(GTK_WIDGET(caption.gobj())));
        const double x = caption.get_width() / 2.0;
        const double y = caption.get_height() / 2.0;
        ASSERT_TRUE(m_pointer.moveTo(caption, x, y));
        settle();
        ASSERT_TRUE(m_pointer.press());
        settle();
        // Moves in four equal parts, so the gesture sees a motion and not one jump: a dx of 8
        // visits 2, 4, 6 and 8 points from the start.
        for (int step = 1; step <= 4; ++step) {
            ASSERT_TRUE(m_pointer.moveTo(caption, x + dx * step / 4, y));
            settle();
        }
        ASSERT_TRUE(m_pointer.release());
        settle();
    }
    // A drag on the caption as the field's drag gesture reports it: the
    // field opens the scrub session on the first change and closes it at the end.
    static void scrub(InspectorField& field, std::initializer_list<double> offsets) {
        // Offsets count from where the drag began and do not add up. From a height of 40, {1, 3}
        // ends at 43, not 44.
        for (double offset : offsets)
            ASSERT_TRUE(field.scrubTo(offset, {}));
        field.finishScrub();
    }

    // Runs `change` on the element's layer and checks it writes `declaration`
    // as exactly one undo step, which undo takes back.
    void expectOneStep(const std::string& elementID, const std::string& declaration,
                       const std::function<void()>& change) {
        SCOPED_TRACE(declaration);
        ASSERT_NO_FATAL_FAILURE(selectLayers({elementID}));
        // Were the declaration there already, the wait after the change would end at once and
        // prove nothing.
        ASSERT_FALSE(declares(elementID, declaration)) << inlineStyle(elementID);
        // Counted after selecting, so only steps made by the change itself are measured.
        auto steps = store().history().undoCount();
        ASSERT_NO_FATAL_FAILURE(change());
        ASSERT_TRUE(runMainLoopUntil([&] { return declares(elementID, declaration); }, 10s))
            << inlineStyle(elementID);
        // Whatever else the page would still report arrives meanwhile.
        (void)runMainLoopUntil([] { return false; }, 400ms);
        // The pause before this gives a late second report time to add a step, which would make
        // the count too high.
        EXPECT_EQ(store().history().undoCount(), steps + 1) << "one change, one step";
        // Undo does double duty: it proves the step can be taken back, and it returns the page to
        // its starting styles, on which the next row relies.
        store().undo();
        EXPECT_TRUE(runMainLoopUntil([&] { return !declares(elementID, declaration); }, 10s))
            << inlineStyle(elementID);
        EXPECT_EQ(store().history().undoCount(), steps);
    }

    // Id of the frame under test, by which the helpers find its session and its stored page.
    Uuid frame;
};

TEST_F(DesignPropertiesPanelUiTest, EveryControlWritesItsStyleAsOneUndoStep) {
    struct Row {
        const char* element;
        const char* declaration;
        std::function<void(DesignEditorProperties&)> change;
    };
    // Turns a field getter and a text into a change for the table. The getter runs only when the
    // change does, on the panel passed in at that time. The getters spell out their reference
    // return type because a plain lambda would try to return the field by value.
    auto type = [this](auto field, const char* text) {
        return [this, field, text](DesignEditorProperties& panel) { typeInto(field(panel).entry(), text); };
    };
    // The declarations are written as the page stores them, shorthands included. Axis field 1 sets
    // top and bottom, hence "12px 0px", and side field 3 is the left side, last of the four
    // values. The slider rounds 33.5 to 34px. A typed percentage stays one for the height but
    // becomes a fraction for scale and opacity.
    const std::vector<Row> rows = {
        // Position & size.
        {"box", "left: 20px", type([](auto& p) -> InspectorField& { return p.position().left(); }, "20")},
        {"box", "rotate: 45deg",
         type([](auto& p) -> InspectorField& { return p.position().rotation(); }, "45")},
        {"box", "width: 108px", [this](auto& p) { dragCaption(p.position().width(), 8); }},
        {"box", "height: 43px",
         [](auto& p) {
             scrub(p.position().height(), {1, 3});
         }},
        {"box", "height: 50%", type([](auto& p) -> InspectorField& { return p.position().height(); }, "50%")},
        {"box", "scale: 0.5", type([](auto& p) -> InspectorField& { return p.position().scale(); }, "50")},
        {"box", "position: absolute", [](auto& p) { p.position().position().choose("absolute"); }},
        // Display.
        {"box", "display: inline-flex", [](auto& p) { p.display().display().choose("inline-flex"); }},
        {"row", "flex-direction: column", [](auto& p) { p.display().flexDirection().choose("column"); }},
        {"row", "gap: 12px", type([](auto& p) -> InspectorField& { return p.display().gap(); }, "12")},
        {"box", "overflow: clip", [](auto& p) { p.display().overflow().choose("clip"); }},
        {"box", "padding: 12px 0px",
         type([](auto& p) -> InspectorField& { return p.display().padding().axisField(1); }, "12")},
        {"box", "padding: 0px 0px 0px 20px",
         [this](auto& p) {
             p.display().padding().toggle().activate();
             // The side fields come into use with the independent mode, so typing waits until the
             // editor has switched.
             ASSERT_TRUE(runMainLoopUntil([&] { return p.display().padding().independent(); }, 5s));
             typeInto(p.display().padding().sideField(3).entry(), "20");
         }},
        // Border radius.
        {"box", "border-radius: 12px",
         type([](auto& p) -> InspectorField& { return p.corners().uniform(); }, "12")},
        {"box", "border-radius: 34px", [](auto& p) { p.corners().slider().set_value(33.5); }},
        {"box", "border-top-left-radius: 50%",
         [this](auto& p) {
             p.independentCornersButton().activate();
             // The mode is kept in the panel's shared state; the single corner is typed only after
             // that state has changed.
             ASSERT_TRUE(runMainLoopUntil([&] { return p.context().state.independentCorners; }, 5s));
             typeInto(p.corners().corner(0).entry(), "50%");
         }},
        // Opacity & blend mode.
        {"box", "opacity: 0.8",
         type([](auto& p) -> InspectorField& { return p.opacity().opacity(); }, "80%")},
        {"box", "opacity: 0.9",
         [](auto& p) {
             // The box starts at 100 percent, and the last offset alone decides: 100 - 10 = 90,
             // stored as 0.9.
             scrub(p.opacity().opacity(), {-4, -10});
         }},
        {"box", "mix-blend-mode: multiply", [](auto& p) { p.opacity().blendMode().choose("multiply"); }},
    };
    // The rows share one page, so a fatal failure ends the loop; a row that was not undone would
    // spoil the ones after it. The panel is looked up inside the change, once the layer is
    // selected.
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(expectOneStep(row.element, row.declaration, [&] { row.change(panel()); }));
    }
}

TEST_F(DesignPropertiesPanelUiTest, ShownValuesFollowThePageAndTheLayerKind) {
    ASSERT_NO_FATAL_FAILURE(selectLayers({"box"}));
    auto& shown = panel();
    // The expected values come from the inline style where the page sets one, such as the width of
    // 100, and from the CSS defaults elsewhere: scale and opacity both read 100 percent.
    EXPECT_EQ(shown.position().width().value(), "100");
    EXPECT_EQ(shown.position().left().value(), "0") << "a static block's left is auto";
    EXPECT_EQ(shown.position().scale().value(), "100");
    EXPECT_EQ(shown.opacity().opacity().value(), "100");
    EXPECT_EQ(shown.position().position().currentTitle(), "Static");
    EXPECT_TRUE(shown.displayFrame().get_visible());
    EXPECT_FALSE(shown.display().flexDirection().get_visible()) << "a block has no flex rows";
    EXPECT_FALSE(shown.position().overflow().get_visible()) << "a container shows overflow under Display";
    EXPECT_TRUE(shown.fillFrame().isExpanded());
    // The button titles mirror the box's own style, which has a background but no border.
    EXPECT_EQ(shown.fillButton().get_tooltip_text(), "Remove background");
    EXPECT_EQ(shown.borderButton().get_tooltip_text(), "Add border");

    // Switching the layer to flex brings the flex rows with the next report.
    shown.display().display().choose("flex");
    // The flex rows depend on the display value the page reports back, so they cannot be expected
    // right after the choice.
    EXPECT_TRUE(runMainLoopUntil([&] { return shown.display().flexDirection().get_visible(); }, 10s));
    EXPECT_EQ(shown.display().flexDirection().currentTitle(), "Row");
    EXPECT_EQ(shown.display().gap().value(), "0");

    // The corner mode belongs to the layer it was chosen for.
    shown.independentCornersButton().activate();
    // The mode has to be on before the layer changes, or the checks below would pass without
    // testing the reset.
    ASSERT_TRUE(runMainLoopUntil([&] { return shown.context().state.independentCorners; }, 5s));
    ASSERT_NO_FATAL_FAILURE(selectLayers({"row"}));
    EXPECT_FALSE(shown.context().state.independentCorners);
    EXPECT_FALSE(shown.independentCornersButton().isSelected());
}

TEST_F(DesignPropertiesPanelUiTest, HeaderButtonsAddAndRemoveWhatTheirSectionEdits) {
    struct Row {
        const char* declaration;
        std::function<InspectorIconButton&(DesignEditorProperties&)> button;
        const char* title;
    };
    const std::vector<Row> rows = {// The page folds a transparent colour and no image into the shorthand.
                                   {"background: none", [](auto& p) -> auto& {return p.fillButton();
}
, "Remove background"
} // namespace
, {"border-width: 1px", [](auto& p) -> auto& {return p.borderButton();
} // namespace morvex::test
, "Add border"
}
, {"box-shadow: rgba(0, 0, 0, 0.16) 0px 4px 16px 0px", [](auto& p) -> auto& {return p.shadowButton();
}
, "Add box shadow"
}
,
}
;
for (const Row& row : rows) {
    // Each button is tried on the same box, and the undo at the end of the step puts back what the
    // click added or removed.
    ASSERT_NO_FATAL_FAILURE(expectOneStep("box", row.declaration, [&] {
        auto& button = row.button(panel());
        // Read before the click, while the title still belongs to the state the button is about to
        // change.
        EXPECT_EQ(button.get_tooltip_text(), row.title);
        button.activate();
    }));
}

// With no layer selected the page root is edited, and has no position.
store().sendDesignEditorCommand("clear");
auto& root = tab->shell().inspectorColumn().designInspector().rootPanel();
// The root has a panel of its own, separate from the layer panel; the wait ensures that it is on
// screen and bound to the root before it is used.
ASSERT_TRUE(runMainLoopUntil([&] { return root.get_mapped() && root.context().input.isRoot; }, 10s));
EXPECT_FALSE(root.positionFrame().get_visible());
EXPECT_TRUE(root.displayFrame().get_visible());
root.display().overflow().choose("hidden");
// The whole stored page is searched because the root is not one of the divs inlineStyle can look
// up. The test page sets no overflow, so a match can only come from this choice.
EXPECT_TRUE(runMainLoopUntil([&] { return frameHTML().find("overflow: hidden;") != std::string::npos; }, 10s))
    << frameHTML();
}

TEST_F(DesignPropertiesPanelUiTest, AMixedWidthTypedOnceSizesEveryLayerInOneStep) {
    ASSERT_NO_FATAL_FAILURE(selectLayers({"box", "other"}));
    auto& width = panel().position().width();
    // The widths are 100px and 60px, so there is no common number to show.
    EXPECT_EQ(width.value(), "Mixed");
    auto steps = store().history().undoCount();
    ASSERT_NO_FATAL_FAILURE(typeInto(width.entry(), "120"));
    // Both layers are awaited together, because a check of the first alone could pass before the
    // second is written.
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return declares("box", "width: 120px") && declares("other", "width: 120px"); }, 10s))
        << frameHTML();
    (void)runMainLoopUntil([] { return false; }, 400ms);
    // Two layers were resized, yet a single undo has to cover them both.
    EXPECT_EQ(store().history().undoCount(), steps + 1);
    // The field leaves "Mixed" once the page reports equal widths for the two layers.
    EXPECT_TRUE(runMainLoopUntil([&] { return width.value() == "120"; }, 10s)) << width.value();
}

TEST_F(DesignPropertiesPanelUiTest, ALockedLayerTakesNoEdit) {
    ASSERT_NO_FATAL_FAILURE(selectLayers({"box"}));
    // Shows that the panel was editable to begin with, so the change awaited below is the work of
    // the lock.
    EXPECT_TRUE(panel().get_sensitive());
    store().sendDesignEditorCommand("lock");
    ASSERT_TRUE(runMainLoopUntil([&] { return !panel().get_sensitive(); }, 10s))
        << "the panel stayed editable";
    // is_sensitive also takes the ancestors into account, so this shows the lock on the whole
    // panel reaching down to a single entry.
    EXPECT_FALSE(panel().position().left().entry().is_sensitive());
    // The same command works as a toggle: sent a second time, it unlocks the layer and the panel
    // opens again.
    store().sendDesignEditorCommand("lock");
    EXPECT_TRUE(runMainLoopUntil([&] { return panel().get_sensitive(); }, 10s));
}

} // namespace
} // namespace morvex::test
