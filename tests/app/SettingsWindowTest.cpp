/*
 * Drives the running application's Settings window through commands, menu actions and button
 * activations, while small shell scripts on PATH answer for the provider programs. The scripts
 * keep their state in marker files under the temporary home, so a test changes what a provider
 * reports by writing or removing a file, and can look at that file to see what the application
 * did. The fixture prepares the scripts and PATH before a test creates its RunningApp. Results
 * arrive asynchronously, so the tests run the main loop until a label, button or window state
 * shows them.
 */
#include "app/SettingsWindow.h"

#include "agent/AgentConversation.h"
#include "agent/AgentTerminalSession.h"
#include "agent/views/AgentProviderSetupRow.h"
#include "agent/views/AgentSettingsView.h"
#include "agent/views/AgentTerminalView.h"
#include "agent/views/VteAgentTerminal.h"
#include "app/MorvexDocumentContext.h"
#include "inspector/InspectorIconButton.h"
#include "platform/Defaults.h"
#include "store/AppStore.h"
#include "tests/agent/AgentTestSupport.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/RecordingBrowser.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/ClipboardText.h"
#include "tests/support/ui/MainLoopWait.h"
#include "workspace/views/WorkspacesSettingsView.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <vte/vte.h>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

// Whether a menu, its sections or submenus hold an item of that label and action.
bool menuOffers(const Glib::RefPtr<Gio::MenuModel>& menu, const std::string& label,
                const std::string& action) {
    // Searches depth first: an item is compared itself before the menus linked from it, and the
    // first match ends the search at every level.
    for (int index = 0; index < menu->get_n_items(); ++index) {
        Glib::VariantBase labelValue =
            menu->get_item_attribute(index, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
        Glib::VariantBase actionValue =
            menu->get_item_attribute(index, Gio::MenuModel::Attribute::ACTION, Glib::VARIANT_TYPE_STRING);
        // An attribute that is missing or not a string comes back as an empty variant, so both are
        // tested before the casts. Label and action must match on the same item.
        if (labelValue && actionValue &&
            std::string(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(labelValue).get()) ==
                label &&
            std::string(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(actionValue).get()) ==
                action)
            return true;
        // A missing link gives a null menu, which ends the recursion at plain items.
        for (auto link : {Gio::MenuModel::Link::SECTION, Gio::MenuModel::Link::SUBMENU})
            if (auto inner = menu->get_item_link(index, link); inner && menuOffers(inner, label, action))
                return true;
    }
    return false;
}

// The application over stand-in provider programs first on PATH: Codex
// signed in with ChatGPT, Claude Code signed out until its sign-in, which
// says from which folder it ran.
class SettingsWindowTest : public testing::Test {
  protected:
    // The real node is looked up first, while PATH is still the caller's. It may lie outside
    // /usr/bin and /bin, the only system folders left on PATH below, so a link in `bin` keeps it
    // reachable.
    void SetUp() override {
        bin = home.root() / "bin";
        fs::create_directories(bin);
        auto node =
            AgentConversation::resolve("node", AgentConversation::executablePaths(currentEnvironment()));
        ASSERT_TRUE(node.has_value());
        fs::create_symlink(*node, bin / "node");
        writeExecutable(bin / "codex-acp", "#!/bin/sh\n");
        writeExecutable(bin / "claude-agent-acp", "#!/bin/sh\n");
        // While this file exists, `codex login status` reports signed out and exits with 1;
        // without it the account is connected. Other codex commands exit with 0 and print nothing.
        auto codexSignedOut = (home.root() / "codex-signed-out").string();
        writeExecutable(bin / "codex", "#!/bin/sh\n[ \"$1 $2\" = 'login status' ] || exit 0\n"
                                       "if [ -f '" +
                                           codexSignedOut +
                                           "' ]; then echo 'Not logged in'; exit 1; fi\n"
                                           "echo 'Logged in using ChatGPT'\n");
        // The file is the whole Claude sign-in: `auth status` prints it, or a signed-out answer
        // when it is missing, `auth login` writes it and `auth logout` removes it.
        auto state = (home.root() / "claude-state").string();
        // With `slow-sign-in` present, `exec` turns the script's own process into a 60-second
        // sleep. Ending that one process ends the sign-in, and the lines that would write the
        // state are never reached.
        writeExecutable(bin / "claude", "#!/bin/sh\ncase \"$1 $2\" in\n"
                                        "'auth status') if [ -f '" +
                                            state + "' ]; then cat '" + state +
                                            "'; else echo '{\"loggedIn\":false}'; fi ;;\n"
                                            "'auth login') [ -f '" +
                                            (home.root() / "slow-sign-in").string() +
                                            "' ] && exec sleep 60\n"
                                            "  echo \"Claude sign-in from $(pwd)\"\n"
                                            "  echo '{\"loggedIn\":true,\"authMethod\":\"claude.ai\"}' > '" +
                                            state + "' ;;\n'auth logout') rm -f '" + state + "' ;;\nesac\n");
        // Copied into a string before setenv, which may invalidate the pointer getenv returned.
        if (const char* path = getenv("PATH")) savedPath = path;
        setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    }
    // The environment belongs to the whole test process, so later tests would otherwise look for
    // programs in this test's folder.
    void TearDown() override { setenv("PATH", savedPath.c_str(), 1); }

    // Declared before `browser`, whose initializer reads home.root(); members are built in
    // declaration order.
    TempHome home;
    RecordingBrowser browser{home.root()};
    fs::path bin;
    std::string savedPath;
};

TEST_F(SettingsWindowTest, OpensFromTheMenuOnTheTabChosenLastAndSetsUpTheProviders) {
    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto& gtk = running.app().gtkApplication();
    EXPECT_TRUE(menuOffers(running.delegate().menuBar(), "Settings…", "app.settings"));
    EXPECT_EQ(gtk.get_accels_for_action("app.settings"), std::vector<Glib::ustring>{"<Control>comma"});

    running.command("settings");
    // This pointer and `tabs` are used again after close(), so the test relies on closing to hide
    // the window and keep its widgets.
    Gtk::Window* window = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (window = findWindow("Settings")) != nullptr; }));
    auto* tabs = findShown<Gtk::Notebook>(*window);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->get_current_page(), 0) << "the first opening shows the Workspaces tab";
    EXPECT_NE(findShown<WorkspacesSettingsView>(*window), nullptr);
    window->close();
    ASSERT_TRUE(runMainLoopUntil([&] { return !window->get_visible(); }));

    // What the agent panel's set-up link does.
    AgentSettingsView::openFrom(*running.delegate().documentWindow());
    // Page 1 is the Agents tab and page 0 Workspaces. Both conditions are awaited together, as the
    // window was hidden before.
    ASSERT_TRUE(runMainLoopUntil([&] { return window->get_visible() && tabs->get_current_page() == 1; }));
    EXPECT_EQ(Defaults::shared().string(SettingsWindow::kTabKey), "agents");

    // The two texts come from different scripts, so neither alone shows that both status checks
    // have finished.
    ASSERT_TRUE(runMainLoopUntil([&] {
        return showsLabel(*window, "ChatGPT connected") && findButton(*window, "Sign in to Claude");
    })) << "the tab reads both providers' status when shown";
    auto* agents = findShown<AgentSettingsView>(*window);
    ASSERT_NE(agents, nullptr);
    EXPECT_TRUE(agents->row(AgentProvider::codex).content().offersSignOut);
    EXPECT_FALSE(agents->row(AgentProvider::claude).content().offersSignOut);

    saveScreenshot(*window, "settings-agents.png");
    gtk_widget_activate(GTK_WIDGET(findButton(*window, "Sign in to Claude")->gobj()));
    // Two steps lie behind this label: `auth login` writes the state file, then a new `auth
    // status` reads it back.
    ASSERT_TRUE(runMainLoopUntil([&] { return showsLabel(*window, "Claude account connected"); }))
        << "the sign-in ran and the row read the new status";
    EXPECT_EQ(findButton(*window, "Sign in to Claude"), nullptr);
    EXPECT_TRUE(agents->row(AgentProvider::claude).content().offersSignOut);

    // Leaves the tab that openFrom chose, so the reopening below has to show the newer choice and
    // not "agents".
    tabs->set_current_page(0);
    EXPECT_EQ(Defaults::shared().string(SettingsWindow::kTabKey), "workspaces") << "choosing a tab is kept";
    window->close();
    ASSERT_TRUE(runMainLoopUntil([&] { return !window->get_visible(); }));
    running.command("settings");
    ASSERT_TRUE(runMainLoopUntil([&] { return window->get_visible(); }));
    EXPECT_EQ(tabs->get_current_page(), 0);
}

TEST_F(SettingsWindowTest, TheCopiedSignInCommandRunsInTheAgentTerminalOfTheProjectFolder) {
    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto tab = running.delegate().activeContext();
    ASSERT_NE(tab, nullptr);
    AgentTerminalSession& session = tab->store().terminalSession();
    // Quotes, spaces, a dollar sign and a semicolon would each change the path if it reached a
    // shell unquoted: $HOME would be expanded and the semicolon would end the command.
    auto project = home.root() / "project 'one' $HOME;x";
    fs::create_directories(project);

    // The session's view is read only after the start, and the same terminal object is compared
    // with it again later.
    session.start(project.string());
    auto* terminal = dynamic_cast<VteAgentTerminal*>(session.view());
    ASSERT_NE(terminal, nullptr) << "the application's terminal is the desktop's emulator";
    Gtk::Window host;
    host.set_default_size(900, 500);
    AgentTerminalView view(*session.view());
    host.set_child(view);
    host.present();
    // Waits for the shell's first output, not just for its process, before anything is typed.
    ASSERT_TRUE(runMainLoopUntil([&] { return terminal->isRunning() && !terminal->text().empty(); }))
        << terminal->startFailure().value_or("no output");

    running.command("settings-tab", Glib::Variant<Glib::ustring>::create("agents"));
    Gtk::Window* window = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (window = findWindow("Settings")) != nullptr; }));
    auto* agents = findShown<AgentSettingsView>(*window);
    ASSERT_NE(agents, nullptr);
    std::string action = std::string(AgentProviderSetupRow::kActionGroup) + ".copy-sign-in-command";
    // Activates the action from the row widget itself, so the menu need not be open; the result is
    // false when no such action is found.
    ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(agents->row(AgentProvider::claude).gobj()),
                                           action.c_str(), nullptr));
    auto command = readClipboardText();
    ASSERT_TRUE(command.has_value());
    // The full path in single quotes lets the command run whatever PATH the terminal's shell has.
    EXPECT_EQ(*command, "'" + (bin / "claude").string() + "' auth login");

    // The newline acts as Enter; without it the command would stay at the prompt.
    auto typed = *command + "\n";
    vte_terminal_feed_child(VTE_TERMINAL(terminal->widget().gobj()), typed.c_str(), -1);
    // Long paths wrap at the terminal's width, so line breaks are dropped before searching;
    // otherwise a match could be cut in two.
    auto screen = [&] {
        auto text = terminal->text();
        std::erase(text, '\n');
        return text;
    };
    // The typed command does not contain this text, so its echo on screen cannot satisfy the wait;
    // only the script's output can.
    const std::string signedIn = "Claude sign-in from " + project.string();
    ASSERT_TRUE(runMainLoopUntil([&] { return screen().find(signedIn) != std::string::npos; })) << screen();

    vte_terminal_feed_child(VTE_TERMINAL(terminal->widget().gobj()), "exit\n", -1);
    saveScreenshot(host, "agent-terminal-sign-in.png");
    ASSERT_TRUE(runMainLoopUntil([&] { return !terminal->isRunning(); }));
    EXPECT_EQ(session.view(), terminal) << "an exited shell stays on screen";
    EXPECT_NE(screen().find(signedIn), std::string::npos);
    session.start(project.string());
    EXPECT_EQ(session.view(), terminal) << "and is not replaced by a start";

    // The window lets go of the view before end() takes away the terminal that the view was built
    // around.
    host.unset_child();
    session.end();
    EXPECT_EQ(session.view(), nullptr);
}

TEST_F(SettingsWindowTest, RowMenusGuideRefreshAndSignOutAndARunningSignInCanBeCancelled) {
    // Written before the application starts, so its first status check already finds Claude signed
    // in.
    writeText(home.root() / "claude-state", R"({"loggedIn":true,"authMethod":"claude.ai"})");
    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    running.command("settings-tab", Glib::Variant<Glib::ustring>::create("agents"));
    Gtk::Window* window = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (window = findWindow("Settings")) != nullptr; }));
    ASSERT_TRUE(runMainLoopUntil([&] {
        return showsLabel(*window, "ChatGPT connected") && showsLabel(*window, "Claude account connected");
    }));
    auto* agents = findShown<AgentSettingsView>(*window);
    ASSERT_NE(agents, nullptr);
    auto menuItem = [&](AgentProvider provider, const std::string& name) {
        auto action = std::string(AgentProviderSetupRow::kActionGroup) + "." + name;
        return gtk_widget_activate_action(GTK_WIDGET(agents->row(provider).gobj()), action.c_str(), nullptr);
    };

    ASSERT_TRUE(menuItem(AgentProvider::claude, "setup-guide"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !browser.opened().empty(); }));
    EXPECT_EQ(browser.opened().front(), setupURL(AgentProvider::claude));

    // An empty file is enough, since the script tests only that it exists.
    writeText(home.root() / "codex-signed-out", "");
    ASSERT_TRUE(menuItem(AgentProvider::codex, "refresh-status"));
    ASSERT_TRUE(runMainLoopUntil([&] { return findButton(*window, "Sign in to ChatGPT") != nullptr; }));
    fs::remove(home.root() / "codex-signed-out");
    auto* refresh = findShown<InspectorIconButton>(*window, [](InspectorIconButton& button) {
        return button.get_tooltip_text() == "Refresh account status";
    });
    ASSERT_NE(refresh, nullptr);
    // A press while the menu's round still checks Claude joins that round,
    // whose ChatGPT answer predates the sign-in; a later press reads it anew.
    bool connected = false;
    // At most five presses of up to ten seconds each, so a status that never returns fails the
    // test after about 50 seconds.
    for (int press = 0; press < 5 && !connected; ++press) {
        gtk_widget_activate(GTK_WIDGET(refresh->gobj()));
        connected = runMainLoopUntil([&] { return showsLabel(*window, "ChatGPT connected"); },
                                     std::chrono::seconds(10));
    }
    ASSERT_TRUE(connected);

    auto& claudeRow = agents->row(AgentProvider::claude);
    ASSERT_TRUE(menuItem(AgentProvider::claude, "sign-out"));
    // Checked without running the main loop, so the action must have put up the confirmation by
    // the time it returns.
    ASSERT_NE(claudeRow.signOutConfirmation(), nullptr);
    EXPECT_EQ(std::string(claudeRow.signOutConfirmation()->property_text().get_value()),
              "Sign out of Claude Code?");
    ASSERT_TRUE(answerAlert(*claudeRow.signOutConfirmation(), "Cancel"));
    EXPECT_EQ(claudeRow.signOutConfirmation(), nullptr);
    // The file would be gone had `auth logout` run, so it shows that the question alone changes
    // nothing.
    EXPECT_TRUE(fs::exists(home.root() / "claude-state")) << "cancelling keeps the sign-in";
    ASSERT_TRUE(menuItem(AgentProvider::claude, "sign-out"));
    ASSERT_TRUE(answerAlert(*claudeRow.signOutConfirmation(), "Sign Out"));
    ASSERT_TRUE(runMainLoopUntil([&] { return findButton(*window, "Sign in to Claude") != nullptr; }));
    EXPECT_FALSE(fs::exists(home.root() / "claude-state"));
    EXPECT_FALSE(claudeRow.content().offersSignOut);

    // Must exist before the button is pressed, because the script looks for it once, at the start
    // of `auth login`.
    writeText(home.root() / "slow-sign-in", "");
    gtk_widget_activate(GTK_WIDGET(findButton(*window, "Sign in to Claude")->gobj()));
    Gtk::Button* cancel = nullptr;
    // `cancel` is looked up only once the waiting label shows, so it is the button belonging to
    // the running sign-in.
    ASSERT_TRUE(runMainLoopUntil([&] {
        return showsLabel(*window, "Waiting for Claude Code sign-in…") &&
               (cancel = findButton(*window, "Cancel")) != nullptr;
    }));
    gtk_widget_activate(GTK_WIDGET(cancel->gobj()));
    ASSERT_TRUE(runMainLoopUntil([&] { return findButton(*window, "Sign in to Claude") != nullptr; }))
        << "the cancelled sign-in ends and the row offers it again";
    EXPECT_FALSE(showsLabel(*window, "Waiting for Claude Code sign-in…"));
}

} // namespace
} // namespace morvex::test
