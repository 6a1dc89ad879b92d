/*
 * Drives the agent panel with real pointer and key events sent through XTEST to a mapped GTK
 * window, while a Node process plays the agent. Input reaches the panel, the panel changes the
 * conversation, and the peer's answers come back through the GLib main loop. Nothing answers at
 * once, so each test alternates an input step with a wait on the conversation's state, then
 * settles the panel before it reads widgets. The tests check both sides: what the widgets show and
 * what the conversation holds.
 */
#include "agent/AgentConversation.h"
#include "agent/AgentHistory.h"
#include "agent/views/AgentComposerView.h"
#include "agent/views/AgentMarkdownView.h"
#include "agent/views/AgentPanelView.h"
#include "agent/views/AgentPermissionCardView.h"
#include "agent/views/AgentToolRowView.h"
#include "agent/views/AgentTranscriptView.h"
#include "agent/views/AgentTurnView.h"
#include "document/CanvasModel.h"
#include "inspector/InspectorActionButton.h"
#include "inspector/InspectorIconButton.h"
#include "platform/Defaults.h"
#include "platform/GLibMainQueue.h"
#include "platform/ManualMainQueue.h"
#include "store/AppStore.h"
#include "storybook/WorkspaceService.h"
#include "tests/agent/AgentTestSupport.h"
#include "tests/agent/views/AgentPanelTestSupport.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/store/StoreTestDoubles.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/Artifacts.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <X11/keysym.h>
#include <gdkmm/clipboard.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/window.h>

namespace morvex {
namespace {

using test::buttonWithTooltip;
using test::saveScreenshot;
using test::showsText;
using test::widgetsUnder;

// The agent of tests/peers (tests/peers/install.sh), built on the official
// ACP SDK and started as the Claude Code adapter. Each prompt streams
// "Hello from the agent.", asks to run a tool and closes with "Done: <the
// option chosen>."; a prompt saying "please wait" runs until it is stopped.
const std::filesystem::path kAcpPeer = test::sourcePath("tests/peers/acp-agent");

// googletest builds a new fixture for each test, so no thread or draft passes from one to the next
// within the object. The void helpers use ASSERT, which on failure leaves the helper alone; the
// test that called it goes on with its next line.
class AgentPanelE2ETest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(test::initGtk()) << "no display: run under xvfb-run";
        // Checked before anything starts, so that an absent SDK is reported with its remedy
        // instead of as a timeout in some later wait.
        ASSERT_TRUE(std::filesystem::exists(kAcpPeer / "node_modules/@agentclientprotocol/sdk"))
            << "The ACP peer is not installed: run tests/peers/install.sh";
        xtest = std::make_unique<test::XTestPointer>();
        ASSERT_TRUE(xtest->available()) << "XTEST is needed for real input";
        auto bin = home.root() / "bin";
        // `exec` replaces the shell with node, so the process the conversation starts is the peer
        // itself and its input, output and signals pass through no shell in between.
        test::writeExecutable(bin / "claude-agent-acp",
                              "#!/bin/sh\nexec node \"" + (kAcpPeer / "agent.js").string() + "\"\n");
        // A placeholder found by name only: it does nothing and exits with success.
        test::writeExecutable(bin / "claude", "#!/bin/sh\nexit 0\n");
        ASSERT_TRUE(Defaults::shared().set("Morvex.agentProvider", "Claude Code").has_value());
        // The search starts from a made-up environment rather than the caller's, with the two
        // scripts written above on its PATH. Neither of them is node, so node must turn up in
        // another directory of the list, which the check below confirms.
        auto searchPaths =
            AgentConversation::executablePaths({{"PATH", bin.string()}, {"HOME", home.root().string()}});
        ASSERT_TRUE(AgentConversation::resolve("node", searchPaths).has_value()) << "the peer needs Node.js";

        // The store gets no conversation here; the panel receives it directly as its second
        // argument.
        store = AppStore::create(AppStoreServices{
            .model = model,
            .canvasView = canvas,
            .queue = storeQueue,
            .workspaceService = workspaceService,
            .agentConversation = nullptr,
            .makeWorkspaceDocuments = {},
        });
        conversation =
            AgentConversation::create(queue, searchPaths, AgentConversation::defaultHistoryDirectory());

        window = std::make_unique<Gtk::Window>();
        window->set_default_size(285, 900);
        panel = std::make_unique<AgentPanelView>(*store, conversation);
        window->set_child(*panel);
        window->present();
        // Both conditions are needed: X gives the focus only to a mapped window, and a test should
        // not type while saved history is still being loaded.
        ASSERT_TRUE(
            test::runMainLoopUntil([&] { return panel->get_mapped() && !conversation->historyLoading(); }));
        // XTEST keys go to whichever window holds the X focus, so without this step typed text
        // could land elsewhere.
        ASSERT_TRUE(xtest->focusWindow(*panel));
    }

    // Lets go of the users before what they use: the panel, its window, then the conversation.
    // History work still pending is waited for last, while `home` exists, since members are
    // destroyed only after TearDown returns.
    void TearDown() override {
        panel.reset();
        window.reset();
        conversation.reset();
        AgentHistory::waitForPendingWork();
    }

    // The wait for a paint comes first because a widget has no size or place until it is laid out.
    // The point is relative to the widget: one that is 80 by 30 is clicked at 40, 15.
    void clickCentre(Gtk::Widget& widget) {
        ASSERT_TRUE(test::waitForPaint(GTK_WIDGET(widget.gobj())));
        ASSERT_TRUE(xtest->moveTo(widget, widget.get_width() / 2.0, widget.get_height() / 2.0));
        ASSERT_TRUE(xtest->click());
    }

    // Types lower-case letters and spaces into the draft editor, as a person does.
    void typeIntoDraft(const std::string& text) {
        // The click gives the editor the focus, and keys are sent only once it has it, as earlier
        // ones would go to another widget.
        clickCentre(panel->composer().draftEditor());
        ASSERT_TRUE(test::runMainLoopUntil([&] { return panel->composer().draftEditor().has_focus(); }));
        // Letter keysyms run in alphabetical order, so 'c' is XK_a + 2, which is XK_c. Other
        // characters, such as capitals or digits, would give a wrong key.
        for (char c : text)
            ASSERT_TRUE(xtest->tapKey(c == ' ' ? XK_space : XK_a + (c - 'a')));
        // The whole draft is compared, so the draft must be empty when this helper is called.
        // Waiting here also keeps a following Return from being judged before the letters have
        // arrived.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return conversation->draft() == text; }))
            << conversation->draft();
    }

    // Types at the caret with no click and no wait, for text that continues a draft. The caller
    // waits for the result itself.
    void typeKeys(const std::string& text) {
        for (char c : text)
            ASSERT_TRUE(xtest->tapKey(c == ' ' ? XK_space : XK_a + (c - 'a')));
    }

    // Brings the widgets in line with the conversation and waits until that is drawn. Call it
    // between a wait on the conversation, whose state can change ahead of the screen, and any
    // check of what is shown.
    void settle() {
        panel->update();
        ASSERT_TRUE(test::waitForPaint(GTK_WIDGET(panel->gobj())));
    }

    // Returns the card once the request, its card and the tool in the latest turn are all there.
    // ASSERT cannot be used in a function that returns a value, hence EXPECT.
    AgentPermissionCardView& waitForApproval() {
        // The transcript is published in batches, after the request itself.
        EXPECT_TRUE(test::runMainLoopUntil([&] {
            // An approval alone is not enough: a test that read the turn at that moment could find
            // no tool in it yet. The check for an empty list must come before `back()`.
            const auto& turns = conversation->turns();
            return !conversation->approvals().empty() && panel->composer().approvalCard() && !turns.empty() &&
                   !turns.back().tools().empty();
        }));
        settle();
        return *panel->composer().approvalCard();
    }

    // Finds a button by its exact label. When none matches, the failure is recorded and the first
    // button is returned, as a reference has to name something; the card must therefore have at
    // least one option.
    Gtk::Button& option(AgentPermissionCardView& card, const std::string& title) {
        for (auto* button : card.optionButtons())
            if (button->get_label().raw() == title) return *button;
        ADD_FAILURE() << "no option " << title;
        return *card.optionButtons().front();
    }

    // Call this only when a turn is already running: if the conversation is not busy, the wait
    // ends at once and proves nothing.
    void waitForTurnEnd() {
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !conversation->busy(); }));
        settle();
    }

    // Members are destroyed in reverse order, so the queues, the model and the canvas, declared
    // first, outlive the store that was built on them.
    test::TempHome home;
    std::unique_ptr<test::XTestPointer> xtest;
    // Carries the conversation's work on the GLib main loop, which is what the waits in these
    // tests run.
    GLibMainQueue queue;
    // Serves the store, the model and the workspace service; no test here runs it by hand.
    ManualMainQueue storeQueue;
    CanvasModel model{storeQueue};
    test::RecordingCanvasView canvas;
    std::shared_ptr<WorkspaceService> workspaceService = WorkspaceService::create({.queue = storeQueue});
    std::shared_ptr<AppStore> store;
    std::shared_ptr<AgentConversation> conversation;
    std::unique_ptr<Gtk::Window> window;
    std::unique_ptr<AgentPanelView> panel;
};

// Follows one prompt from the empty panel through the approval to the folded answer, checking the
// turn's views once while it waits and once after it ends.
TEST_F(AgentPanelE2ETest, APromptStreamsItsAnswerAndWaitsForTheApprovalGivenByMouse) {
    settle();
    EXPECT_TRUE(showsText(panel->transcript(), "Connect an agent"));
    EXPECT_TRUE(showsText(*panel, "Message Claude Code\u2026"));
    saveScreenshot(*panel, "agent-panel-empty.png");

    typeIntoDraft("hello agent");
    settle();
    EXPECT_FALSE(showsText(*panel, "Message Claude Code\u2026"));
    ASSERT_TRUE(xtest->tapKey(XK_Return));

    auto& card = waitForApproval();
    EXPECT_TRUE(showsText(card, "Approval required"));
    EXPECT_TRUE(showsText(card, "Read file"));
    ASSERT_EQ(card.optionButtons().size(), 2u);
    // The draft went out with the prompt; the turn shows it, the streamed
    // message as its live progress and the tool waiting for the answer.
    EXPECT_EQ(conversation->draft(), "");
    EXPECT_EQ(panel->header().title(), "hello agent");
    auto turns = panel->transcript().turnViews();
    ASSERT_EQ(turns.size(), 1u);
    // The peer is held up until the request is answered, so the turn can be examined here for as
    // long as needed.
    EXPECT_TRUE(turns[0]->isRunning());
    EXPECT_TRUE(showsText(*turns[0], "hello agent"));
    EXPECT_TRUE(showsText(*turns[0], "Hello from the agent."));
    EXPECT_TRUE(showsText(*turns[0], "Read file"));
    EXPECT_EQ(panel->transcript().progressText(), "") << "no progress line while an approval waits";
    saveScreenshot(*panel, "agent-panel-approval.png");

    clickCentre(option(card, "Allow"));
    waitForTurnEnd();
    EXPECT_FALSE(panel->composer().approvalCard());
    turns = panel->transcript().turnViews();
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_FALSE(turns[0]->isRunning());
    // The closing message is the reply, drawn as markdown; the earlier one and
    // the tool sit in the activity list, which opens to the tool row.
    auto replies = widgetsUnder<AgentMarkdownView>(
        *turns[0], [](AgentMarkdownView& view) { return view.is_drawable(); });
    // The filter on drawable views matters: the earlier message now lies in the folded activity
    // list and must not count as a second reply.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(showsText(*replies[0], "Done: allow."));
    EXPECT_TRUE(showsText(*turns[0], "1 tool call"));
    // Searched without a filter on purpose: the row already exists while the list is folded, and
    // the same pointer is checked again after the list opens.
    auto toolRows = widgetsUnder<AgentToolRowView>(*turns[0]);
    ASSERT_EQ(toolRows.size(), 1u);
    EXPECT_FALSE(toolRows[0]->is_drawable());
    ASSERT_TRUE(turns[0]->activityButton());
    clickCentre(*turns[0]->activityButton());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return turns[0]->isActivityExpanded(); }));
    settle();
    EXPECT_TRUE(toolRows[0]->is_drawable());
    EXPECT_EQ(toolRows[0]->summary(), "Read file");
    saveScreenshot(*panel, "agent-panel-answered.png");
}

// Covers the refusal: the turn still ends with a reply, but its tool counts as failed, both in the
// label shown and in the conversation's own record.
TEST_F(AgentPanelE2ETest, ADeniedApprovalFailsTheToolAndTheTurnSaysSo) {
    typeIntoDraft("try this");
    ASSERT_TRUE(xtest->tapKey(XK_Return));
    auto& card = waitForApproval();
    clickCentre(option(card, "Reject"));
    waitForTurnEnd();
    auto turns = panel->transcript().turnViews();
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_TRUE(showsText(*turns[0], "Done: reject."));
    EXPECT_TRUE(showsText(*turns[0], "1 failed"));
    ASSERT_FALSE(conversation->turns().empty());
    EXPECT_EQ(conversation->turns().back().tools().front().status, "failed");
    saveScreenshot(*panel, "agent-panel-denied.png");

    // Ctrl-Shift-N in the composer starts a new thread.
    clickCentre(panel->composer().draftEditor());
    // A key pressed through XTEST stays down on the X server until it is released, so both
    // modifiers are let go here; otherwise they would alter every later key.
    ASSERT_TRUE(xtest->holdControl(true));
    ASSERT_TRUE(xtest->holdKey(XK_Shift_L, true));
    ASSERT_TRUE(xtest->tapKey(XK_n));
    ASSERT_TRUE(xtest->holdKey(XK_Shift_L, false));
    ASSERT_TRUE(xtest->holdControl(false));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return conversation->turns().empty(); }));
    settle();
    EXPECT_EQ(panel->header().title(), "New thread");
    EXPECT_EQ(conversation->draft(), "") << "the shortcut types nothing";
}

TEST_F(AgentPanelE2ETest, StopEndsARunningTurn) {
    typeIntoDraft("please wait");
    ASSERT_TRUE(xtest->tapKey(XK_Return));
    // Busy alone can come before the transcript has its first turn, so both are awaited before the
    // progress line is read.
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return conversation->busy() && !conversation->turns().empty(); }));
    settle();
    EXPECT_EQ(panel->transcript().progressText(), "Working\u2026");
    EXPECT_FALSE(panel->newThreadButton().isEnabled());
    // Return while a turn runs sends nothing and adds no line.
    typeIntoDraft("next");
    ASSERT_TRUE(xtest->tapKey(XK_Return));
    settle();
    // One comparison rules out two results: sending would have emptied the draft, and a line break
    // would have made it "next\n".
    EXPECT_EQ(conversation->draft(), "next");
    saveScreenshot(*panel, "agent-panel-running.png");

    auto* stop = buttonWithTooltip(*panel, "Stop the current turn");
    ASSERT_TRUE(stop) << "the composer's toolbar offers Stop while a turn runs";
    clickCentre(*stop);
    waitForTurnEnd();
    EXPECT_TRUE(panel->newThreadButton().isEnabled());
    EXPECT_EQ(panel->transcript().progressText(), "");
    saveScreenshot(*panel, "agent-panel-stopped.png");
}

TEST_F(AgentPanelE2ETest, ShiftReturnBreaksTheLineAndAnOldPromptComesBackIntoANewThread) {
    typeIntoDraft("one");
    ASSERT_TRUE(xtest->holdKey(XK_Shift_L, true));
    ASSERT_TRUE(xtest->tapKey(XK_Return));
    ASSERT_TRUE(xtest->holdKey(XK_Shift_L, false));
    // `typeIntoDraft` would not do here: it waits for the draft to equal its own text, and the
    // draft already holds "one" and a line break.
    typeKeys("two");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return conversation->draft() == "one\ntwo"; }))
        << conversation->draft();
    EXPECT_FALSE(conversation->busy()) << "Shift-Return sends nothing";
    ASSERT_TRUE(xtest->tapKey(XK_Return));
    clickCentre(option(waitForApproval(), "Reject"));
    waitForTurnEnd();
    ASSERT_EQ(conversation->turns().size(), 1u);
    EXPECT_EQ(conversation->turns().front().prompt.text, "one\ntwo");
    // Kept to tell a new thread from the old one merely emptied of its turns.
    auto threadBefore = conversation->threadID();

    // The reply's menu puts the prompt back into a new thread; nothing is sent.
    auto turns = panel->transcript().turnViews();
    ASSERT_EQ(turns.size(), 1u);
    auto menus = widgetsUnder<Gtk::MenuButton>(*turns[0], [](Gtk::MenuButton& menu) {
        return menu.is_drawable() && menu.get_tooltip_text().raw() == "Message actions";
    });
    ASSERT_EQ(menus.size(), 1u);
    clickCentre(*menus[0]);
    Gtk::Button* again = nullptr;
    // The popover may not be open right after the click, so each pass looks for it and its button
    // afresh, and the wait ends only when a drawn button is found.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto* popover = menus[0]->get_popover();
        if (!popover || !popover->get_visible()) return false;
        auto found = widgetsUnder<Gtk::Button>(*popover, [](Gtk::Button& button) {
            return button.is_drawable() && button.get_label().raw() == "Start new thread with prompt";
        });
        again = found.empty() ? nullptr : found.front();
        return again != nullptr;
    }));
    clickCentre(*again);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return conversation->turns().empty(); }));
    settle();
    EXPECT_NE(conversation->threadID(), threadBefore);
    // The prompt returns with its line break, and an idle conversation shows that it was placed in
    // the draft, not sent.
    EXPECT_EQ(conversation->draft(), "one\ntwo");
    EXPECT_FALSE(conversation->busy());
    EXPECT_TRUE(panel->composer().draftEditor().has_focus());
    EXPECT_EQ(panel->header().title(), "New thread");
    EXPECT_TRUE(panel->transcript().emptyConversation().is_drawable());
    saveScreenshot(*panel, "agent-panel-reused-prompt.png");

    // "New thread" in the header empties the composer's thread again.
    clickCentre(panel->newThreadButton());
    settle();
    EXPECT_TRUE(conversation->turns().empty());
    EXPECT_TRUE(panel->composer().draftEditor().has_focus());
}

TEST_F(AgentPanelE2ETest, CopyingTheConnectionNamesTheDocumentAndConfirmsForTwoSeconds) {
    settle();
    auto copyButtons = widgetsUnder<Gtk::Button>(panel->transcript(), [](Gtk::Button& button) {
        return button.is_drawable() && button.get_tooltip_text().raw() ==
                                           "Copy a prompt for connecting an external agent to this canvas";
    });
    ASSERT_EQ(copyButtons.size(), 1u);
    clickCentre(*copyButtons[0]);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return panel->copied(); }));
    settle();
    EXPECT_TRUE(showsText(panel->transcript(), "Copied"));
    // GTK reads the clipboard asynchronously. The inner lambda keeps its own reference to the
    // clipboard, which it needs to finish the read when the main loop calls it.
    auto clipboard = test::waitForCallback<std::string>([&](auto done) {
        panel->get_clipboard()->read_text_async(
            [clipboard = panel->get_clipboard(), done](Glib::RefPtr<Gio::AsyncResult>& result) {
                done(clipboard->read_text_finish(result).raw());
            });
    });
    ASSERT_TRUE(clipboard.has_value());
    // Only the document's ID is looked for, so the wording of the prompt may change without
    // breaking this test.
    EXPECT_NE(clipboard->find(model.documentID().toString()), std::string::npos) << *clipboard;
    // The limit of five seconds leaves about three to spare beyond the two for which the
    // confirmation stays.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !panel->copied(); }, std::chrono::seconds(5)));
    settle();
    EXPECT_TRUE(showsText(panel->transcript(), "Copy MCP connection prompt"));
}

TEST_F(AgentPanelE2ETest, TheSetupPopoverSwitchesToTheShellAndBack) {
    settle();
    clickCentre(panel->setupButton());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return panel->setupPopover().get_visible(); }));
    // A popover draws on a surface of its own, so it needs a wait apart from the panel's.
    ASSERT_TRUE(test::waitForPaint(GTK_WIDGET(panel->setupPopover().gobj())));
    // "Other connections" starts shut.
    auto sections = widgetsUnder<Gtk::Button>(panel->setupPopover(), [](Gtk::Button& button) {
        return button.is_drawable() && button.has_css_class("inspector-section-button");
    });
    Gtk::Button* other = nullptr;
    for (auto* section : sections)
        if (showsText(*section, "Other connections")) other = section;
    ASSERT_TRUE(other);
    // The popover scrolls; these two are pressed where they are, not where the pointer is.
    g_signal_emit_by_name(other->gobj(), "clicked");
    // The shell button can be drawn only after its section has opened, so this wait also proves
    // that the first press worked.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return panel->shellButton().is_drawable(); }));
    g_signal_emit_by_name(panel->shellButton().gobj(), "clicked");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return panel->showingShell(); }));
    settle();
    // This test installs no terminal, so the shell mode shows the transcript
    // under "Shell", without the project bar and the composer.
    EXPECT_FALSE(panel->setupPopover().get_visible());
    EXPECT_EQ(panel->header().title(), "Shell");
    EXPECT_FALSE(panel->composer().is_drawable());
    EXPECT_TRUE(panel->transcript().is_drawable());
    EXPECT_FALSE(panel->newThreadButton().is_drawable());
    saveScreenshot(*panel, "agent-panel-shell.png");

    // The way back uses the real pointer again, and the title and composer must both return with
    // it.
    clickCentre(panel->returnButton());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !panel->showingShell(); }));
    settle();
    EXPECT_EQ(panel->header().title(), "New thread");
    EXPECT_TRUE(panel->composer().is_drawable());
}

} // namespace
} // namespace morvex
