/*
 * Uses the text and image controls of the window's own design inspector on a page with one
 * paragraph and one picture, and checks the saved HTML, the reported session and the history after
 * each change. A test selects a layer, waits for its section to be mapped, and then works through
 * the controls in order, each edit starting from the page the last one left. Edits that leave
 * recognisable text in the HTML go through expectOneStep(); the others are checked against the
 * session snapshot with the same count of steps. Nothing is read straight after an edit without
 * waiting, because the page reports back later.
 */
#include "app/AppShellView.h"
#include "app/InspectorColumn.h"
#include "document/CanvasNodeAccessors.h"
#include "inspector/design/DesignEditorProperties.h"
#include "inspector/design/DesignImageSection.h"
#include "inspector/design/DesignTypographySection.h"
#include "platform/AtomicFile.h"
#include "tests/app/EmptyCanvasWindowTest.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ui/MainLoopWait.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace morvex::test {
namespace {

// The reserved .invalid domain never resolves, so the starting picture cannot load. The fixed 40px
// size still gives its layer a box.
constexpr const char* kTextImageFramePage =
    R"(<main style="position:relative;width:300px;height:200px"><p style="margin:0">Hello</p>)"
    R"(<img src="https://images.invalid/start.png" alt="Start" style="width:40px;height:40px"></main>)";

// The text and image sections of the running window's design inspector
// over one HTML frame: the column shows what the frame's real page editor
// reports and every change goes back to it through the tab's store.
class DesignTextImageInspectorUiTest : public EmptyCanvasWindowTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EmptyCanvasWindowTest::SetUp());
        core().setCamera(CanvasCamera{1, {0, 0}});
        // Half the canvas less half the 300 × 200 frame centres it, which holds because the camera
        // above has scale 1 and no offset.
        double x = std::round(canvas().get_width() / 2.0) - 150;
        double y = std::round(canvas().get_height() / 2.0) - 100;
        frame = *model().add(
            CanvasNode::make("Frame", x, y, 300, 200, HTMLArtboardContent{kTextImageFramePage, false, ""}),
            false);
        ASSERT_TRUE(runMainLoopUntil([&] { return core().artboards().contains(frame); }));
        core().select(frame, false);
        // Both layers are awaited, as select() dereferences the layer id without checking it.
        ASSERT_TRUE(runMainLoopUntil([&] { return layer("p").has_value() && layer("img").has_value(); }))
            << "the selected frame's page never reported its layers";
    }

    // The panel is looked up through the shell on each call, so no reference is kept across
    // changes to the inspector.
    DesignEditorProperties& panel() { return tab->shell().inspectorColumn().designInspector().layerPanel(); }
    DesignTypographySection& typography() { return panel().typography(); }
    DesignImageSection& image() { return panel().image(); }

    const DesignEditorSession& session() { return store().designEditorSession(); }
    std::optional<std::string> layer(const std::string& tag) {
        if (session().itemID() != frame || !session().snapshot()) return std::nullopt;
        const auto& layers = session().snapshot()->layers;
        auto found = std::ranges::find_if(layers, [&](const auto& entry) { return entry.tag == tag; });
        if (found == layers.end()) return std::nullopt;
        return found->id;
    }
    std::string frameHTML() {
        for (const auto& item : model().items())
            if (item.id == frame) return htmlContent(item) ? htmlContent(item)->html : "";
        return "";
    }
    bool selected(const std::string& id) {
        const auto& snapshot = session().snapshot();
        // True only for the reported single selection, not for a command that is still on its way
        // to the page.
        return snapshot && snapshot->selection && snapshot->selection->id == id;
    }

    // Selects the page's first layer of `tag`; the inspector then shows `section`.
    void select(const std::string& tag, Gtk::Widget& section) {
        std::string id = *layer(tag);
        store().sendDesignEditorCommand("select", {{"id", id}});
        // The report and the widget are awaited together: the page may confirm the selection
        // before the column has switched to the right section.
        ASSERT_TRUE(runMainLoopUntil([&] { return selected(id) && section.get_mapped(); }))
            << "the inspector never showed the layer's section";
    }

    // Runs `change` and waits until the frame's saved page holds every one
    // of `written`; the change must have been exactly one step of the
    // document's history.
    void expectOneStep(const std::vector<std::string>& written, const std::function<void()>& change) {
        // front() needs at least one entry in `written`, so an empty list is not allowed.
        SCOPED_TRACE(written.front());
        std::size_t steps = store().history().undoCount();
        change();
        // The whole page is searched, not one element's style, so a text proves the change only if
        // it was absent before.
        ASSERT_TRUE(runMainLoopUntil([&] {
            return std::ranges::all_of(written, [&](const std::string& text) {
                return frameHTML().find(text) != std::string::npos;
            });
        })) << frameHTML()
            << (session().error() ? "\nerror: " + *session().error() : "");
        // The count is compared for equality, so an edit that splits into two steps runs into the
        // timeout, and the message then gives the difference.
        EXPECT_TRUE(runMainLoopUntil([&] { return store().history().undoCount() == steps + 1; }))
            << store().history().undoCount() - steps << " steps";
    }

    static void type(InspectorField& field, const std::string& text) {
        field.entry().set_text(text);
        // What Return does in the entry.
        g_signal_emit_by_name(field.entry().gobj(), "activate");
    }

    Uuid frame;
};

TEST_F(DesignTextImageInspectorUiTest, EveryTypographyControlWritesItsStyleAsOneStep) {
    ASSERT_NO_FATAL_FAILURE(select("p", typography()));
    // The paragraph sets no weight of its own and therefore has the initial 400, listed as
    // Regular.
    EXPECT_EQ(typography().weight().currentTitle(), "Regular");
    EXPECT_EQ(typography().sizing().currentTitle(), "Fixed");

    // A catalog family with weights 300, 400 and 700 and no italics: the
    // layer's 400 stays, the style is set upright in the same step.
    expectOneStep({"font-family: &quot;Roboto Slab&quot;, serif", "font-weight: 400", "font-style: normal",
                   "data-morvex-font=\"roboto-slab\""},
                  [&] { typography().family().menu().choose(std::string(R"("Roboto Slab", serif)")); });
    // The written style spells the quotes as &quot; because it sits inside an attribute. The menu
    // has to show the reported 400 before another weight is picked.
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return typography().weight().checkedIds() == std::vector<std::string>{"400"}; }));
    expectOneStep({"font-weight: 700"}, [&] { typography().weight().choose("700"); });
    EXPECT_TRUE(runMainLoopUntil([&] { return typography().weight().currentTitle() == "Bold"; }));

    expectOneStep({"font-size: 24px"}, [&] { type(typography().size(), "24"); });
    EXPECT_TRUE(runMainLoopUntil([&] { return typography().size().value() == "24"; })) << "shown at once";
    // The distances count from the start of the drag at 24, so 6 points end at 30px. The sizes
    // passed on the way must not leave steps of their own.
    expectOneStep({"font-size: 30px"}, [&] {
        for (double x : {1.0, 2.0, 4.0, 6.0})
            ASSERT_TRUE(typography().size().scrubTo(x, {}));
        typography().size().finishScrub();
    });

    // The word "auto" is translated in both directions: CSS calls it normal, and the field shows
    // the reported value as Auto.
    expectOneStep({"line-height: normal"}, [&] { type(typography().lineHeight(), "auto"); });
    EXPECT_TRUE(runMainLoopUntil([&] { return typography().lineHeight().value() == "Auto"; }));
    expectOneStep({"letter-spacing: 1.25px"}, [&] { type(typography().letterSpacing(), "1.25"); });
    expectOneStep({"text-align: center"}, [&] { typography().align().choose("center"); });
    expectOneStep({"color: rgb(255, 0, 0)"}, [&] { type(typography().color().hexField(), "FF0000"); });

    // The sizing mode is checked through the reported layer and the menu title, so the step is
    // counted by hand instead of through expectOneStep().
    std::size_t steps = store().history().undoCount();
    typography().sizing().choose("auto-width");
    EXPECT_TRUE(runMainLoopUntil([&] {
        return session().snapshot()->selection->textSizing == std::optional<std::string>("auto-width") &&
               typography().sizing().currentTitle() == "Auto width";
    }));
    EXPECT_TRUE(runMainLoopUntil([&] { return store().history().undoCount() == steps + 1; }));

    // Entering text editing is a state of the page, visible in the snapshot; it is not expected to
    // write anything to the document here.
    typography().editText().activate();
    EXPECT_TRUE(runMainLoopUntil([&] { return session().snapshot()->editingText; }))
        << "the page never began editing the text";
    EXPECT_FALSE(session().error());
}

TEST_F(DesignTextImageInspectorUiTest, ImageControlsSetTheSourceAltFitAndFocalPoint) {
    // The server is local to the test and so outlives both the page's load of the picture and the
    // later fetch into the asset store.
    LoopbackHttpServer server;
    server.route("/logo.png", {.contentType = "image/png", .body = encodedImage(12, 8)});
    ASSERT_NO_FATAL_FAILURE(select("img", image()));
    EXPECT_TRUE(image().url().get_visible());
    EXPECT_FALSE(image().savedRow().get_visible());
    // The page sets neither property, so these are the CSS initial values: object-fit fill, titled
    // Stretch, and a centred object-position.
    EXPECT_EQ(image().fit().currentTitle(), "Stretch");
    EXPECT_EQ(image().position().value(), "50% 50%");

    // The address is put together at run time because it depends on the server just started.
    std::string linked = server.baseURL() + "/logo.png";
    expectOneStep({"src=\"" + linked + "\""}, [&] { type(image().url(), linked); });
    EXPECT_TRUE(runMainLoopUntil([&] { return image().url().value() == linked; }));
    expectOneStep({"alt=\"A logo\""}, [&] { type(image().alt(), "A logo"); });
    expectOneStep({"object-fit: cover"}, [&] { image().fit().choose("cover"); });
    EXPECT_TRUE(runMainLoopUntil([&] { return image().fit().currentTitle() == "Fill / crop"; }));
    expectOneStep({"object-position: 25% 75%"}, [&] { type(image().position(), "25% 75%"); });

    // The linked picture is fetched into the document's asset store.
    expectOneStep({"src=\"morvex-asset://stored/"}, [&] { image().embed().activate(); });
    // Once the source points into the store, the row for saved pictures takes the place of the URL
    // field, the reverse of the state checked at the start.
    EXPECT_TRUE(
        runMainLoopUntil([&] { return image().savedRow().get_visible() && !image().url().get_visible(); }));

    // Replacing from a file goes through the file chooser and the store too.
    std::filesystem::path photo = m_home.root() / "photo.png";
    // The file is 6 × 6 where the served picture was 12 × 8, so the two differ and should not end
    // up with the same source.
    ASSERT_TRUE(writeFileAtomically(photo, encodedImage(6, 6)));
    // A copy is needed because the snapshot is replaced by later reports. Embedding has already
    // given the source the stored prefix, so only the comparison with this value shows that the
    // replacement arrived.
    std::string before = *session().snapshot()->selection->imageSource;
    std::size_t steps = store().history().undoCount();
    image().replace().activate();
    // The chooser stays open until it is answered, so the source can change only after this call.
    ASSERT_TRUE(answerOpenPanel(photo));
    EXPECT_TRUE(runMainLoopUntil([&] {
        const auto& source = session().snapshot()->selection->imageSource;
        return source && *source != before && source->starts_with("morvex-asset://stored/");
    }));
    // Copying the file into the store and changing the source must together undo as one step.
    EXPECT_TRUE(runMainLoopUntil([&] { return store().history().undoCount() == steps + 1; }));
    EXPECT_FALSE(session().error());
}

} // namespace
} // namespace morvex::test
