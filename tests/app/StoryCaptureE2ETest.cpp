/*
 * Drives the running application against a real Storybook project and checks that a placed story
 * can be copied into an HTML frame that stands on its own. The peer project is copied and restyled
 * first, then the port is checked, and only then does the application start and connect to the
 * project. The story is placed through the store, its artboard appears in the canvas, and the
 * frame's menu action adds a new node to the model. The final checks read that node's HTML, the
 * undo history and the canvas's capture leases.
 */
#include "app/DocumentWindow.h"
#include "app/MorvexDocumentContext.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "document/FrameAssets.h"
#include "store/AppStore.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/StorybookPortGuard.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/RecordingBrowser.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <set>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kCaptureStorybookPeer = sourcePath("tests/peers/storybook");

// A button of the peer project with a style sheet and a picture of its own,
// both imported as a project's components import them.
void styleThePeersButton(const fs::path& project) {
    // The colour and the class name are what the test later looks for in the copied HTML, so
    // change them in both places or the checks fail.
    writeText(project / "src/button.css",
              ".button--primary {\n  background-color: rgb(12, 34, 200);\n  border-radius: 7px;\n}\n");
    std::ofstream(project / "src/mark.png", std::ios::binary) << encodedImage(8, 8);
    writeText(project / "src/Button.jsx",
              "import './button.css';\nimport mark from './mark.png';\n\n"
              "export function Button({ label, primary, onClick }) {\n  return (\n"
              "    <button type=\"button\" className={primary ? 'button button--primary' : 'button'} "
              "onClick={onClick}>\n      <img src={mark} alt=\"\" width=\"8\" height=\"8\" />\n"
              "      {label}\n    </button>\n  );\n}\n");
}

TEST(StoryCaptureE2ETest, AStoryOfTheProjectBecomesAnHTMLFrameKeepingItsAuthoredStylesAndFiles) {
    // Without the peer's installed Storybook there is no server to capture from, so the test is
    // skipped and not failed.
    if (!fs::exists(kCaptureStorybookPeer / "node_modules/.bin/storybook"))
        GTEST_SKIP() << "run tests/peers/install.sh first";
    TempHome home;
    RecordingBrowser browser{home.root()};
    fs::path project = makePeerRepository(kCaptureStorybookPeer);
    styleThePeersButton(project);
    // Morvex keeps the servers it started for the next run; this test's goes with it.
    StorybookPortGuard storybookPort(6006);
    // Checked before the application starts: a server already on the port could answer for another
    // project and the test would read its stories.
    ASSERT_TRUE(storybookPort.free()) << "a server left behind";

    // Declared after the home, the browser and the port guard, so it is destroyed before them, as
    // locals go in reverse order.
    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto tab = running.delegate().activeContext();
    ASSERT_TRUE(tab);
    AppStore& store = tab->store();
    CanvasModel& model = tab->model();
    CanvasView& canvas = tab->canvasView();
    running.delegate().documentWindow()->set_default_size(1400, 900);
    ASSERT_NO_FATAL_FAILURE(connectThroughPanel(store, project));
    XTestPointer pointer;
    ASSERT_TRUE(pointer.available());
    ASSERT_TRUE(pointer.focusWindow(canvas));

    auto story = placeStory(store, "components-button--primary");
    ASSERT_TRUE(story);
    // The artboard is made on a later turn of the main loop. The lookup with at() below throws if
    // the story has no artboard yet.
    ASSERT_TRUE(runMainLoopUntil([&] { return canvas.core().artboards().contains(*story); }, 60s));
    auto& frame = *canvas.core().artboards().at(*story);
    auto entries = frame.artboardMenu();
    ASSERT_TRUE(std::ranges::any_of(entries, [](const FrameMenuEntry& entry) {
        return entry.title == "Copy to HTML Frame" && entry.action == FrameMenuAction::copyToHTML;
    }));

    // The preview may still be preparing: the person tries again, as the alert says.
    std::set<Uuid> before;
    // Remembers what the canvas held before the copy, so an HTML node that was already there is
    // not taken for the new one.
    for (const auto& item : model.items())
        before.insert(item.id);
    std::optional<CanvasNode> copy;
    // Has a side effect: it stores the new HTML node in `copy`, which the checks below read.
    // Calling it again is harmless.
    auto copied = [&] {
        for (const auto& item : model.items())
            if (htmlContent(item) && !before.contains(item.id)) copy = item;
        return copy.has_value();
    };
    // Each attempt ends when a copy appears, when an alert shows or after 60 seconds, and six
    // attempts are the limit. An alert from the last attempt has to be answered first: while it
    // stays visible, the wait below ends at once.
    for (int attempt = 0; attempt < 6 && !copied(); ++attempt) {
        if (auto* alert = visibleAlert()) alert->response(Gtk::ResponseType::OK);
        // The artboard is looked up anew each time, as the main loop has run since `frame` was
        // taken.
        canvas.core().artboards().at(*story)->performMenuAction(FrameMenuAction::copyToHTML);
        (void)runMainLoopUntil([&] { return copied() || visibleAlert(); }, 60s);
    }
    ASSERT_TRUE(copy) << "no HTML frame appeared; the alert says: "
                      << (visibleAlert() ? std::string(visibleAlert()->property_text().get_value())
                                         : "nothing");

    EXPECT_EQ(copy->title, "Button / Primary Frame");
    EXPECT_EQ(store.history().undoActionName(), "Copy to HTML Frame");
    const std::string& html = htmlContent(*copy)->html;
    EXPECT_NE(html.find("data-morvex-design-root"), std::string::npos);
    auto authored = html.find("data-morvex-authored-css");
    // This must stop the test: the next search starts at this position, and a search from npos
    // finds nothing.
    ASSERT_NE(authored, std::string::npos);
    // Searching from the marker onwards means that text before the authored styles cannot satisfy
    // the check.
    EXPECT_NE(html.find(".button--primary", authored), std::string::npos) << "the project's own rule is kept";
    EXPECT_NE(html.find("rgb(12, 34, 200)"), std::string::npos);
    EXPECT_NE(html.find("Save"), std::string::npos) << "the story's markup is kept";
    EXPECT_NE(html.find("src=\"morvex-asset://project/src/mark.png"), std::string::npos)
        << "the picture links to the project's file";
    EXPECT_EQ(html.find(model.workspace()->storybookURL), std::string::npos)
        << "nothing depends on the Storybook server any more";
    // A lease that outlived the copy would still be listed here.
    EXPECT_TRUE(canvas.core().componentCaptureLeases().empty()) << "the capture gave its lease back";
}

} // namespace
} // namespace morvex::test
