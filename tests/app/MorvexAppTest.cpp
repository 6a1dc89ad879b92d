#include "app/MorvexApp.h"

#include "app/AppDelegate.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace morvex::test {
namespace {

// A GTK critical is a lifecycle bug (a window used after destruction, a
// leaked application); here it fails the test instead of scrolling past.
class MorvexAppTest : public testing::Test {
  protected:
    void SetUp() override { m_previousFatal = g_log_set_always_fatal(G_LOG_LEVEL_CRITICAL); }
    void TearDown() override { g_log_set_always_fatal(m_previousFatal); }

  private:
    GLogLevelFlags m_previousFatal{};
};

// The process entry's road: the command line, the main loop, and the quit
// command that ends it.
TEST_F(MorvexAppTest, RunsFromTheCommandLineUntilQuit) {
    TempHome files;
    auto board = writeDocument(files.root() / "Board.morvex", "Board", {"Hero"});
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string title;
    };
    const Case cases[] = {
        {"launched bare", {}, "• Untitled Canvas"},
        {"launched with a file", {board.string()}, "Board.morvex"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each launch is a first one: no session left by the case before.
        TempHome home;
        MorvexApp app({.applicationID = "app.morvex.MorvexTest.run" + std::to_string(getpid()) + "n" +
                                        std::to_string(++run)});
        Gtk::Application& gtk = app.gtkApplication();
        std::string shownTitle;
        std::vector<Glib::ustring> quitAccelActions;
        // Quits from the loop once the launch has settled, as a person would.
        auto poll = Glib::signal_timeout().connect(
            [&] {
                auto* delegate = app.delegate();
                if (!delegate || !delegate->sessionReady()) return true;
                // A launch file is read on a worker; until then its tab shows the name it is opening.
                if (auto tab = delegate->primary(); tab && tab->isOpening()) return true;
                if (auto* window = delegate->documentWindow()) shownTitle = window->get_title();
                quitAccelActions = gtk.get_actions_for_accel("<Control>q");
                gtk.activate_action("quit");
                return false;
            },
            10);
        Deadline deadline(kUiDeadline, [&] { gtk.quit(); });

        // Only our own arguments: the test runner's would be refused as unknown options.
        std::vector<std::string> arguments = {"morvex"};
        arguments.insert(arguments.end(), c.files.begin(), c.files.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        int status = app.run(static_cast<int>(arguments.size()), argv.data());
        poll.disconnect();

        EXPECT_FALSE(deadline.expired()) << "the application did not end by itself";
        EXPECT_EQ(status, 0);
        EXPECT_EQ(shownTitle, c.title);
        EXPECT_EQ(quitAccelActions, std::vector<Glib::ustring>{"app.quit"});
    }
}

} // namespace
} // namespace morvex::test
