/*
 * Changes a live story's controls in the inspector and follows each change to two ends: the args
 * saved in the selected node and the args the Storybook page renders with. The saved side is read
 * from the store, the rendered side by running JavaScript in the preview's web view. Both arrive
 * on later turns of the main loop, so the checks poll with a time limit. The steps build on each
 * other, since the values set early are the ones that the undo and manual-text checks rely on. At
 * the end a real pointer click opens the story in the recording browser.
 */
#include "app/AppShellView.h"
#include "app/DocumentWindow.h"
#include "app/InspectorColumn.h"
#include "app/MorvexDocumentContext.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "preview/PreviewBrowser.h"
#include "preview/PreviewFrameView.h"
#include "preview/PreviewFrameViewCore.h"
#include "store/AppStore.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/StorybookPortGuard.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/support/RecordingBrowser.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <iostream>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kInspectorStorybookPeer = sourcePath("tests/peers/storybook");

// The args the story's live page renders with now, as Storybook's own args store holds them.
std::optional<nlohmann::json> renderedArgs(CanvasView& canvas, const Uuid& id, const std::string& storyID) {
    // An absent artboard, one that is no preview or a preview without a web view gives nullopt,
    // which a polling caller reads as "not yet".
    auto view = canvas.core().artboards().find(id);
    if (view == canvas.core().artboards().end()) return std::nullopt;
    auto* preview = dynamic_cast<PreviewFrameView*>(view->second.get());
    if (!preview || !preview->core().webView()) return std::nullopt;
    std::optional<Result<std::string>> answer;
    // The script yields a JSON string of the args, or of null when the store or the story is not
    // there. The story id goes in through dump(), which quotes and escapes it as a JavaScript
    // literal.
    preview->core().webView()->callAsyncJavaScript(
        "const store = window.__STORYBOOK_PREVIEW__ && window.__STORYBOOK_PREVIEW__.storyStoreValue;\n"
        "const args = store && store.args && store.args.get(" +
            nlohmann::json(storyID).dump() +
            ");\n"
            "return JSON.stringify(args || null);",
        [&](Result<std::string> result) { answer = std::move(result); });
    // The answer comes through the main loop, so it has to run here. The second test catches a
    // script that ended in an error.
    if (!runMainLoopUntil([&] { return answer.has_value(); }, 10s) || !*answer) return std::nullopt;
    // The answer is decoded twice, as the script returns text that is itself JSON: the first pass
    // turns "{\"count\":3}" into {"count":3}, the second makes an object of it. With exceptions
    // turned off, bad input gives a discarded value, which fails the type tests below.
    auto outer = nlohmann::json::parse(**answer, nullptr, false);
    if (!outer.is_string()) return std::nullopt;
    auto args = nlohmann::json::parse(outer.get<std::string>(), nullptr, false);
    // A story the page does not know answers null, which parses well but is no object.
    if (!args.is_object()) return std::nullopt;
    return args;
}

TEST(StoryInspectorE2ETest, ControlsOfTheSelectedStoryReRenderItsLivePage) {
    if (!fs::exists(kInspectorStorybookPeer / "node_modules/.bin/storybook"))
        GTEST_SKIP() << "run tests/peers/install.sh first";
    TempHome home;
    RecordingBrowser browser{home.root()};
    fs::path project = makePeerRepository(kInspectorStorybookPeer);
    // Five args give five kinds of control: text, boolean, number, select and colour. Primary
    // overrides two of the defaults, so the page starts with the label Save and with primary true,
    // while count, size and tint keep the values of the component.
    writeText(project / "src/Button.stories.jsx",
              "import { Button } from './Button.jsx';\n\n"
              "export default {\n  title: 'Components/Button',\n  component: Button,\n"
              "  args: { label: 'Button', primary: false, count: 1, size: 'small', tint: '#000000' },\n"
              "  argTypes: {\n"
              "    count: { control: 'number', description: 'How many' },\n"
              "    size: { control: 'select', options: ['small', 'large'] },\n"
              "    tint: { control: 'color' },\n"
              "  },\n};\n\n"
              "export const Primary = { args: { primary: true, label: 'Save' } };\n");
    // Morvex keeps the servers it started for the next run; this test\'s goes with it.
    StorybookPortGuard storybookPort(6006);
    ASSERT_TRUE(storybookPort.free()) << "a server left behind";

    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto tab = running.delegate().activeContext();
    ASSERT_TRUE(tab);
    AppStore& store = tab->store();
    CanvasView& canvas = tab->canvasView();
    auto& window = *running.delegate().documentWindow();
    window.set_default_size(1400, 900);
    ASSERT_NO_FATAL_FAILURE(connectThroughPanel(store, project));
    XTestPointer pointer;
    ASSERT_TRUE(pointer.available());
    ASSERT_TRUE(pointer.focusWindow(canvas));

    const std::string storyID = "components-button--primary";
    std::optional<Uuid> id = placeStory(store, storyID);
    ASSERT_TRUE(id);
    // The inspector and the args helpers below work on the selected item, so the story has to stay
    // selected for the rest of the test.
    canvas.select(*id, true);
    ASSERT_EQ(store.selectedItemID(), id);

    StoryInspectorView* inspector = tab->shell().inspectorColumn().storyInspector();
    ASSERT_TRUE(inspector) << "the real canvas reads story controls";
    // The controls need the Storybook server to answer, hence the long limit. One row is awaited,
    // then the loop below checks the full set.
    ASSERT_TRUE(runMainLoopUntil([&] { return inspector->properties().row("tint") != nullptr; }, 90s))
        << "controls never appeared: " << inspector->loader().message();
    for (const char* name : {"label", "primary", "count", "size", "tint"})
        EXPECT_TRUE(inspector->properties().row(name)) << name;
    saveScreenshot(window, "story-inspector-1-controls.png");

    auto args = [&] { return storyContent(*store.selectedItem())->args; };
    auto arg = [&](const std::string& key) {
        auto all = args();
        return all.contains(key) ? all.at(key) : "<none>";
    };
    // A button's activation, like its click, lands on a later turn of the main loop.
    auto argBecomes = [&](const std::string& key, const std::string& expected) {
        return runMainLoopUntil([&] { return arg(key) == expected; }, 5s);
    };
    // Asks the page again until it shows the value. Each question runs the main loop itself, for
    // up to 10 seconds, inside this wait. The comparison is between JSON values, so the number 3
    // does not match the string "3".
    auto pageShows = [&](const char* key, const nlohmann::json& expected) {
        return runMainLoopUntil(
            [&] {
                auto rendered = renderedArgs(canvas, *id, storyID);
                return rendered && rendered->contains(key) && (*rendered)[key] == expected;
            },
            15s);
    };

    // Text, number and colour: typed, then applied by Return or the apply button.
    auto* label = inspector->properties().row("label");
    label->entry()->set_text("Morvex");
    label->applyButton()->activate();
    // A typed value is saved as the prefix followed by its JSON text, so a string keeps its quotes
    // here while a number such as 3 below has none.
    EXPECT_TRUE(argBecomes("label", "@morvex-json:\"Morvex\"")) << arg("label");
    EXPECT_EQ(store.history().undoActionName(), "Change component properties");
    EXPECT_TRUE(pageShows("label", "Morvex"));

    auto* count = inspector->properties().row("count");
    count->entry()->set_text("5px");
    // The button's state is read straight after the text is set, with no wait between them.
    EXPECT_FALSE(count->applyButton()->get_sensitive()) << "no number, no apply";
    count->entry()->set_text("3");
    count->applyButton()->activate();
    EXPECT_TRUE(argBecomes("count", "@morvex-json:3")) << arg("count");
    EXPECT_TRUE(pageShows("count", 3));

    auto* tint = inspector->properties().row("tint");
    // A copy of the args taken before the refused entry, to compare the whole map and not just the
    // colour.
    auto before = args();
    tint->entry()->set_text("notacolour");
    tint->applyButton()->activate();
    // Waiting for the refusal first makes the comparison below meaningful: by then the entry has
    // been handled.
    EXPECT_TRUE(runMainLoopUntil([&] { return tint->refusal().get_visible(); }, 5s));
    EXPECT_EQ(args(), before) << "a refused colour changes nothing";
    tint->entry()->set_text("#ff0000");
    tint->applyButton()->activate();
    EXPECT_TRUE(runMainLoopUntil([&] { return !tint->refusal().get_visible(); }, 5s));
    EXPECT_TRUE(pageShows("tint", "#ff0000"));

    // Boolean and select.
    auto* primary = inspector->properties().row("primary");
    ASSERT_TRUE(primary->checkButton());
    // Starts ticked because Primary's own args override the component's false.
    EXPECT_TRUE(primary->checkButton()->get_active());
    primary->checkButton()->set_active(false);
    EXPECT_TRUE(argBecomes("primary", "@morvex-json:false")) << arg("primary");
    EXPECT_TRUE(pageShows("primary", false));

    auto* size = inspector->properties().row("size");
    ASSERT_TRUE(size->menu());
    // The menu's choices are named by their JSON text, so the quotes belong to the value.
    size->menu()->choose("\"large\"");
    EXPECT_TRUE(argBecomes("size", "@morvex-json:\"large\"")) << arg("size");
    EXPECT_TRUE(pageShows("size", "large"));
    saveScreenshot(window, "story-inspector-2-changed.png");

    // The manual field shows plain values only and each change is one step back.
    EXPECT_EQ(inspector->manualArgs().text(), "");
    ASSERT_TRUE(inspector->properties().row("size")->resetButton().get_visible());
    inspector->properties().row("size")->resetButton().activate();
    // Reset removes the key from the node instead of writing the default back, so the story's own
    // value applies again.
    EXPECT_TRUE(argBecomes("size", "<none>"));
    // One undo returns exactly to the state before the reset, where the size was large.
    store.undo();
    EXPECT_TRUE(argBecomes("size", "@morvex-json:\"large\"")) << arg("size");
    EXPECT_TRUE(pageShows("size", "large"));

    // A plain pair applied by hand replaces the typed value of its key and
    // leaves the other typed values, which the text cannot show.
    inspector->manualArgs().textView().get_buffer()->set_text("label: Plain");
    inspector->manualArgs().applyButton().activate();
    // Saved without the prefix, unlike the label typed in its own row: a plain pair is stored as
    // it was written.
    EXPECT_TRUE(argBecomes("label", "Plain"));
    // The size was absent from the applied text and must survive it.
    EXPECT_EQ(arg("size"), "@morvex-json:\"large\"");
    EXPECT_EQ(inspector->manualArgs().text(), "label: Plain");
    EXPECT_TRUE(pageShows("label", "Plain"));

    // Where the story comes from: the peer's index names its file, and
    // Storybook opens in the browser at the frame's own address.
    EXPECT_EQ(inspector->identity().storyID().get_text().raw(), storyID);
    EXPECT_TRUE(inspector->source().storyFileButton().get_sensitive());
    auto& openInStorybook = inspector->source().storybookButton();
    ASSERT_TRUE(openInStorybook.get_sensitive());
    // This one button is clicked with the real pointer, which therefore has to be over its centre
    // first.
    ASSERT_TRUE(pointer.moveTo(openInStorybook, openInStorybook.get_width() / 2.0,
                               openInStorybook.get_height() / 2.0));
    ASSERT_TRUE(pointer.click());
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            auto opened = browser.opened();
            // Only the end of the latest address is compared, so the server's host and port do not
            // matter.
            return !opened.empty() && opened.back().ends_with("?path=/story/" + storyID);
        },
        10s));
}

} // namespace
} // namespace morvex::test
