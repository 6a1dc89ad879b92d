/*
 * Drives the design inspector of a running window against a live web page and checks what the
 * page, the canvas model and the undo history make of each action. A layer command goes from the
 * store to the page, and the page's report comes back as a session snapshot that the panels then
 * show. That round trip is asynchronous, so tests wait on the main loop for the reported state
 * before they read it or send the next step. Changes to the canvas item itself, such as its name
 * or size, are checked at once, and only the widgets that display them are waited for.
 */
#include "app/AppShellView.h"
#include "app/InspectorColumn.h"
#include "document/CanvasNodeAccessors.h"
#include "inspector/design/DesignEditorInspector.h"
#include "preview/PreviewBrowserView.h"
#include "preview/PreviewFrameView.h"
#include "preview/PreviewFrameViewCore.h"
#include "preview/PreviewNoticeView.h"
#include "tests/app/EmptyCanvasWindowTest.h"
#include "tests/support/ui/MainLoopWait.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <webkit/webkit.h>

namespace morvex::test {
namespace {

constexpr const char* kInspectedPage = "<main><section><h1>Title</h1></section><p>Body</p></main>";

// The running window's inspector over one HTML frame whose real page editor
// reports through the bridge, canvas view and store.
class DesignEditorInspectorUiTest : public EmptyCanvasWindowTest {
  protected:
    void SetUp() override {
        // A fatal assertion only leaves the function it is in, so without this wrapper a failed
        // base setup would carry on into the lines below.
        ASSERT_NO_FATAL_FAILURE(EmptyCanvasWindowTest::SetUp());
        store().showInspector(true);
        core().setCamera(CanvasCamera{1, {0, 0}});
        // Half the frame's 300 by 200 is taken off the middle of the canvas to centre it: a canvas
        // 1000 wide gives x 350, and the frame spans 350 to 650. This relies on the camera set
        // just above.
        double x = std::round(canvas().get_width() / 2.0) - 150;
        double y = std::round(canvas().get_height() / 2.0) - 100;
        frame = *model().add(
            CanvasNode::make("Frame", x, y, 300, 200, HTMLArtboardContent{kInspectedPage, false, ""}), false);
        // The frame's view has to exist before the frame is selected, and the layers looked for
        // next come from the page inside that view.
        ASSERT_TRUE(runMainLoopUntil([&] { return core().artboards().contains(frame); }));
        core().select(frame, false);
        ASSERT_TRUE(runMainLoopUntil([&] { return layer("p").has_value(); }))
            << "the selected frame's page never reported its layers";
    }

    DesignEditorInspector& inspector() { return tab->shell().inspectorColumn().designInspector(); }
    const DesignEditorSession& session() { return store().designEditorSession(); }
    // Null until the session belongs to the frame under test and has a report, so a snapshot of
    // another item is never mistaken for this one. The pointer leads into the session, so tests
    // call this again after each wait instead of keeping it.
    const DesignEditorSnapshot* snapshot() {
        if (session().itemID() != frame || !session().snapshot()) return nullptr;
        return &*session().snapshot();
    }
    // Gives the id of the first row with the tag, or nothing when there is no snapshot or no such
    // row. That makes it usable as a wait condition before the page has reported.
    std::optional<std::string> layer(const std::string& tag) {
        if (!snapshot()) return std::nullopt;
        for (const auto& row : snapshot()->layers)
            if (row.tag == tag) return row.id;
        return std::nullopt;
    }
    // Needs a snapshot to be present, so call it only after a wait has seen one. An id without a
    // row counts as not hidden.
    bool layerHidden(const std::string& id) {
        for (const auto& row : snapshot()->layers)
            if (row.id == id) return row.hidden;
        return false;
    }
    // Selects a layer inside the page, unlike core().select, which picks an item on the canvas. It
    // only sends the command, so follow it with a wait on selected(). With toggle the layer joins
    // the current selection instead of replacing it.
    void select(const std::string& id, bool toggle = false) {
        StringMap values{{"id", id}};
        if (toggle) values["toggle"] = "true";
        store().sendDesignEditorCommand("select", values);
    }
    // The ids are compared in order as well as by value, so list them in the order they were
    // selected.
    bool selected(const std::vector<std::string>& ids) {
        return snapshot() && snapshot()->selectedIDs == ids;
    }
    // Returns a fresh copy on each call, so an earlier result does not follow later edits.
    // Something must be selected, as the optional is dereferenced unchecked.
    CanvasNode item() { return *store().selectedItem(); }
    // The HTML is copied into the returned string while the temporary item is still alive.
    std::string frameHTML() { return htmlContent(item())->html; }
    // The text is set first because activation is what makes the field take up its current text.
    static void type(InspectorField& field, const std::string& text) {
        field.entry().set_text(text);
        // What Return does; an entry has no activation of its own to call.
        g_signal_emit_by_name(field.entry().gobj(), "activate");
    }

    // The item whose reports snapshot() accepts. A test that moves on to another item must assign
    // its id here, or its waits for layers never succeed.
    Uuid frame;
};

// The page's process ends: the frame says the preview is reconnecting, and
// nothing calls the lost page an editor fault the editor could reconnect.
TEST_F(DesignEditorInspectorUiTest, AFrameWhosePageProcessEndsIsReconnectingWithoutAnEditorError) {
    auto& view = dynamic_cast<PreviewFrameView&>(*core().artboards().at(frame));
    auto* browser = dynamic_cast<PreviewBrowserView*>(view.core().webView().get());
    ASSERT_TRUE(browser);
    webkit_web_view_terminate_web_process(browser->webView());
    // The view is looked up again on every poll, so the check holds even if the canvas has put a
    // new view in place of the one whose process ended.
    auto reconnecting = [&] {
        auto* shown = dynamic_cast<PreviewFrameView&>(*core().artboards().at(frame)).noticeView();
        return shown && shown->get_visible() && shown->notice().title == "Reconnecting preview\u2026";
    };
    ASSERT_TRUE(runMainLoopUntil(reconnecting)) << "the frame shows no reconnecting notice";
    auto heading = layer("h1");
    ASSERT_TRUE(heading);
    // The last snapshot still lists the heading, so this makes the editor address a page that is
    // gone. The missing error below is then tested against a real request.
    select(*heading);
    // Answered in the order asked: once this one is, so is what the editor asked the page.
    auto probe = waitForCallback<Result<std::string>>(
        [&](auto done) { browser->evaluateJavaScript("document.title", std::move(done)); });
    // Two levels are checked here: the callback must have arrived, and the result it brought must
    // be a failure.
    ASSERT_TRUE(probe && !*probe) << "a script the ended page cannot run";
    EXPECT_EQ(probe->error().code, PreviewBrowser::kPageGoneCode) << probe->error().message;
    EXPECT_TRUE(reconnecting());
    EXPECT_FALSE(session().error()) << *session().error();
    EXPECT_FALSE(inspector().errorNotice().get_visible());
    saveScreenshot(*m_running.delegate().documentWindow(), "frame-page-process-ended.png");
}

TEST_F(DesignEditorInspectorUiTest, WithNoLayerSelectedTheFrameIsRenamedAsOneStepAndSizedWithoutOne) {
    auto& identity = inspector().identity();
    EXPECT_TRUE(inspector().get_visible());
    EXPECT_EQ(tab->shell().inspectorColumn().header().title(), item().typeName());
    EXPECT_TRUE(identity.titleLabel().is_visible());
    EXPECT_EQ(identity.titleLabel().get_text(), "Frame");
    EXPECT_EQ(identity.hintLabel().get_text(), "Draw or insert HTML elements into this frame.");
    EXPECT_FALSE(identity.warningLabel().is_visible());
    EXPECT_FALSE(inspector().layerPanel().get_visible());
    EXPECT_TRUE(inspector().frameSection().get_visible());
    EXPECT_TRUE(inspector().sourceSection().get_visible());
    EXPECT_TRUE(runMainLoopUntil([&] { return inspector().rootPanel().get_visible(); }))
        << "the page root's styles come with the page's report";

    auto& properties = inspector().frameProperties();
    type(properties.nameField(), "Hero");
    EXPECT_EQ(item().title, "Hero");
    EXPECT_EQ(store().history().undoActionName(), "Rename frame");
    EXPECT_TRUE(runMainLoopUntil([&] { return identity.titleLabel().get_text() == "Hero"; }));
    // Counted after the rename, so any step added by the size edits below would show as a
    // difference.
    auto steps = store().history().undoCount();

    struct Case {
        const char* typed;
        double width;
    };
    // Text that is not a plain number leaves the width at 300, zero is raised to the minimum of 1,
    // and exponent notation is accepted. The last case keeps its full precision in the model.
    for (const auto& c : {Case{"120px", 300}, Case{"0", 1}, Case{"1e3", 1000}, Case{"120.456", 120.456}}) {
        SCOPED_TRACE(c.typed);
        type(properties.widthField(), c.typed);
        EXPECT_EQ(item().width, c.width);
    }
    // Only the display is rounded: the model still holds 120.456 while the field shows two
    // decimals.
    EXPECT_TRUE(runMainLoopUntil([&] { return properties.widthField().value() == "120.46"; }));
    type(properties.heightField(), "-5");
    EXPECT_EQ(item().height, 1);
    EXPECT_EQ(store().history().undoCount(), steps) << "sizes make no step of the history";

    // While the file on disk is in question the name is not taken.
    model().fileSync().pause(DocumentFileSync::State::conflict);
    // The frame was renamed to Hero earlier, so a refused edit must leave that title in place.
    type(properties.nameField(), "Refused");
    EXPECT_EQ(item().title, "Hero");
    model().fileSync().stop();
    // One undo goes straight from Hero back to Frame, which also shows that neither the sizes nor
    // the refused name left a step in between.
    store().undo();
    EXPECT_EQ(item().title, "Frame");

    inspector().hideButton().activate();
    EXPECT_TRUE(runMainLoopUntil([&] { return store().inspectorCollapsed(); }));
    // With the inspector hidden, the canvas no longer keeps room for it on the right.
    EXPECT_EQ(store().canvasView().viewportInsets().right, 0);
    store().showInspector(true);
}

TEST_F(DesignEditorInspectorUiTest, ASelectedLayersIdentityMenuAndHeaderActOnThePage) {
    std::string heading = *layer("h1");
    select(heading);
    auto& identity = inspector().identity();
    // Both conditions are needed: the snapshot can already name the heading before the panel has
    // been updated from it.
    ASSERT_TRUE(
        runMainLoopUntil([&] { return selected({heading}) && inspector().layerPanel().get_visible(); }));
    ASSERT_TRUE(identity.nameField());
    EXPECT_EQ(identity.nameField()->value(), snapshot()->selection->name);
    EXPECT_EQ(identity.nameSymbol(), "textformat");
    EXPECT_EQ(identity.statusLabel().get_text(), "Text");
    EXPECT_TRUE(identity.frameButton().get_visible());
    EXPECT_FALSE(identity.lockMark().get_visible());
    EXPECT_FALSE(inspector().frameSection().get_visible());
    EXPECT_FALSE(inspector().rootPanel().get_visible());

    auto items = identity.menuItems();
    // Looks in the list taken above, not in the live menu. A title that is not in the list counts
    // as disabled.
    auto enabled = [&](const std::string& title) {
        auto found = std::ranges::find(items, title, &std::pair<std::string, bool>::first);
        return found != items.end() && found->second;
    };
    EXPECT_FALSE(enabled("Group")) << "one layer cannot be grouped";
    EXPECT_TRUE(enabled("Ungroup"));
    EXPECT_TRUE(enabled("Delete"));
    EXPECT_TRUE(enabled("Lock"));

    ASSERT_TRUE(identity.chooseMenuItem("Toggle visibility"));
    ASSERT_TRUE(runMainLoopUntil([&] { return layerHidden(heading); })) << "the page never hid the layer";
    // The page reports its step just after the change itself.
    EXPECT_TRUE(runMainLoopUntil([&] { return store().history().undoActionName() == "Edit layer"; }));

    // The button is polled separately because it may be refreshed later than the history it
    // reflects. The same goes for redo after the undo.
    ASSERT_TRUE(runMainLoopUntil([&] { return inspector().undoButton().isEnabled(); }));
    inspector().undoButton().activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return !layerHidden(heading); }));
    ASSERT_TRUE(runMainLoopUntil([&] { return inspector().redoButton().isEnabled(); }));
    inspector().redoButton().activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return layerHidden(heading); }));

    // Ancestors run from the outermost inwards, so for the heading the last one is the section
    // rather than main. The parent button carries that name and selects that layer.
    ASSERT_FALSE(snapshot()->ancestors.empty()) << "the heading lies in a section";
    EXPECT_TRUE(identity.parentButton().get_visible());
    EXPECT_EQ(std::string(identity.parentButton().get_label()), snapshot()->ancestors.back().name);
    identity.parentButton().activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return selected({*layer("section")}); }))
        << "the breadcrumb did not select the parent";
    EXPECT_EQ(identity.statusLabel().get_text(), "<section>");
    EXPECT_EQ(identity.nameSymbol(), "square.dashed");
    select(heading);
    ASSERT_TRUE(runMainLoopUntil([&] { return selected({heading}); }));

    type(*identity.nameField(), "Headline");
    ASSERT_TRUE(runMainLoopUntil([&] {
        return snapshot()->selection && snapshot()->selection->name == "Headline";
    })) << "the page never renamed the layer";

    identity.frameButton().activate();
    // A snapshot without a selection means the frame itself is being inspected, so the layer is
    // dropped while the page goes on reporting.
    ASSERT_TRUE(runMainLoopUntil([&] { return snapshot() && !snapshot()->selection; }));
    EXPECT_TRUE(identity.titleLabel().is_visible());
    EXPECT_TRUE(inspector().frameSection().get_visible());
}

TEST_F(DesignEditorInspectorUiTest, APanelsEditCarriesItsLayerAndTheSelectionItWasMadeFor) {
    std::string heading = *layer("h1");
    std::string body = *layer("p");
    select(heading);
    select(body, true);
    ASSERT_TRUE(runMainLoopUntil([&] { return selected({heading, body}); }));
    auto& identity = inspector().identity();
    EXPECT_EQ(identity.statusLabel().get_text(), "2 selected");
    auto items = identity.menuItems();
    EXPECT_TRUE(std::ranges::count(items, std::pair<std::string, bool>{"Group", true}) == 1);

    // Copies the send function while two layers are selected. The copy stays tied to that
    // selection, which the later part of this test depends on.
    auto bothSend = inspector().layerPanel().context().input.send;
    bothSend("styles", {{"color", "rgb(255, 0, 0)"}});
    ASSERT_TRUE(runMainLoopUntil([&] {
        const auto& html = frameHTML();
        auto first = html.find("rgb(255, 0, 0)");
        // The second search starts one character past the first hit, so the same occurrence cannot
        // be counted twice. One hit is expected for each of the two layers.
        return first != std::string::npos && html.find("rgb(255, 0, 0)", first + 1) != std::string::npos;
    })) << "the edit did not reach both selected layers";
    EXPECT_TRUE(runMainLoopUntil([&] { return store().history().undoActionName() == "Edit layer"; }));

    select(heading);
    ASSERT_TRUE(runMainLoopUntil([&] { return selected({heading}); }));
    // The outdated blue edit is sent before the current green one. Once green is in the HTML, blue
    // would have arrived too if it had been accepted, so its absence can be checked without
    // waiting for a timeout.
    bothSend("styles", {{"color", "rgb(0, 0, 255)"}});
    inspector().layerPanel().context().input.send("styles", {{"color", "rgb(0, 128, 0)"}});
    ASSERT_TRUE(runMainLoopUntil([&] { return frameHTML().find("rgb(0, 128, 0)") != std::string::npos; }));
    EXPECT_EQ(frameHTML().find("rgb(0, 0, 255)"), std::string::npos)
        << "an edit made for the earlier selection reached the page";
}

TEST_F(DesignEditorInspectorUiTest, WhileThePageEditsTextUndoAndRedoStayAvailable) {
    std::string heading = *layer("h1");
    select(heading);
    ASSERT_TRUE(
        runMainLoopUntil([&] { return selected({heading}) && inspector().layerPanel().get_visible(); }));
    // The history starts out empty, so the buttons enabled further down owe it to the text editing
    // and not to a recorded step.
    ASSERT_FALSE(store().canUndo());
    EXPECT_FALSE(inspector().undoButton().isEnabled());
    EXPECT_FALSE(inspector().redoButton().isEnabled());

    ASSERT_TRUE(inspector().identity().chooseMenuItem("Select children / edit text"));
    ASSERT_TRUE(runMainLoopUntil([&] { return snapshot()->editingText; }))
        << "the page never began editing the text";
    EXPECT_EQ(inspector().identity().statusLabel().get_text(), "Editing text · Esc to finish");
    EXPECT_TRUE(inspector().undoButton().isEnabled());
    EXPECT_TRUE(inspector().redoButton().isEnabled());
}

TEST_F(DesignEditorInspectorUiTest, ALooseLayersPanelMovesTheCanvasItemAsOneStep) {
    auto loose = CanvasNode::make("Note", 40, 60, 200, 80, HTMLArtboardContent{"<p>Note</p>", false, ""});
    // The text kind is what makes this item a loose layer; its content type is the same as that of
    // the fixture's frame.
    loose.canvasKind = HTMLCanvasKind::text;
    auto id = *model().add(loose, false);
    ASSERT_TRUE(runMainLoopUntil([&] { return core().artboards().contains(id); }));
    // Must come before the wait for the paragraph below, since snapshot() ignores reports for any
    // item but this one.
    frame = id;
    core().select(id, false);
    ASSERT_TRUE(runMainLoopUntil([&] { return layer("p").has_value(); }));
    select(*layer("p"));
    ASSERT_TRUE(
        runMainLoopUntil([&] { return selected({*layer("p")}) && inspector().layerPanel().get_visible(); }));
    EXPECT_FALSE(inspector().identity().frameButton().get_visible())
        << "a loose layer has no frame to go back to";

    // For a loose layer the panel shows the canvas item's own title and geometry: x 40 reads as
    // 40.0px and the width of 200 as 200.0px.
    const auto& shown = inspector().layerPanel().context().input.selection;
    EXPECT_EQ(shown.name, "Note");
    EXPECT_EQ(shown.styles.at("left"), "40.0px");
    EXPECT_EQ(shown.styles.at("width"), "200.0px");

    // This edit goes to the canvas model and not through the page, so the new x and its undo step
    // can be checked without a wait. Only the panel's text follows later.
    inspector().layerPanel().context().input.send("styles", {{"left", "24px"}});
    EXPECT_EQ(item().x, 24);
    EXPECT_EQ(store().history().undoActionName(), "Change layer geometry");
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return inspector().layerPanel().context().input.selection.styles.at("left") == "24.0px"; }));
}

TEST_F(DesignEditorInspectorUiTest, AnEditorErrorIsShownUntilTheReconnectedEditorReports) {
    EXPECT_FALSE(inspector().errorNotice().get_visible());
    // Calls the canvas hook directly, so the error is raised while the page itself is still
    // running and able to answer the reconnect.
    store().canvasView().hooks.onDesignEditorError(frame, "The page editor stopped.");
    ASSERT_TRUE(inspector().errorNotice().get_visible());
    EXPECT_EQ(inspector().errorLabel().get_text(), "The page editor stopped.");
    // This wait is meant to run out: the notice has to stay up for the whole half second with
    // nobody touching it.
    EXPECT_FALSE(runMainLoopUntil([&] { return !inspector().errorNotice().get_visible(); },
                                  std::chrono::milliseconds(500)))
        << "the error went before anyone reconnected";
    inspector().reconnectButton().activate();
    EXPECT_TRUE(runMainLoopUntil([&] { return !inspector().errorNotice().get_visible(); }))
        << "the page's answer to the reconnect cleared nothing";
}

TEST_F(DesignEditorInspectorUiTest, OnlyItemsWhosePageRunsTheEditorGetTheDesignInspectorAndItsHeader) {
    auto& column = tab->shell().inspectorColumn();
    EXPECT_TRUE(column.designInspector().header().get_visible());
    EXPECT_FALSE(column.collapseButton().get_visible());

    auto story = *model().add(
        CanvasNode::make("Card", 0, 0, 200, 150,
                         StoryArtboardContent{"http://127.0.0.1:9", "card--primary", {}, {}, {}}),
        false);
    core().select(story, false);
    // Only the selection is waited for, as the checks that follow look at the inspector's widgets
    // and need nothing from the story's page.
    ASSERT_TRUE(runMainLoopUntil([&] { return store().selectedItemID() == story; }));
    EXPECT_TRUE(inspector().get_visible());
    EXPECT_EQ(inspector().identity().titleLabel().get_text(), "Card");
    EXPECT_EQ(inspector().identity().hintLabel().get_text(), "Visual edits apply only to this instance.");
    EXPECT_FALSE(inspector().frameSection().get_visible()) << "a story has no frame of its own here";
    EXPECT_FALSE(inspector().rootPanel().get_visible());
    EXPECT_FALSE(inspector().sourceSection().get_visible());
    // The story inspector is looked at only where the column has one; the checks above hold either
    // way.
    if (column.storyInspector()) {
        EXPECT_TRUE(column.storyInspector()->get_visible()) << "the story's own inspector follows";
    }

    auto web = *model().add(CanvasNode::make("Site", 0, 300, 200, 150, WebPageContent{"https://example.com"}),
                            false);
    core().select(web, false);
    ASSERT_TRUE(runMainLoopUntil([&] { return store().selectedItemID() == web; }));
    // A plain web page gets no design inspector, so its header goes as well and the column's own
    // collapse button takes over. At the start of the test it was the other way round.
    EXPECT_FALSE(inspector().get_visible());
    EXPECT_FALSE(column.designInspector().header().get_visible());
    EXPECT_TRUE(column.collapseButton().get_visible());
}

} // namespace
} // namespace morvex::test
