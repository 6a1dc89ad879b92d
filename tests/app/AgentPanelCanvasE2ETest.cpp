#include "agent/AgentConversation.h"
#include "agent/AgentHistory.h"
#include "agent/views/AgentComposerView.h"
#include "agent/views/AgentPanelView.h"
#include "app/AppShellView.h"
#include "app/MorvexDocumentContext.h"
#include "document/CanvasModel.h"
#include "platform/Defaults.h"
#include "sidebar/StoriesSidebarView.h"
#include "store/AgentPrompts.h"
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

using namespace std::chrono_literals;

// The application on the endpoint's own port, since the agent is handed the
// address every agent is given, with the peer agent as its Claude Code.
class AgentPanelCanvasE2ETest : protected AgentPeerOnPath, public EmptyCanvasWindowTest {
  protected:
    AgentPanelCanvasE2ETest() : EmptyCanvasWindowTest(7357) {}
    void SetUp() override {
        ASSERT_TRUE(peerInstalled()) << "The ACP peer is not installed: run tests/peers/install.sh";
        ASSERT_FALSE(m_bin.empty());
        ASSERT_NO_FATAL_FAILURE(EmptyCanvasWindowTest::SetUp());
    }
    void TearDown() override {
        tab->agentConversation().disconnect(false);
        AgentHistory::waitForPendingWork();
    }
};

TEST_F(AgentPanelCanvasE2ETest, APromptTypedInThePanelMovesTheSelectedFrameThroughTheEndpoint) {
    ASSERT_TRUE(Defaults::shared().set("Morvex.agentProvider", "Claude Code").has_value());
    Uuid frame = *model().add(
        CanvasNode::make("Checkout", 40, 40, 320, 200, HTMLArtboardContent{"<main>Checkout</main>"}), false);
    canvas().select(frame, true);
    ASSERT_TRUE(runMainLoopUntil([&] { return store().selectedItemID() == frame; }));
    store().setLibrarySidebarTab(LibrarySidebarTab::agent);
    store().showLibrarySidebar(true);
    auto& conversation = tab->agentConversation();
    ASSERT_TRUE(runMainLoopUntil([&] { return !conversation.historyLoading(); }));
    auto* panel = tab->shell().librarySidebar().agentPanel();
    ASSERT_TRUE(panel);
    auto& editor = panel->composer().draftEditor();
    ASSERT_TRUE(runMainLoopUntil([&] { return editor.get_mapped() && editor.get_width() > 0; }));

    // Typed and sent as a person does: a click into the composer, the keys, Return.
    ASSERT_TRUE(m_pointer.moveTo(editor, editor.get_width() / 2.0, editor.get_height() / 2.0) &&
                m_pointer.click());
    const std::string prompt = "move the selected frame";
    for (char c : prompt)
        ASSERT_TRUE(m_pointer.tapKey(c == ' ' ? XK_space : XK_a + (c - 'a')));
    ASSERT_TRUE(runMainLoopUntil([&] { return editor.get_buffer()->get_text().raw() == prompt; }));
    ASSERT_TRUE(m_pointer.tapKey(XK_Return));

    // The agent reads the selection and moves the frame through the endpoint;
    // the canvas shows it, as one step the person can undo.
    auto frameAt = [&](double x, double y) {
        for (const auto& item : model().items())
            if (item.id == frame) return item.x == x && item.y == y;
        return false;
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return frameAt(640, 480); }, 60s))
        << conversation.issue().value_or("");
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return !conversation.busy() && !conversation.turns().empty() &&
                   conversation.turns().back().prompt.text == prompt;
        },
        30s));
    saveScreenshot(*dynamic_cast<Gtk::Window*>(canvas().get_root()), "agent-panel-moved-frame.png");
    EXPECT_TRUE(store().canUndo());
    store().undo();
    EXPECT_TRUE(frameAt(40, 40)) << "the agent's move is one step the person takes back";
}

} // namespace
} // namespace morvex::test
