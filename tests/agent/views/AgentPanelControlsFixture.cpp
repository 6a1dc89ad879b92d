/*
 * Sets up and drives a real panel control against a real agent process. SetUp puts launcher
 * scripts into a temporary home, points the environment at them and creates the store and the
 * conversation; a test then shows its widget, clicks it with the X pointer and waits on the main
 * loop for the effect. What reached the agent is read back from the log file its peer writes.
 * Waiting also runs the store's manual queue, without which store changes would not arrive.
 */
#include "tests/agent/views/AgentPanelControlsFixture.h"

#include "agent/AgentHistory.h"
#include "agent/AgentSetup.h"
#include "tests/agent/AgentTestSupport.h"
#include "tests/support/SourceTree.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>

namespace morvex::test {

namespace {

// Lists a widget before its descendants and includes the popovers of menu buttons even while they
// are closed. Callers therefore have to check that a widget is mapped before they treat it as
// visible.
void collectPanelWidgets(Gtk::Widget& widget, std::vector<Gtk::Widget*>& found) {
    found.push_back(&widget);
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        collectPanelWidgets(*child, found);
    if (auto* menu = dynamic_cast<Gtk::MenuButton*>(&widget); menu && menu->get_popover())
        collectPanelWidgets(*menu->get_popover(), found);
}

// A label inside the widget itself, not in a popover it opens, shows `text`.
bool labelledWithin(Gtk::Widget& widget, const std::string& text) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && std::string(label->get_text()) == text)
        return true;
    // Leaves popovers out, because otherwise a menu button would match the text of its own menu
    // items and be returned in place of the item.
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (!dynamic_cast<Gtk::Popover*>(child) && labelledWithin(*child, text)) return true;
    return false;
}

} // namespace

void AgentPanelControlsTest::SetUp() {
    m_savedPath = getenv("PATH") ? getenv("PATH") : "";
    // Has to come before the pointer and the widgets, which need a display. A fatal failure here
    // skips the test body, but googletest still calls TearDown, which copes with members that were
    // not made yet.
    ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run";
    pointerDevice = std::make_unique<XTestPointer>();
    column = std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    editorEntry = std::make_unique<Gtk::Entry>();
    ASSERT_TRUE(pointer().available());
    const auto peer = sourcePath("tests/peers/acp-agent");
    ASSERT_TRUE(std::filesystem::exists(peer / "node_modules/@agentclientprotocol/sdk"))
        << "The ACP peer is not installed: run tests/peers/install.sh";
    bin = home.root() / "bin";
    project = home.root() / "project";
    log = home.root() / "peer.jsonl";
    std::filesystem::create_directories(project);
    // `exec` replaces the shell with node, so the process that was started is the agent itself and
    // its pipes and signals reach it directly.
    writeExecutable(bin / "claude-agent-acp",
                    "#!/bin/sh\nexec node \"" + (peer / "agent.js").string() + "\"\n");
    // Prints the signed-in answer whatever its arguments are, so the account check does not depend
    // on a login on this machine.
    writeExecutable(bin / "claude",
                    "#!/bin/sh\necho '{\"loggedIn\": true, \"authMethod\": \"claude.ai\"}'\nexit 0\n");
    // Both variables are set before anything here starts a process, as a child gets its copy of
    // the environment at its start.
    setenv("MORVEX_PEER_LOG", log.c_str(), 1);
    // Provider setup reads the process's own search list.
    setenv("PATH", (bin.string() + ":" + m_savedPath).c_str(), 1);

    store = AppStore::create(AppStoreServices{
        .model = model,
        .canvasView = canvas,
        .queue = storeQueue,
        .workspaceService = workspaceService,
        .agentConversation = nullptr,
        .makeWorkspaceDocuments = {},
    });
    // The manual queue runs nothing by itself. This timer also empties it while the main loop runs
    // outside waitFor; returning true keeps the timer going.
    m_storePump = Glib::signal_timeout().connect(
        [this] {
            storeQueue.runPending();
            return true;
        },
        10);
    reopenConversation();
    ASSERT_TRUE(conversation);
}

void AgentPanelControlsTest::TearDown() {
    // Widgets go before the conversation they may refer to. Then history work is awaited, so none
    // is left when the members, the temporary home among them, are destroyed, and the timer is cut
    // because its callback uses this object.
    window.reset();
    column.reset();
    editorEntry.reset();
    conversation.reset();
    AgentHistory::waitForPendingWork();
    m_storePump.disconnect();
    setenv("PATH", m_savedPath.c_str(), 1);
    unsetenv("MORVEX_PEER_LOG");
}

void AgentPanelControlsTest::reopenConversation() {
    // The old conversation is released and its pending history work awaited first, so that the new
    // one loads what the old one saved.
    conversation.reset();
    AgentHistory::waitForPendingWork();
    // The search list holds just the test's own folder, so an agent installed on the machine is
    // not picked up.
    conversation = AgentConversation::create(
        queue, AgentConversation::executablePaths({{"PATH", bin.string()}, {"HOME", home.root().string()}}),
        AgentConversation::defaultHistoryDirectory());
    conversation->attach(model.documentID());
    ASSERT_TRUE(waitFor([&] { return !conversation->historyLoading(); }));
}

void AgentPanelControlsTest::show(Gtk::Widget& widget) {
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(420, 700);
    // The entry goes in before the widget, and tests reach the widget as its next sibling. The
    // column is filled anew by a call, so a test calls this once.
    column->append(*editorEntry);
    column->append(widget);
    window->set_child(*column);
    window->present();
    // A mapped widget can still lack a size, and clicks are aimed by size, so both are awaited
    // before the first paint.
    ASSERT_TRUE(waitFor([&] { return widget.get_mapped() && widget.get_width() > 0; }));
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(widget.gobj())));
    ASSERT_TRUE(pointer().focusWindow(widget));
}

bool AgentPanelControlsTest::waitFor(const std::function<bool()>& done) {
    return runMainLoopUntil([&] {
        storeQueue.runPending();
        return done();
    });
}

bool AgentPanelControlsTest::clickUntil(Gtk::Widget& widget, const std::function<bool()>& done) {
    // Waits for a paint first, since the middle is taken from the current size: 80 by 30 gives the
    // point (40, 15). A condition that already holds before the click passes at once, so `done`
    // should name something the click changes.
    if (!waitForPaint(GTK_WIDGET(widget.gobj()))) return false;
    if (!pointer().moveTo(widget, widget.get_width() / 2.0, widget.get_height() / 2.0)) return false;
    if (!pointer().click()) return false;
    return waitFor(done);
}

Gtk::Widget* AgentPanelControlsTest::findButton(Gtk::Widget& root, const std::string& text) {
    std::vector<Gtk::Widget*> all;
    collectPanelWidgets(root, all);
    for (auto* widget : all) {
        if (!dynamic_cast<Gtk::Button*>(widget) && !dynamic_cast<Gtk::MenuButton*>(widget)) continue;
        // Items of a closed menu are in the list but not mapped. Skipping them lets a test wait
        // for a menu to open by waiting until its item is found.
        if (!widget->get_mapped()) continue;
        if (std::string(widget->get_tooltip_text()) == text) return widget;
        if (labelledWithin(*widget, text)) return widget;
    }
    return nullptr;
}

bool AgentPanelControlsTest::showsText(Gtk::Widget& root, const std::string& text) {
    std::vector<Gtk::Widget*> all;
    collectPanelWidgets(root, all);
    for (auto* widget : all)
        if (auto* label = dynamic_cast<Gtk::Label*>(widget);
            label && label->get_mapped() && std::string(label->get_text()) == text)
            return true;
    return false;
}

std::vector<nlohmann::json> AgentPanelControlsTest::received(const std::string& method) {
    std::vector<nlohmann::json> found;
    // Keeps the order of the log, so index 0 is the first message of that method. Lines without a
    // method, such as responses, compare unequal and are skipped.
    for (auto& line : readJsonLines(log))
        if (line["method"] == method) found.push_back(line["params"]);
    return found;
}

bool AgentPanelControlsTest::send(const std::string& text, AgentProvider provider) {
    return conversation->send(text, provider, project.string(), store->agentConnectionPrompt(), attachment);
}

void AgentPanelControlsTest::approve() {
    ASSERT_TRUE(waitFor([&] { return !conversation->approvals().empty(); }));
    conversation->decide(conversation->approvals()[0], conversation->approvals()[0].options[0]);
    // The answer lets the turn go on; waiting for its end means that the next send does not meet a
    // busy conversation.
    ASSERT_TRUE(waitFor([&] { return !conversation->busy(); }));
}

} // namespace morvex::test
