// Two people on one workspace canvas, each in a running application of their
// own: this test process is Ann's instance, and it starts itself again as
// Bob's (with his own home, session bus and keyring) on the same display.
// Both work against the stand-in workspace server of tests/peers (installed
// by tests/peers/install.sh) and tell each other through step files what
// they did, so each can check what its own canvas shows of the other.
#include "app/AppDelegate.h"
#include "app/DocumentWindow.h"
#include "app/MorvexDocumentContext.h"
#include "canvas/CanvasInput.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "canvas/RemoteCursorOverlay.h"
#include "document/CanvasModel.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/InstanceSteps.h"
#include "tests/app/SecondInstance.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/preview/ScreenCapture.h"
#include "tests/support/TempHome.h"
#include "tests/support/WorkspaceServerPeer.h"
#include "tests/support/ui/Artifacts.h"
#include "tests/support/ui/MainLoopWait.h"
#include "workspace/client/WorkspaceHub.h"
#include "workspace/controller/WorkspaceDocumentController.h"
#include "workspace/views/WorkspaceConnectionStatus.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <gtkmm.h>

// Xlib's macros clash with glibmm's names: after every gtkmm header.
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

namespace morvex::test {
namespace {

using Context = AppDelegate::Context;

// Set in Bob's instance only: the folder of the steps the two exchange.
constexpr const char* kStepsVariable = "MORVEX_TEST_INSTANCE_STEPS";

// Both windows have one size, side by side on the test display's 1600-pixel
// width, so both canvases show the same part of the canvas at one camera.
constexpr int kWindowWidth = 790;
constexpr int kWindowHeight = 860;
constexpr int kBobsWindowLeft = 805;
// How far apart two positions may lie after the display rounded the pointer
// to whole pixels.
constexpr double kPointTolerance = 1;

// Without a window manager every window opens at the screen's corner in its
// default size; the display is told directly where each goes.
void placeWindow(Gtk::Window& window, int left) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    XMoveResizeWindow(display, gdk_x11_surface_get_xid(surface), left, 0, kWindowWidth, kWindowHeight);
    XSync(display, False);
}

bool near(CanvasPoint a, CanvasPoint b) {
    return std::abs(a.x - b.x) <= kPointTolerance && std::abs(a.y - b.y) <= kPointTolerance;
}

bool near(const CanvasRect& a, const CanvasRect& b) {
    return near(CanvasPoint{a.x, a.y}, CanvasPoint{b.x, b.y}) &&
           near(CanvasPoint{a.width, a.height}, CanvasPoint{b.width, b.height});
}

nlohmann::json pointRecord(CanvasPoint point) {
    return {{"x", point.x}, {"y", point.y}};
}

CanvasPoint pointOf(const nlohmann::json& record) {
    return {record.value("x", 0.0), record.value("y", 0.0)};
}

// Both windows side by side as the display shows them, web views included.
void saveScreen(const std::string& fileName) {
    const char* display = std::getenv("DISPLAY");
    EXPECT_FALSE(saveArtifact(fileName, captureXScreen(display ? display : "")).empty()) << fileName;
}

// One person's running application, with the shared canvas in the front tab
// of a window placed beside the other person's.
class Instance {
  public:
    [[nodiscard]] bool start() { return m_running.waitUntilReady() && m_pointer.available(); }
    AppDelegate& app() { return m_running.delegate(); }
    XTestPointer& pointer() { return m_pointer; }

    // Shows `tab` in a window of the common size at `left`, the canvas at
    // scale 1 with the canvas origin at its bottom-left corner.
    [[nodiscard]] bool show(Context tab, int left) {
        m_tab = std::move(tab);
        auto* window = m_tab->window();
        if (!window || !runMainLoopUntil([&] { return window->get_mapped(); })) return false;
        placeWindow(*window, left);
        // The window's own border lies inside the display's window.
        if (!runMainLoopUntil(
                [&] { return window->get_width() <= kWindowWidth && window->get_height() <= kWindowHeight; }))
            return false;
        core().setCamera(CanvasCamera{1, {0, 0}});
        core().syncArtboardFrames(false);
        return waitForPaint(canvas().Gtk::Widget::gobj());
    }

    CanvasView& canvas() { return m_tab->canvasView(); }
    CanvasViewCore& core() { return canvas().core(); }
    WorkspaceDocumentController& workspace() { return *m_tab->workspaceDocuments(); }

    // Brings this window to the front of the person's attention (the window
    // manager's part on a click) and puts the real pointer on canvas point `at`.
    [[nodiscard]] bool pointAt(CanvasPoint at) {
        auto* window = m_tab->window();
        if (!window->is_active()) {
            if (!m_pointer.focusWindow(*window)) return false;
            if (!runMainLoopUntil([&] { return window->is_active(); })) return false;
        }
        auto view = core().camera().toView(at);
        return m_pointer.moveTo(canvas(), view.x, canvas().get_height() - view.y);
    }

    // Where this canvas shows `name`'s pointer, in canvas coordinates: it
    // holds their pointer there and the overlay draws it there.
    std::optional<CanvasPoint> pointerOf(const std::string& name) {
        const auto* overlay = canvas().remotePresence();
        if (!overlay) return std::nullopt;
        auto drawn = overlay->pointerPositions();
        for (const auto& cursor : core().workspaceCursors()) {
            auto found = drawn.find(cursor.id);
            if (cursor.name == name && found != drawn.end() &&
                near(found->second, core().camera().toView(cursor.point)))
                return cursor.point;
        }
        return std::nullopt;
    }
    bool showsPointerOf(const std::string& name, CanvasPoint at) {
        auto shown = pointerOf(name);
        return shown && near(*shown, at);
    }

    // The outlines this canvas draws for `name`, in view coordinates.
    std::vector<CanvasRect> outlinesOf(const std::string& name) {
        std::vector<CanvasRect> rects;
        if (const auto* overlay = canvas().remotePresence())
            for (const auto& outline : overlay->outlines())
                if (outline.name == name) rects.push_back(outline.rect);
        return rects;
    }
    // Whether this canvas outlines exactly `rect` (canvas coordinates) for `name`.
    bool outlines(const std::string& name, const CanvasRect& rect) {
        auto rects = outlinesOf(name);
        return rects.size() == 1 && near(rects[0], core().camera().toView(rect));
    }

    // Follows `name` as a person does: the workspace status of the tab strip,
    // its people list, the person's "Follow" button.
    [[nodiscard]] bool follow(const std::string& name) {
        std::optional<Uuid> userID;
        for (const auto& peer : workspace().peers())
            if (peer.name == name) userID = peer.userID;
        if (!userID || !runMainLoopUntil([&] { return workspace().locatableUserIDs().contains(*userID); }))
            return false;
        auto* status = findShown<WorkspaceConnectionStatus>(*m_tab->window());
        if (!status) return false;
        status->setShowingStatus(true);
        Gtk::Button* follow = nullptr;
        std::string rowName = "workspace-person:" + userID->toString();
        bool found = runMainLoopUntil([&] {
            auto* row = findNamed(*m_tab->window(), rowName);
            follow = row ? findShown<Gtk::Button>(*row,
                                                  [](Gtk::Button& button) {
                                                      return button.get_tooltip_text() == "Follow" &&
                                                             button.get_sensitive();
                                                  })
                         : nullptr;
            return follow != nullptr;
        });
        // A button answers its activation once it has shown itself pressed.
        bool following = found && follow->activate() &&
                         runMainLoopUntil([&] { return workspace().followingUserID() == userID; });
        status->setShowingStatus(false);
        return following;
    }

    // Selects the item titled so, as a click on it does.
    void select(const std::string& title) {
        for (const auto& item : m_tab->model().items())
            if (item.title == title) canvas().select(item.id, false);
    }

  private:
    RunningApp m_running;
    // Made after the application, which opens the display it uses.
    XTestPointer m_pointer;
    Context m_tab;
};

// Where each person's pointer goes and which items they select, in canvas
// coordinates; every point lies in empty canvas between the side panels.
struct Layout {
    CanvasRect hero;
    CanvasRect footer;
    CanvasPoint annFirst, annSecond, bobFirst, bobSecond;

    explicit Layout(const CanvasRect& visible) {
        auto at = [&](double x, double y) {
            return CanvasPoint{visible.x + visible.width * x, visible.y + visible.height * y};
        };
        auto low = at(0.08, 0.12), high = at(0.45, 0.42);
        footer = {low.x, low.y, high.x - low.x, high.y - low.y};
        low = at(0.08, 0.55);
        high = at(0.45, 0.85);
        hero = {low.x, low.y, high.x - low.x, high.y - low.y};
        annFirst = at(0.62, 0.7);
        annSecond = at(0.8, 0.35);
        bobFirst = at(0.7, 0.2);
        bobSecond = at(0.55, 0.8);
    }
};

TEST(AppTwoInstancesPresenceE2ETest,
     EachInstanceSeesTheOthersPointerAndSelectionAndFollowingGlidesToTheirView) {
    ASSERT_TRUE(WorkspaceServerPeer::isInstalled()) << "run tests/peers/install.sh";
    TempHome home;
    WorkspaceServerPeer server;
    ASSERT_TRUE(server.isRunning());
    InstanceSteps steps(home.root() / "steps");
    ASSERT_TRUE(steps.post("server", {{"invitation", server.joinLink("test-invitation")}}));
    // Bob's instance starts at once, so the two start up side by side.
    SecondInstance bob(home.root() / "bob", "BobsInstance.*", {{kStepsVariable, steps.folder().string()}});
    ASSERT_TRUE(bob.started()) << "dbus-run-session did not start";
    auto bobGone = [&] { return !bob.running(); };
    auto bobsLog = [&] { return "Bob's instance:\n" + bob.logTail(); };

    Instance ann;
    ASSERT_TRUE(ann.start()) << bobsLog();
    ASSERT_NO_FATAL_FAILURE(joinWorkspace(server.setupLink(), "Ann"));
    Context tab = ann.app().primary();
    ASSERT_TRUE(ann.show(tab, 0)) << bobsLog();
    Layout layout(ann.core().visibleViewport());
    tab->model().clear();
    ASSERT_TRUE(tab->model().add(CanvasNode::make("Hero", layout.hero.x, layout.hero.y, layout.hero.width,
                                                  layout.hero.height, HTMLArtboardContent{"<h1>Hero</h1>"}),
                                 false));
    ASSERT_TRUE(
        tab->model().add(CanvasNode::make("Footer", layout.footer.x, layout.footer.y, layout.footer.width,
                                          layout.footer.height, HTMLArtboardContent{"<p>Footer</p>"}),
                         false));
    auto saved = waitForCallback<bool>([&](auto done) {
        ann.workspace().saveNew("Launch board", *WorkspaceHub::shared().selected(), std::move(done));
    });
    ASSERT_TRUE(saved && *saved) << ann.workspace().error().value_or("");
    const auto& reference = *tab->model().workspaceReference();
    ASSERT_TRUE(steps.post(
        "canvas",
        {{"link", "morvex-workspace://open?server=" + reference.origin + "&file=" + reference.id.toString()},
         {"bounds", pointRecord({ann.canvas().get_width() * 1.0, ann.canvas().get_height() * 1.0})}}));
    ASSERT_TRUE(steps.await("opened", bobGone)) << bobsLog();

    // Ann's pointer and selection, and their moves, reach Bob's canvas.
    ASSERT_TRUE(ann.pointAt(layout.annFirst));
    ann.select("Hero");
    ASSERT_TRUE(steps.post("ann-first"));
    ASSERT_TRUE(steps.await("bob-saw-ann-first", bobGone)) << bobsLog();
    ASSERT_TRUE(ann.pointAt(layout.annSecond));
    ann.select("Footer");
    ASSERT_TRUE(steps.post("ann-second"));
    ASSERT_TRUE(steps.await("bob-saw-ann-second", bobGone)) << bobsLog();

    // And Bob's reach Ann's.
    ASSERT_TRUE(steps.await("bob-first", bobGone)) << bobsLog();
    ASSERT_TRUE(runMainLoopUntil([&] {
        return ann.showsPointerOf("Bob", layout.bobFirst) && ann.outlines("Bob", layout.footer);
    })) << "Bob's pointer and selection never reached Ann";
    ASSERT_TRUE(steps.post("ann-saw-bob-first"));
    ASSERT_TRUE(steps.await("bob-second", bobGone)) << bobsLog();
    ASSERT_TRUE(runMainLoopUntil([&] {
        return ann.showsPointerOf("Bob", layout.bobSecond) && ann.outlines("Bob", layout.hero);
    })) << "Bob's pointer and selection did not move for Ann";
    saveScreenshot(*tab->window(), "two-instances-ann-sees-bob.png");
    saveScreen("two-instances-screen-bob-moves.png");
    ASSERT_TRUE(steps.post("ann-saw-bob-second"));

    // Bob follows Ann; Ann zooms out over her canvas with Ctrl and the wheel.
    ASSERT_TRUE(steps.await("following", bobGone)) << bobsLog();
    ASSERT_TRUE(ann.pointAt(layout.annFirst));
    double before = ann.core().camera().scale;
    auto& pointer = ann.pointer();
    ASSERT_TRUE(pointer.holdControl(true));
    ASSERT_TRUE(pointer.wheel(4));
    ASSERT_TRUE(pointer.holdControl(false));
    double zoomed = before * std::exp(-4 * kWheelStepPoints * 0.01);
    ASSERT_TRUE(runMainLoopUntil([&] { return std::abs(ann.core().camera().scale - zoomed) < 1e-6; }));
    auto camera = ann.core().camera();
    ASSERT_TRUE(
        steps.post("zoomed", {{"scale", camera.scale}, {"translation", pointRecord(camera.translation)}}));

    ASSERT_TRUE(steps.await("done", bobGone)) << bobsLog();
    ASSERT_TRUE(bob.waitUntilEnded()) << bobsLog();
    EXPECT_EQ(bob.exitCode(), 0) << bobsLog();
    EXPECT_FALSE(ann.workspace().error()) << *ann.workspace().error();
}

// Bob's side, run only in the instance the test above starts.
void runBobsInstance(InstanceSteps& steps) {
    auto server = steps.await("server");
    ASSERT_TRUE(server);
    Instance bob;
    ASSERT_TRUE(bob.start());
    ASSERT_NO_FATAL_FAILURE(joinWorkspace(server->value("invitation", ""), "Bob"));
    auto canvas = steps.await("canvas");
    ASSERT_TRUE(canvas);

    // The canvas link opens the shared canvas in a tab of its own.
    bob.app().open({canvas->value("link", "")});
    Context tab;
    ASSERT_TRUE(runMainLoopUntil([&] {
        tab = bob.app().activeContext();
        return tab && tab->model().workspaceReference() && tab->workspaceDocuments()->connected();
    })) << "the canvas never opened live";
    ASSERT_TRUE(bob.show(tab, kBobsWindowLeft));
    auto bounds = pointOf(canvas->value("bounds", nlohmann::json::object()));
    ASSERT_EQ(bob.canvas().get_width(), bounds.x) << "the two canvases differ in size";
    ASSERT_EQ(bob.canvas().get_height(), bounds.y) << "the two canvases differ in size";
    Layout layout(bob.core().visibleViewport());
    ASSERT_TRUE(steps.post("opened"));

    ASSERT_TRUE(steps.await("ann-first"));
    ASSERT_TRUE(runMainLoopUntil([&] {
        return bob.showsPointerOf("Ann", layout.annFirst) && bob.outlines("Ann", layout.hero);
    })) << "Ann's pointer and selection never reached Bob";
    ASSERT_TRUE(steps.post("bob-saw-ann-first"));
    ASSERT_TRUE(steps.await("ann-second"));
    ASSERT_TRUE(runMainLoopUntil([&] {
        return bob.showsPointerOf("Ann", layout.annSecond) && bob.outlines("Ann", layout.footer);
    })) << "Ann's pointer and selection did not move for Bob";
    saveScreenshot(*tab->window(), "two-instances-bob-sees-ann.png");
    saveScreen("two-instances-screen-ann-moves.png");
    ASSERT_TRUE(steps.post("bob-saw-ann-second"));

    ASSERT_TRUE(bob.pointAt(layout.bobFirst));
    bob.select("Footer");
    // Ann's pointer left her canvas, and her window is no longer the active
    // one: she shows neither pointer nor selection any more.
    ASSERT_TRUE(runMainLoopUntil([&] { return !bob.pointerOf("Ann") && bob.outlinesOf("Ann").empty(); }))
        << "Ann's pointer or selection stayed";
    ASSERT_TRUE(steps.post("bob-first"));
    ASSERT_TRUE(steps.await("ann-saw-bob-first"));
    ASSERT_TRUE(bob.pointAt(layout.bobSecond));
    bob.select("Hero");
    ASSERT_TRUE(steps.post("bob-second"));
    ASSERT_TRUE(steps.await("ann-saw-bob-second"));

    // Following Ann: Bob's camera glides to her new view through steps in
    // between, and ends where hers is.
    ASSERT_TRUE(bob.follow("Ann"));
    std::vector<double> scales;
    auto sample = Glib::signal_timeout().connect(
        [&] {
            double scale = bob.core().camera().scale;
            if (scales.empty() || scales.back() != scale) scales.push_back(scale);
            return true;
        },
        4);
    ASSERT_TRUE(steps.post("following"));
    auto zoomed = steps.await("zoomed");
    ASSERT_TRUE(zoomed);
    double scale = zoomed->value("scale", 0.0);
    auto translation = pointOf(zoomed->value("translation", nlohmann::json::object()));
    bool arrived = runMainLoopUntil([&] {
        auto camera = bob.core().camera();
        return std::abs(camera.scale - scale) < 1e-4 && near(camera.translation, translation) &&
               !bob.core().isFollowingWorkspacePeer();
    });
    sample.disconnect();
    ASSERT_TRUE(arrived) << "Bob's view never reached Ann's";
    EXPECT_GT(scales.size(), 3u) << "the view jumped instead of gliding";
    EXPECT_TRUE(bob.workspace().followingUserID()) << "arriving does not end following";
    saveScreenshot(*tab->window(), "two-instances-bob-following.png");
    EXPECT_FALSE(bob.workspace().error()) << *bob.workspace().error();
    ASSERT_TRUE(steps.post("done"));
}

// Exists only in Bob's instance, where the variable names the steps folder.
class BobsInstance : public testing::Test {
  public:
    explicit BobsInstance(std::filesystem::path folder) : m_steps(std::move(folder)) {}
    void TestBody() override { runBobsInstance(m_steps); }

  private:
    InstanceSteps m_steps;
};

[[maybe_unused]] const bool kBobsInstanceRegistered = [] {
    const char* folder = std::getenv(kStepsVariable);
    if (!folder) return false;
    // GoogleTest takes the test it is handed and deletes it when it ran.
    testing::RegisterTest(
        "BobsInstance", "JoinsOpensTheCanvasAndFollowsAnn", nullptr, nullptr, __FILE__, __LINE__,
        [path = std::filesystem::path(folder)]() -> testing::Test* { return new BobsInstance(path); });
    return true;
}();

} // namespace
} // namespace morvex::test
