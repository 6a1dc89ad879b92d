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

// The first shown widget under `root`, itself included, that `matches`.
Gtk::Widget* shownWebLinksWidget(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& matches) {
    if (!root.get_visible() || !root.get_child_visible()) return nullptr;
    if (matches(root)) return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = shownWebLinksWidget(*child, matches)) return found;
    return nullptr;
}

bool showsWebLinksLabel(Gtk::Widget& root, const std::string& text) {
    return shownWebLinksWidget(root, [&](Gtk::Widget& widget) {
        auto* label = dynamic_cast<Gtk::Label*>(&widget);
        return label && label->get_text().raw() == text;
    });
}

// "Manage web links…" of a saved workspace in the application's settings,
// with the workspace server stand-in joined through the application's hub.
TEST(AppWebLinksE2ETest, TheWorkspacesMenuOpensItsWebLinks) {
    ASSERT_TRUE(WorkspaceServerPeer::isInstalled()) << "run tests/peers/install.sh";
    TempHome home;
    WorkspaceServerPeer server;
    ASSERT_TRUE(server.isRunning());
    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto joined = waitForCallback<Result<void>>(
        [&](auto done) { WorkspaceHub::shared().connect(server.setupLink(), "Ann", std::move(done)); });
    ASSERT_TRUE(joined.has_value());
    ASSERT_TRUE(*joined) << joined->error().message;

    running.command("settings");
    Gtk::Window* settings = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (settings = findWindow("Settings")) != nullptr; }));
    Gtk::Widget* row = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
        return (row = shownWebLinksWidget(*settings, [&](Gtk::Widget& widget) {
                    return widget.get_name().raw() == "workspace-row:" + server.origin();
                })) != nullptr;
    }));
    auto* menu = shownWebLinksWidget(
        *row, [](Gtk::Widget& widget) { return widget.get_name().raw() == "workspace-row-menu"; });
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->activate_action("row.web-links"));

    Gtk::Window* links = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (links = findWindow("Manage web links")) != nullptr; }));
    auto* sheet = dynamic_cast<WorkspaceWebLinksSheet*>(links->get_child());
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return !sheet->isBusy(); }));
    EXPECT_TRUE(showsWebLinksLabel(*links, server.options().name));
    // A workspace on this computer is no web-link address for the application.
    EXPECT_EQ(sheet->error(), WorkspaceWebMessages::unsupported(WorkspaceHub::shared().webLinkSettings()));
    EXPECT_TRUE(showsWebLinksLabel(*links, "No web links."));
    saveScreenshot(*links, "app-web-links.png");

    auto* close = shownWebLinksWidget(
        *links, [](Gtk::Widget& widget) { return widget.get_name().raw() == "web-links-close"; });
    ASSERT_NE(close, nullptr);
    g_signal_emit_by_name(close->gobj(), "clicked");
    ASSERT_TRUE(runMainLoopUntil([&] { return !links->get_visible(); }));
    settings->close();
}

} // namespace
} // namespace morvex::test
