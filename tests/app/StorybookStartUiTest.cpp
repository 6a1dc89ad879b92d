/*
 * Drives a project's Storybook start through the running application and checks what the person
 * and an agent are each told. The fixture builds a repository whose start command is a script
 * supplied by the test, connects it to the open document, and offers two ways in: JSON-RPC tool
 * calls over HTTP, and pointer clicks on real widgets. One test holds the permission prompt open
 * while the agent asks, then allows the command. The other lets the script fail and reads its
 * output in the details dialog. In both, connectProject has to run before a start is requested.
 */
#include "app/AppShellView.h"
#include "sidebar/AgentConnectFooter.h"
#include "sidebar/ConnectionStatusRow.h"
#include "sidebar/StoriesSidebarView.h"
#include "storybook/WorkspaceService.h"
#include "tests/app/EmptyCanvasWindowTest.h"
#include "tests/mcp/LoopbackClient.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/support/ui/MainLoopWait.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/textview.h>
#include <nlohmann/json.hpp>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

// The base fixture and the HTTP client both use this number, so the calls reach the application
// this test started.
constexpr std::uint16_t kEndpointPort = 7357;

// The tab's project Storybook as a person meets it in the running
// application: its start command asked about in the real prompt, its status
// in the library's footer, an agent on the application's own endpoint.
class StorybookStartUiTest : public EmptyCanvasWindowTest {
  protected:
    StorybookStartUiTest() : EmptyCanvasWindowTest(kEndpointPort) {}
    void TearDown() override {
        // A test that stopped at a failed assertion can leave its dialog up, so it is answered
        // here.
        if (auto* alert = visibleAlert()) alert->response(Gtk::ResponseType::CANCEL);
        store().workspaceService()->releaseStorybook(true);
    }

    // A project whose start command is the script `serve.sh`; nothing
    // listens on its Storybook address. The tab's library shows its status.
    void connectProject(const std::string& script) {
        // It has to be a real git repository, because one test switches its branch to make the
        // library change.
        makeRepository(project);
        makeStorybookHost(project);
        makeExecutable(project / "serve.sh", script);
        store().setLibrarySidebarTab(LibrarySidebarTab::components);
        store().showLibrarySidebar(true);
        model().connectWorkspace(WorkspaceConnection{
            "shop", project.string(), std::nullopt, ".", "http://127.0.0.1:6111", {"./serve.sh"}});
    }

    // One tool call as an agent makes it, answered while the application runs.
    json callTool(const std::string& name) {
        json request = {{"jsonrpc", "2.0"},
                        {"id", ++m_calls},
                        {"method", "tools/call"},
                        {"params", {{"name", name}, {"arguments", json::object()}}}};
        std::string bytes;
        // Client and endpoint share this process, so the exchange goes through serveWhile instead
        // of being called directly, which would hold up the thread the test runs on.
        serveWhile([&] {
            bytes =
                exchangeBytes(kEndpointPort, {{mcpPostRequest(kEndpointPort, request.dump())}, true, 60s});
        });
        auto response = parseResponse(bytes);
        // Silence is turned into an error result, so a caller that checks isError sees it. A body
        // that isn't an object, or has no result, gives an empty object instead, which textOf
        // reads as empty text.
        if (!response) return {{"isError", true}, {"why", "no answer"}};
        auto body = json::parse(response->body, nullptr, false);
        return body.is_object() ? body.value("result", json::object()) : json::object();
    }
    static std::string textOf(const json& result) {
        if (!result.contains("content") || result["content"].empty()) return {};
        return result["content"][0].value("text", "");
    }
    // The tool's answer is JSON carried as text inside the result, hence the second parse. Text
    // that isn't JSON gives a discarded value here, not an exception.
    json status() { return json::parse(textOf(callTool("workspace_status")), nullptr, false); }

    bool click(Gtk::Widget& widget) {
        return m_pointer.moveTo(widget, widget.get_width() / 2.0, widget.get_height() / 2.0) &&
               m_pointer.click();
    }
    ConnectionStatusRow* statusRow() {
        // There may be no footer yet, so callers poll for a non-null row before using it.
        auto* footer = tab->shell().librarySidebar().footer();
        return footer ? footer->statusRow() : nullptr;
    }

    fs::path project = m_home.root() / "shop";

  private:
    // Raised before use, so a test's first request has id 1 and later ones differ from it.
    int m_calls = 0;
};

TEST_F(StorybookStartUiTest, WhileThePersonIsAskedToAllowTheCommandAgentsAreToldSoAndWhatTheyCanDo) {
    // The marker file proves that the script ran. The sleep then keeps the process alive without
    // opening a port, so the state can be read as starting, neither ready nor failed.
    connectProject("#!/bin/sh\ntouch started\nexec sleep 300\n");
    const std::string asked = "Run “./serve.sh” in “" + project.string() + "”?";

    auto started = callTool("workspace_start_storybook");
    // Looked up without waiting: the prompt must already be on screen when the first call returns.
    auto* prompt = visibleAlert();
    ASSERT_NE(prompt, nullptr) << "the person was never asked";
    EXPECT_EQ(prompt->property_text().get_value().raw(), asked);
    EXPECT_FALSE(started.value("isError", false)) << started.dump();
    const std::string waiting =
        "Storybook is waiting for the person to allow its start command: Morvex asks them “" + asked +
        "” in its window and runs nothing until they answer. Ask them to answer Run there if they trust "
        "the project. Then call workspace_start_storybook again to wait until Storybook is ready, or "
        "workspace_status to follow it.";
    EXPECT_EQ(textOf(started), waiting);

    auto pending = status();
    EXPECT_EQ(pending["storybookState"], "waitingForPermission") << pending.dump();
    EXPECT_EQ(pending["storybookNotice"], waiting);
    EXPECT_EQ(pending["storybookRunning"], false);
    // The same text has to come back although the call is repeated, so a waiting agent isn't left
    // hanging on the person's answer.
    EXPECT_EQ(textOf(callTool("workspace_start_storybook")), waiting)
        << "asked again while the prompt is up, the agent hears the same at once";
    // Comparing pointers shows it is still the first dialog, not a second one with the same words.
    EXPECT_EQ(visibleAlert(), prompt) << "the person is asked once";

    ASSERT_TRUE(answerAlert(*prompt, "Run"));
    ASSERT_TRUE(runMainLoopUntil([&] { return fs::exists(project / "started"); }, 30s));
    auto allowed = status();
    EXPECT_EQ(allowed["storybookState"], "starting") << allowed.dump();
    EXPECT_FALSE(allowed.contains("storybookNotice"));
}

TEST_F(StorybookStartUiTest, ConnectionDetailsOfAStartThatFailedShowTheLastLinesItPrinted) {
    // The script prints 400 numbered lines, then two error lines on stderr, and exits with 254.
    // That is more output than the details keep, with the useful part at the end.
    std::string script = "#!/bin/sh\n";
    for (int line = 1; line <= 400; ++line)
        script += "echo 'npm verbose step " + std::to_string(line) + "'\n";
    script += "echo 'npm error code ENOENT' >&2\n"
              "echo 'npm error enoent Could not read package.json' >&2\n"
              "exit 254\n";
    connectProject(script);
    store().ensureStorybookReady();
    auto* prompt = waitForAlert();
    ASSERT_NE(prompt, nullptr);
    ASSERT_TRUE(answerAlert(*prompt, "Run"));
    ASSERT_TRUE(runMainLoopUntil([&] { return store().previewHealth() == PreviewHealth::failed; }, 60s))
        << store().catalogMessage();

    // The failure can be known to the store before the row displays it. The branch must be known
    // too, so that the later switch to another one is a change the library has to show.
    ASSERT_TRUE(runMainLoopUntil([&] {
        return statusRow() && statusRow()->get_mapped() &&
               statusRow()->summary().statusText == "Storybook couldn’t start" && store().currentBranch();
    }));
    // The row's options open, and what the library shows moves on
    // underneath before the person gets to the item.
    statusRow()->optionsButton().popup();
    // Searches the widgets afresh on each call, since a pointer kept from before the library's
    // update could refer to a label that is gone. Null means that the menu or its item isn't
    // mapped.
    auto shownItem = [&]() -> Gtk::Label* {
        auto* menu = findShown<Gtk::PopoverMenu>(*statusRow(),
                                                 [](Gtk::PopoverMenu& shown) { return shown.get_mapped(); });
        return menu ? findShown<Gtk::Label>(*menu,
                                            [](Gtk::Label& label) {
                                                return label.get_mapped() &&
                                                       label.get_text() == "Connection details…";
                                            })
                    : nullptr;
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return shownItem() != nullptr; }));
    // A new branch changes the library's contents while the menu is open.
    git(project, {"checkout", "-q", "-b", "feature"});
    ASSERT_TRUE(runMainLoopUntil([&] { return store().currentBranch() == "feature"; }));
    // The store knows the new branch before the sidebar has drawn it, so a paint is awaited before
    // the item is looked up and clicked.
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(tab->shell().librarySidebar().gobj())));
    auto* item = shownItem();
    ASSERT_NE(item, nullptr) << "the menu was taken down under the pointer";
    ASSERT_TRUE(click(*item));
    auto* details = waitForAlert();
    ASSERT_NE(details, nullptr) << "Connection details… opened nothing";
    EXPECT_EQ(details->property_text().get_value(), "Storybook couldn’t start");
    auto* view = findShown<Gtk::TextView>(*details);
    ASSERT_NE(view, nullptr);
    auto shown = view->get_buffer()->get_text().raw();
    // The two stderr lines must appear together and in order.
    EXPECT_NE(shown.find("npm error code ENOENT\nnpm error enoent Could not read package.json"),
              std::string::npos)
        << shown;
    // The line break in the search matters: without it, “step 1” would also match steps 10 to 19
    // and 100 to 199.
    EXPECT_EQ(shown.find("npm verbose step 1\n"), std::string::npos) << "only the last lines are kept";
    ASSERT_TRUE(answerAlert(*details, "Close"));
}

} // namespace
} // namespace morvex::test
