// Two people on one workspace canvas, each in a window of their own with a
// real canvas view, against the stand-in workspace server of tests/peers
// (installed by tests/peers/install.sh): pointers moved with the display's
// real pointer, selections and following reach the other window.
#include "app/TabWorkspaceCanvas.h"
#include "canvas/CanvasViewCore.h"
#include "canvas/RemoteCursorOverlay.h"
#include "document/CanvasModel.h"
#include "platform/Defaults.h"
#include "platform/GLibMainQueue.h"
#include "tests/canvas/CanvasWindow.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/TempHome.h"
#include "tests/support/WorkspaceServerPeer.h"
#include "tests/support/ui/Artifacts.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"
#include "workspace/client/WorkspaceHub.h"
#include "workspace/controller/WorkspaceDocumentController.h"
#include "workspace/replica/WorkspaceCRDT.h"

#include <X11/Xlib.h>
#include <cmath>
#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>
#include <gtkmm/native.h>
#include <gtkmm/window.h>
#include <memory>

namespace morvex {
namespace {

namespace fs = std::filesystem;

GLibMainQueue& presenceQueue() {
    static GLibMainQueue& queue = *new GLibMainQueue();
    return queue;
}

// Without a window manager every window opens at the screen's corner; the
// second person's goes beside the first so the pointer can be over either.
void placeWindowAt(Gtk::Window& window, int left) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    XMoveWindow(display, gdk_x11_surface_get_xid(surface), left, 0);
    XSync(display, False);
}

// One person's machine and canvas tab, wired the way a document tab wires them.
struct Collaborator {
    Collaborator(const fs::path& folder)
        : defaults(folder / "settings.json"), hub(presenceQueue(), defaults, secrets), window(640, 480) {
        canvas = std::make_shared<TabWorkspaceCanvas>(
            window.canvas(), [] { return true; }, [] { return true; });
        controller = WorkspaceDocumentController::create(presenceQueue(), window.model(), canvas, hub);
        auto viewChange = std::move(window.model().onChange);
        window.model().onChange = [this, viewChange] {
            if (viewChange) viewChange();
            controller->changed();
        };
    }
    ~Collaborator() { window.model().onChange = nullptr; }

    bool connect(const std::string& link, const std::string& name) {
        std::optional<Result<void>> result;
        hub.connect(link, name, [&](Result<void> done) { result = std::move(done); });
        return test::runMainLoopUntil([&] { return result.has_value(); }) && *result;
    }

    Result<void> open(const std::string& origin, const Uuid& id) {
        std::optional<Result<WorkspaceEnvelope>> envelope;
        hub.document(origin, id, std::nullopt,
                     [&](Result<WorkspaceEnvelope> reply) { envelope = std::move(reply); });
        if (!test::runMainLoopUntil([&] { return envelope.has_value(); }))
            return fail("The document never came.");
        auto fetched = TRY(std::move(*envelope));
        auto crdt = TRY(WorkspaceCRDT::create(fetched.state));
        auto loaded = TRY(crdt->merge(fetched.state));
        window.model().applyWorkspaceDocument(
            loaded.document, WorkspaceReference{id, origin, fetched.revision, loaded.state}, false);
        controller->changed();
        return {};
    }

    Uuid memberID() const { return hub.connections().front().member.id; }
    const RemoteCursorOverlay* drawn() { return window.canvas().remotePresence(); }
    std::optional<CanvasPoint> pointerOf(const std::string& name) {
        if (!drawn()) return std::nullopt;
        for (const auto& cursor : window.canvas().core().workspaceCursors())
            if (cursor.name == name) {
                auto positions = drawn()->pointerPositions();
                if (auto found = positions.find(cursor.id); found != positions.end()) return found->second;
            }
        return std::nullopt;
    }

    Defaults defaults;
    test::MemorySecretStore secrets;
    WorkspaceHub hub;
    test::CanvasWindow window;
    std::shared_ptr<TabWorkspaceCanvas> canvas;
    std::shared_ptr<WorkspaceDocumentController> controller;
};

TEST(WorkspacePresenceE2ETest, EachWindowShowsTheOthersPointerAndSelectionAndFollowingGlidesToTheirView) {
    ASSERT_TRUE(test::initGtk());
    ASSERT_TRUE(test::WorkspaceServerPeer::isInstalled())
        << "The workspace server peer is not installed: run tests/peers/install.sh";
    test::XTestPointer pointer;
    ASSERT_TRUE(pointer.available());
    test::TempHome home;
    test::WorkspaceServerPeer server;
    ASSERT_TRUE(server.isRunning());

    Collaborator ann(home.root() / "ann");
    ASSERT_TRUE(ann.window.waitUntilShown());
    ASSERT_TRUE(ann.connect(server.setupLink(), "Ann"));
    auto hero = *ann.window.model().add(
        CanvasNode::make("Hero", 40, 40, 240, 160, HTMLArtboardContent{"<p>Hero</p>"}), false);
    std::optional<bool> saved;
    ann.controller->saveNew("Launch board", ann.hub.connections().front(), [&](bool done) { saved = done; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return saved.has_value(); }));
    ASSERT_TRUE(*saved) << ann.controller->error().value_or("");
    auto documentID = ann.window.model().workspaceReference()->id;

    Collaborator bob(home.root() / "bob");
    ASSERT_TRUE(bob.window.waitUntilShown());
    placeWindowAt(bob.window.window(), 700);
    ASSERT_TRUE(bob.connect(server.joinLink("test-invitation"), "Bob"));
    auto opened = bob.open(server.origin(), documentID);
    ASSERT_TRUE(opened) << opened.error().message;
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return ann.controller->connected() && bob.controller->connected(); }));
    ann.window.canvas().core().setCamera(CanvasCamera{1, {0, 0}});
    bob.window.canvas().core().setCamera(CanvasCamera{1, {0, 0}});

    // Ann selects the frame: Bob's canvas outlines it in her colour.
    ann.window.canvas().select(hero, false);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return bob.drawn() && !bob.drawn()->outlines().empty(); }));
    EXPECT_EQ(bob.drawn()->outlines()[0].name, "Ann");
    EXPECT_FALSE(bob.drawn()->outlines()[0].isEditing);

    // Ann's pointer over her canvas shows in Bob's window where it is in hers,
    // and moves there when it moves.
    ASSERT_TRUE(pointer.moveTo(ann.window.canvas(), 300, 200));
    ASSERT_TRUE(pointer.moveTo(ann.window.canvas(), 310, 210));
    // Widget (y down) 310, 210 is view point 310, 270 at scale 1.
    auto annAt = [&](double x, double y) {
        auto at = bob.pointerOf("Ann");
        return at && std::abs(at->x - x) < 1 && std::abs(at->y - y) < 1;
    };
    ASSERT_TRUE(test::runMainLoopUntil([&] { return annAt(310, 270); })) << "Ann's pointer never reached Bob";
    ASSERT_TRUE(pointer.moveTo(ann.window.canvas(), 400, 100));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return annAt(400, 380); }))
        << "Ann's pointer did not move for Bob";

    // And the other way round.
    ASSERT_TRUE(pointer.moveTo(bob.window.canvas(), 120, 240));
    ASSERT_TRUE(pointer.moveTo(bob.window.canvas(), 100, 240));
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto at = ann.pointerOf("Bob");
        return at && std::abs(at->x - 100) < 1 && std::abs(at->y - 240) < 1;
    })) << "Bob's pointer never reached Ann";
    // Ann's pointer left her canvas, so Bob no longer shows it.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !bob.pointerOf("Ann"); }));
    bob.window.canvas().select(hero, false);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ann.drawn() && !ann.drawn()->outlines().empty(); }));
    ASSERT_TRUE(ann.window.waitForFrame());
    ASSERT_TRUE(bob.window.waitForFrame());
    EXPECT_FALSE(test::saveArtifact("presence-ann.png", ann.window.renderPng()).empty());
    EXPECT_FALSE(test::saveArtifact("presence-bob.png", bob.window.renderPng()).empty());

    // Bob follows Ann; Ann zooms out: Bob's camera glides to her view
    // through steps in between rather than jumping.
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return bob.controller->locatableUserIDs().contains(ann.memberID()); }));
    bob.controller->toggleFollowing(ann.memberID());
    ASSERT_EQ(bob.controller->followingUserID(), ann.memberID());
    ann.window.canvas().core().zoom(0.5, {400, 300});
    ASSERT_EQ(ann.window.canvas().core().camera(), (CanvasCamera{0.5, {200, 150}}));
    std::vector<double> scales;
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        double scale = bob.window.canvas().core().camera().scale;
        if (scales.empty() || scales.back() != scale) scales.push_back(scale);
        return std::abs(scale - 0.5) < 1e-9 && !bob.window.canvas().core().isFollowingWorkspacePeer();
    })) << "Bob's view never reached Ann's";
    EXPECT_GT(scales.size(), 3u) << "the view jumped instead of gliding";
    // Both windows are the same size, so Bob now sees what Ann sees.
    auto bobCamera = bob.window.canvas().core().camera();
    EXPECT_NEAR(bobCamera.translation.x, 200, 0.5);
    EXPECT_NEAR(bobCamera.translation.y, 150, 0.5);
    ASSERT_TRUE(bob.window.waitForFrame());
    EXPECT_FALSE(test::saveArtifact("presence-bob-following.png", bob.window.renderPng()).empty());
    EXPECT_FALSE(ann.controller->error());
    EXPECT_FALSE(bob.controller->error());
}

} // namespace
} // namespace morvex
