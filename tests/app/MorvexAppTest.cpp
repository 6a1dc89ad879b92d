#include "app/MorvexApp.h"

#include "tests/support/ui/MainLoopWait.h"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <string>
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

TEST_F(MorvexAppTest, ShowsItsWindowAndExitsCleanlyWhenQuitOrClosed) {
    enum class Ending { QuitAction, WindowClosed };
    struct Case {
        const char* name;
        std::vector<std::string> files;
        Ending ending;
    };
    const Case cases[] = {
        {"launched bare, quit by its action", {}, Ending::QuitAction},
        {"launched bare, window closed", {}, Ending::WindowClosed},
        {"launched with a file, quit by its action", {"Untitled.morvex"}, Ending::QuitAction},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MorvexApp app;
        Gtk::Application& gtk = app.gtkApplication();
        std::vector<std::string> shownTitles;
        std::vector<Glib::ustring> quitAccelActions;
        gtk.signal_window_added().connect([&](Gtk::Window* window) {
            window->signal_map().connect([&, window] {
                shownTitles.push_back(window->get_title());
                quitAccelActions = gtk.get_actions_for_accel("<Control>q");
                // Ended from the loop rather than inside the map, as a person would.
                Glib::signal_idle().connect_once([&, window] {
                    if (c.ending == Ending::QuitAction)
                        gtk.activate_action("quit");
                    else
                        window->close();
                });
            });
        });
        Deadline deadline(kUiDeadline, [&] { gtk.quit(); });

        // Only our own arguments: the test runner's would be refused as unknown options.
        std::vector<std::string> arguments = {"morvex"};
        arguments.insert(arguments.end(), c.files.begin(), c.files.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        int status = app.run(static_cast<int>(arguments.size()), argv.data());

        EXPECT_FALSE(deadline.expired()) << "the application did not end by itself";
        EXPECT_EQ(status, 0);
        EXPECT_EQ(shownTitles, std::vector<std::string>{"Morvex"});
        EXPECT_EQ(quitAccelActions, std::vector<Glib::ustring>{"app.quit"});
    }
}

} // namespace
} // namespace morvex::test
