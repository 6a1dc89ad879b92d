#include "app/AppDelegate.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/WorkspaceServerPeer.h"
#include "tests/support/ui/MainLoopWait.h"
#include "workspace/client/WorkspaceHub.h"
#include "workspace/views/WorkspaceWebLinksSheet.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

namespace morvex::test {
namespace {

// "Manage web links…" of a saved workspace in the application's settings,
// with the workspace server stand-in joined through the application's hub.
TEST(AppWebLinksE2ETest, TheWorkspacesMenuOpensItsWebLinks) {
    ASSERT_TRUE(WorkspaceServerPeer::isInstalled()) << "run tests/peers/install.sh";
    TempHome home;
    WorkspaceServerPeer server;
    ASSERT_TRUE(server.isRunning());
    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    ASSERT_NO_FATAL_FAILURE(joinWorkspace(server.setupLink(), "Ann"));

    auto opened = openWebLinks(running, server.origin());
    ASSERT_TRUE(opened);
    auto* links = opened->window;
    auto* sheet = opened->sheet;
    EXPECT_TRUE(showsLabel(*links, server.options().name));
    // A workspace on this computer is no web-link address for the application.
    EXPECT_EQ(sheet->error(), WorkspaceWebMessages::unsupported(WorkspaceHub::shared().webLinkSettings()));
    EXPECT_TRUE(showsLabel(*links, "No web links."));
    saveScreenshot(*links, "app-web-links.png");

    auto* close = findNamed(*links, "web-links-close");
    ASSERT_NE(close, nullptr);
    g_signal_emit_by_name(close->gobj(), "clicked");
    ASSERT_TRUE(runMainLoopUntil([&] { return !links->get_visible(); }));
    opened->settings->close();
}

} // namespace
} // namespace morvex::test
