/*
 * Opens the command bar from the keyboard, types a prompt and checks that Return hands it to the
 * agent conversation instead of running the command it matches. The agent is a separately
 * installed peer, and setup fails when it is missing. The test waits for the typed text, then for
 * the bar to close, then for the prompt to appear as a turn of the conversation.
 */
#include "agent/AgentConversation.h"
#include "agent/AgentHistory.h"
#include "app/AppShellView.h"
#include "app/CommandBarHost.h"
#include "app/CommandBarView.h"
#include "app/MorvexDocumentContext.h"
#include "platform/Defaults.h"
#include "store/AppStore.h"
#include "tests/app/AgentPeerOnPath.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/EmptyCanvasWindowTest.h"
#include "tests/support/ui/MainLoopWait.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

namespace morvex::test {
namespace {

// Bases are built in the order listed, so the peer's fixture is in place before the window's and
// is destroyed after it.
class CommandBarAgentE2ETest : protected AgentPeerOnPath, public EmptyCanvasWindowTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(peerInstalled()) << "The ACP peer is not installed: run tests/peers/install.sh";
        ASSERT_FALSE(m_bin.empty());
        ASSERT_NO_FATAL_FAILURE(EmptyCanvasWindowTest::SetUp());
    }
    void TearDown() override {
        // The conversation is cut off first, then pending history work is waited for while the
        // fixture still exists.
        tab->agentConversation().disconnect(false);
        AgentHistory::waitForPendingWork();
    }

    // Looked up afresh on each call and null while there is no host, so it can be polled until the
    // bar appears.
    CommandBarView* bar() {
        auto* host = CommandBarHost::in(tab->shell());
        return host ? host->bar() : nullptr;
    }
};

TEST_F(CommandBarAgentE2ETest, TextThatPicksNoCommandIsSentToTheAgentAndTheAgentTabOpens) {
    // Set before the bar opens, because the bar's placeholder names the provider.
    ASSERT_TRUE(Defaults::shared().set("Morvex.agentProvider", "Claude Code").has_value());
    // Starts from another tab and a hidden sidebar, so the checks at the end can pass only if
    // sending the text changes both.
    store().setLibrarySidebarTab(LibrarySidebarTab::layers);
    store().showLibrarySidebar(false);
    auto& conversation = tab->agentConversation();
    auto cameraBefore = core().camera();
    ASSERT_TRUE(runMainLoopUntil([&] { return !conversation.historyLoading(); }));

    ASSERT_TRUE(m_pointer.holdControl(true));
    ASSERT_TRUE(m_pointer.tapKey(XK_k));
    ASSERT_TRUE(m_pointer.holdControl(false));
    ASSERT_TRUE(runMainLoopUntil([&] { return bar() && bar()->get_mapped(); }));
    EXPECT_EQ(bar()->searchField().get_placeholder_text().raw(), "Message Claude Code or find a command");
    // The text matches a command, but without an arrow key Return sends it.
    const std::string prompt = "fit all";
    // The keysyms for a to z follow one another, so 'f' becomes XK_a + 5. The prompt may therefore
    // hold only lower case letters and spaces.
    for (char c : prompt)
        ASSERT_TRUE(m_pointer.tapKey(c == ' ' ? XK_space : XK_a + (c - 'a')));
    ASSERT_TRUE(runMainLoopUntil([&] { return bar()->searchField().get_text().raw() == prompt; }));
    // Without a matching command in the list, Return would have nothing to choose between and the
    // test would prove little.
    ASSERT_FALSE(bar()->commands().empty());
    ASSERT_TRUE(m_pointer.tapKey(XK_Return));

    ASSERT_TRUE(runMainLoopUntil([&] { return !store().isCommandBarPresented(); }));
    EXPECT_EQ(store().librarySidebarTab(), LibrarySidebarTab::agent);
    EXPECT_FALSE(store().sidebarCollapsed());
    EXPECT_EQ(core().camera().scale, cameraBefore.scale) << "the text ran no command";
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !conversation.turns().empty() && conversation.turns().back().prompt.text == prompt; },
        std::chrono::seconds(30)))
        << conversation.issue().value_or("");
    EXPECT_EQ(conversation.provider(), AgentProvider::claude);
    saveScreenshot(*dynamic_cast<Gtk::Window*>(canvas().get_root()), "command-bar-sent-to-agent.png");
}

} // namespace
} // namespace morvex::test
