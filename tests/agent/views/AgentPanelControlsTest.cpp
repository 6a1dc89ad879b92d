/*
 * Runs the agent panel's three controls, the composer toolbar, the thread history and the project
 * connection, as a person would use them: find a button by its label or tooltip, click it, wait
 * for the effect. Results are checked on several sides: the widget, the conversation or model, the
 * stored defaults and the messages the agent logged. Each test is one long story in which later
 * steps build on the state left by earlier ones, so moving a step can break those after it.
 */
#include "agent/AgentAttachment.h"
#include "agent/AgentProjectRules.h"
#include "agent/AgentSetup.h"
#include "agent/views/AgentComposerToolbar.h"
#include "agent/views/AgentProjectConnectionView.h"
#include "agent/views/AgentThreadHistoryView.h"
#include "inspector/InspectorIconButton.h"
#include "inspector/InspectorMenu.h"
#include "platform/Defaults.h"
#include "tests/agent/AgentTestSupport.h"
#include "tests/agent/views/AgentPanelControlsFixture.h"

#include <X11/keysym.h>
#include <gtkmm/window.h>

namespace morvex::test {
namespace {

// Searches depth first and returns the first menu met, so in a view with several menus the
// position decides which one it is.
InspectorMenu* findMenu(Gtk::Widget& root) {
    if (auto* menu = dynamic_cast<InspectorMenu*>(&root)) return menu;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* menu = findMenu(*child)) return menu;
    return nullptr;
}

// Counts visible windows only, as a closed dialog may stay in GTK's list while hidden. Tests take
// the count before they open a chooser and wait for it to rise and then to fall back.
std::size_t shownToplevels() {
    std::size_t count = 0;
    auto toplevels = Gtk::Window::list_toplevels();
    for (auto* toplevel : toplevels)
        if (toplevel->get_visible()) ++count;
    return count;
}

// Returns the last visible window in GTK's list other than `main`, or null if there is none. The
// order of the list does not matter as long as one dialog is open at a time.
Gtk::Window* newestDialog(Gtk::Window& main) {
    Gtk::Window* found = nullptr;
    for (auto* toplevel : Gtk::Window::list_toplevels())
        if (toplevel != &main && toplevel->get_visible()) found = toplevel;
    return found;
}

// `git init` creates the folder if it is missing, so callers need not make it first.
void runGit(const std::filesystem::path& folder) {
    ASSERT_EQ(std::system(("git init -q \"" + folder.string() + "\"").c_str()), 0);
}

// The port in the script matters: the connection test expects 6106 in the address of the Storybook
// it finds.
void makeStorybookPackage(const std::filesystem::path& folder) {
    writeText(folder / ".storybook/main.js", "export default {};\n");
    writeText(folder / "package.json", R"({"scripts": {"storybook": "storybook dev -p 6106"}})");
}

TEST_F(AgentPanelControlsTest, ToolbarControlsDriveTheConversation) {
    // Declared apart from its construction because the send action captures the variable by
    // reference and asks it for the provider. The action runs on a click or shortcut, when the
    // toolbar has been assigned.
    std::unique_ptr<AgentComposerToolbar> toolbar;
    toolbar = std::make_unique<AgentComposerToolbar>(
        *conversation, *store,
        AgentComposerToolbar::Actions{
            .send = [&] { send(conversation->draft(), toolbar->provider()); },
            .canSend = [&] { return !conversation->busy() && !conversation->draft().empty(); },
            .focusDraft = [&] { editorEntry->grab_focus(); },
            .setAttachment =
                [&](std::optional<AgentCanvasSelection> chosen) { attachment = std::move(chosen); },
        });
    show(*toolbar);
    // Searches start at the window and not at the toolbar, and reach open menus as well.
    auto& root = *window;

    // The paperclip attaches the selected item and hands focus to the editor.
    auto* attach = dynamic_cast<InspectorIconButton*>(findButton(root, "Attach selected canvas item"));
    ASSERT_TRUE(attach);
    EXPECT_FALSE(attach->isEnabled()) << "nothing is selected";
    auto item =
        model.add(CanvasNode::make("Hero", 0, 0, 100, 100, HTMLArtboardContent{"<p>Hero</p>"}), false);
    ASSERT_TRUE(item);
    store->setSelectedItemID(*item);
    // The selection reaches the button by way of the store, whose work is queued, so the button is
    // not expected to be enabled at once.
    ASSERT_TRUE(waitFor([&] { return attach->isEnabled(); }));
    // The toolbar hands its choice to the setAttachment action, which fills the fixture's
    // `attachment`; that same member goes along with the next send.
    ASSERT_TRUE(clickUntil(*attach, [&] { return attachment.has_value(); }));
    EXPECT_EQ(attachment->id, *item);
    EXPECT_EQ(attachment->title, "Hero");
    EXPECT_TRUE(editorHasFocus());

    // Switching providers keeps the draft, drops the attachment, starts a new thread.
    EXPECT_EQ(toolbar->provider(), AgentProvider::codex);
    conversation->setDraft("keep me");
    const auto firstThread = conversation->threadID();
    auto* providerMenu = findButton(root, "Choose an agent. Switching providers starts a new thread.");
    ASSERT_TRUE(providerMenu);
    ASSERT_TRUE(clickUntil(*providerMenu, [&] { return findButton(root, "Claude Code") != nullptr; }));
    // The item can be dereferenced here because the step above waited until it was found; the same
    // pattern guards the later clicks on menu items.
    ASSERT_TRUE(clickUntil(*findButton(root, "Claude Code"),
                           [&] { return toolbar->provider() == AgentProvider::claude; }));
    // The choice is stored under the provider's display name, so changing that name would also
    // change what is read back from the defaults.
    EXPECT_EQ(Defaults::shared().string("Morvex.agentProvider"), "Claude Code");
    EXPECT_EQ(conversation->draft(), "keep me");
    EXPECT_FALSE(attachment.has_value());
    EXPECT_NE(conversation->threadID(), firstThread);

    // Signed in with an account, "Models" connects without a prompt; the
    // options menu takes its place and changes the session's options.
    AgentSetup::shared().refresh();
    // The status comes from running the `claude` script of the fixture, so it arrives some time
    // after the refresh.
    ASSERT_TRUE(waitFor([&] {
        return AgentSetup::shared().status(AgentProvider::claude) == AgentSetup::Status::claudeAccount;
    }));
    auto* models = findButton(root, "Connect to load available models");
    // Looks the button up again on each pass and keeps the latest pointer, as it may appear only
    // after the new status has reached the toolbar.
    ASSERT_TRUE(waitFor([&] { return (models = findButton(root, "Connect to load available models")); }));
    ASSERT_TRUE(clickUntil(*models, [&] { return !conversation->configuration().empty(); }));
    // Connecting opens a session to learn its options, but must not send a prompt the person did
    // not write.
    EXPECT_TRUE(received("session/prompt").empty());
    ASSERT_TRUE(waitFor([&] { return findButton(root, "Connect to load available models") == nullptr; }));
    // The label joins the current choices of the session's options, so picking "Deep" later turns
    // it into "Deep · Medium".
    auto* options = findButton(root, "Fast · Medium");
    ASSERT_TRUE(options);
    ASSERT_TRUE(clickUntil(*options, [&] { return findButton(root, "Deep") != nullptr; }));
    ASSERT_TRUE(
        clickUntil(*findButton(root, "Deep"), [&] { return findButton(root, "Deep · Medium") != nullptr; }));
    // A single request shows that just the changed option is sent. The size is asserted before the
    // first element is read.
    ASSERT_EQ(received("session/set_config_option").size(), 1u);
    EXPECT_EQ(received("session/set_config_option")[0]["value"], "deep");

    // Send, then stop the running turn.
    conversation->setDraft("please wait for me");
    // The draft was set on the conversation directly and not typed, so the toolbar is told to ask
    // canSend again before the click.
    toolbar->refreshSendState();
    auto* sendButton = findButton(root, "Send · Enter   New line · Shift+Enter");
    ASSERT_TRUE(sendButton);
    ASSERT_TRUE(clickUntil(*sendButton, [&] { return conversation->busy(); }));
    // The conversation turns busy before the agent has read the prompt. Waiting for the log entry
    // makes sure that the stop below meets a turn the agent knows about.
    ASSERT_TRUE(waitFor([&] { return received("session/prompt").size() == 1; }));
    EXPECT_FALSE(sendButton->get_mapped()) << "stop replaces send while busy";
    // A switch starts a new thread, so the provider cannot be changed while a turn is running.
    EXPECT_FALSE(providerMenu->get_sensitive());
    auto* stop = findButton(root, "Stop the current turn");
    ASSERT_TRUE(stop);
    ASSERT_TRUE(clickUntil(*stop, [&] { return !conversation->busy(); }));
    EXPECT_EQ(conversation->issue(), "Turn stopped.");

    // Ctrl+Enter sends from anywhere in the window.
    conversation->setDraft("Sent by the shortcut");
    ASSERT_TRUE(pointer().holdControl(true));
    ASSERT_TRUE(pointer().tapKey(XK_Return));
    // Control is released before the test goes on, or the Escape sent to the chooser later would
    // arrive as Ctrl+Escape.
    ASSERT_TRUE(pointer().holdControl(false));
    // The count is 2 because the log still holds the prompt of the stopped turn.
    ASSERT_TRUE(waitFor([&] { return received("session/prompt").size() == 2; }));
    approve();

    // The file button opens a chooser; cancelling it attaches nothing.
    const auto before = shownToplevels();
    auto* files = findButton(root, "Attach files");
    ASSERT_TRUE(files);
    ASSERT_TRUE(clickUntil(*files, [&] { return shownToplevels() > before; }));
    auto* chooser = newestDialog(root);
    ASSERT_TRUE(chooser);
    // The Escape key goes to the window with the keyboard focus, so the chooser needs it first.
    ASSERT_TRUE(pointer().focusWindow(*chooser));
    ASSERT_TRUE(pointer().tapKey(XK_Escape));
    ASSERT_TRUE(waitFor([&] { return shownToplevels() == before; }));
    // What the chooser hands over is copied into the thread's own folder.
    writeText(home.root() / "outside/brief.md", "# Brief\n");
    // One file exists and one does not: the first must still be copied and the second reported, so
    // a failure does not end the whole batch.
    toolbar->attachFiles({home.root() / "outside/brief.md", home.root() / "outside/missing.md"});
    const auto copy =
        AgentAttachment::folder(*conversation->historyURL(), conversation->threadID()) / "brief.md";
    ASSERT_TRUE(
        waitFor([&] { return conversation->draft().find("Attached file “brief.md”") != std::string::npos; }));
    // The whole draft is compared, which also shows that sending by the shortcut had emptied it.
    // The path named is that of the copy, so the agent does not depend on the original staying in
    // place.
    EXPECT_EQ(conversation->draft(), "Attached file “brief.md”: " + copy.string());
    EXPECT_EQ(readText(copy), "# Brief\n");
    EXPECT_EQ(toolbar->attachmentMessage(),
              "Morvex couldn’t attach “missing.md”: No such file or directory.");
}

TEST_F(AgentPanelControlsTest, HistoryBrowserContinuesAThreadAfterARestart) {
    const auto elsewhere = home.root() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    ASSERT_TRUE(send("First thread", AgentProvider::claude));
    approve();
    // The id is taken before clearThread, which puts a new thread in place of this one. The
    // session id is read from the log for the same reason: both are compared after the restart.
    const auto firstThread = conversation->threadID();
    const auto firstSession = received("session/prompt").at(0)["sessionId"];
    conversation->clearThread();
    // Calls the conversation directly because the fixture's send fixes the project folder, and
    // this thread needs another one for the folder filter.
    ASSERT_TRUE(conversation->send("Thread elsewhere", AgentProvider::claude, elsewhere.string(),
                                   store->agentConnectionPrompt()));
    approve();
    conversation->clearThread();
    ASSERT_TRUE(send("Second thread", AgentProvider::claude));
    approve();
    const auto secondThread = conversation->threadID();

    // Quitting saves the thread; starting again reopens the newest.
    conversation->disconnect(true);
    // Replaces the conversation object, so the history view, which takes a reference to it, is
    // created after this call.
    reopenConversation();
    EXPECT_EQ(conversation->threadID(), secondThread);

    bool opened = false;
    AgentThreadHistoryView history(*conversation, {.threadOpened = [&] { opened = true; }});
    show(history);
    for (const auto* title : {"First thread", "Thread elsewhere", "Second thread"})
        EXPECT_TRUE(findButton(history, title)) << title;
    EXPECT_TRUE(showsText(history, "elsewhere"));

    // The project menu narrows the list to one folder.
    auto* projects = findMenu(history);
    ASSERT_TRUE(projects && projects->get_mapped());
    auto& projectItems = *projects->button().get_popover();
    ASSERT_TRUE(
        clickUntil(projects->button(), [&] { return findButton(projectItems, "elsewhere") != nullptr; }));
    // The menu shows the folder's last part, but the filter holds the full path, so two folders of
    // the same name stay apart.
    ASSERT_TRUE(clickUntil(*findButton(projectItems, "elsewhere"),
                           [&] { return history.directoryFilter() == elsewhere.string(); }));
    ASSERT_TRUE(waitFor([&] { return findButton(history, "First thread") == nullptr; }));
    EXPECT_TRUE(findButton(history, "Thread elsewhere"));
    ASSERT_TRUE(
        clickUntil(projects->button(), [&] { return findButton(projectItems, "All projects") != nullptr; }));
    // An unset filter stands for all projects; the query below has to search the full list again.
    ASSERT_TRUE(
        clickUntil(*findButton(projectItems, "All projects"), [&] { return !history.directoryFilter(); }));

    // A typed query narrows it by title.
    auto* field =
        dynamic_cast<Gtk::Entry*>(editorEntry->get_next_sibling()->get_first_child()->get_last_child());
    // The field is reached by its place in the view: the shown widget follows the fixture's entry,
    // and the field is the last child of its first child. A change to that layout makes this cast
    // fail.
    ASSERT_TRUE(field);
    // The focus lands on the text widget inside the entry and not on the entry itself, so the test
    // asks for an ancestor.
    ASSERT_TRUE(
        clickUntil(*field, [&] { return window->get_focus() && window->get_focus()->is_ancestor(*field); }));
    for (auto key : {XK_f, XK_i, XK_r, XK_s, XK_t})
        ASSERT_TRUE(pointer().tapKey(key));
    // Lower-case "first" finds "First thread", so the search ignores case.
    ASSERT_TRUE(waitFor([&] { return history.query() == "first"; }));
    EXPECT_TRUE(findButton(history, "First thread"));
    EXPECT_FALSE(findButton(history, "Second thread"));

    // Opening the row makes it the conversation; its next prompt resumes its session.
    ASSERT_TRUE(clickUntil(*findButton(history, "First thread"), [&] { return opened; }));
    EXPECT_EQ(conversation->threadID(), firstThread);
    // Opening a thread also clears the query, so the list is complete the next time it is shown.
    EXPECT_EQ(history.query(), "");
    ASSERT_TRUE(send("And go on", AgentProvider::claude));
    // Opening the row alone is not expected to contact the agent. The resume request is awaited
    // after the send, and it has to name the session recorded before the restart.
    ASSERT_TRUE(waitFor([&] { return !received("session/resume").empty(); }));
    EXPECT_EQ(received("session/resume").back()["sessionId"], firstSession);
    approve();
    // The prompt starts with the new text alone; earlier messages are not put in front of it, as
    // the resumed session stands for them.
    EXPECT_EQ(received("session/prompt").back()["prompt"][0]["text"], "And go on");
}

TEST_F(AgentPanelControlsTest, ProjectConnectionFindsTheRepositoryAndItsStorybook) {
    const auto plain = home.root() / "plain";
    const auto app = home.root() / "app";
    const auto multi = home.root() / "multi";
    // Four folders cover the outcomes: `plain` is a repository without Storybook, `app` has one
    // package, `multi` has two, and `loose` lies outside any repository.
    runGit(plain);
    std::filesystem::create_directories(plain / "docs");
    runGit(app);
    makeStorybookPackage(app / "packages/ui");
    runGit(multi);
    makeStorybookPackage(multi / "web");
    makeStorybookPackage(multi / "admin");
    std::filesystem::create_directories(home.root() / "loose");

    int changes = 0;
    AgentProjectConnectionView view(*store, *conversation, {.changed = [&] { ++changes; }});
    show(view);
    EXPECT_EQ(view.projectLabel(), "Connect Repo");

    // The repository button opens the folder chooser; cancelling changes nothing.
    const auto before = shownToplevels();
    auto* repository = findButton(view, "Choose a local Git checkout");
    ASSERT_TRUE(repository);
    ASSERT_TRUE(clickUntil(*repository, [&] { return shownToplevels() > before; }));
    // The dialog can be dereferenced because the step above waited for the number of visible
    // windows to rise.
    ASSERT_TRUE(pointer().focusWindow(*newestDialog(*window)));
    ASSERT_TRUE(pointer().tapKey(XK_Escape));
    ASSERT_TRUE(waitFor([&] { return shownToplevels() == before; }));
    EXPECT_EQ(view.projectMessage(), std::nullopt);

    view.useFolder(home.root() / "loose");
    // No wait is needed: a folder outside a repository is refused within the call. The folders
    // below start a search that is still running when the call returns.
    EXPECT_EQ(view.projectMessage(), "Choose a folder inside a Git repository.");

    // A repository without Storybook is still remembered for the agents.
    view.useFolder(plain / "docs");
    EXPECT_TRUE(view.choosingProject());
    ASSERT_TRUE(waitFor([&] { return !view.choosingProject(); }));
    EXPECT_EQ(view.projectMessage(),
              "No Storybook found. You can still work with your agent in this repository.");
    // The folder given was `docs`, but the repository's root is remembered, under a key made from
    // the document's id, so another document can have another folder.
    EXPECT_EQ(Defaults::shared().string(AgentProjectRules::rememberedFolderKey(model.documentID())),
              plain.string());
    EXPECT_EQ(store->agentProjectRoot(), plain.string());
    EXPECT_EQ(view.projectLabel(), "plain");

    // A subfolder connects its repository's only Storybook package.
    view.useFolder(app / "packages");
    // The search starts from the repository and not from the given subfolder: the package path
    // comes out as "packages/ui", relative to the root.
    ASSERT_TRUE(waitFor([&] { return model.workspace().has_value(); }));
    EXPECT_EQ(model.workspace()->repositoryRoot, app.string());
    EXPECT_EQ(model.workspace()->storybookRelativePath, "packages/ui");
    EXPECT_EQ(model.workspace()->storybookURL, "http://127.0.0.1:6106");
    // The message of the previous folder has to go on success. The next step relies on this too:
    // it waits for a message to appear, and an old one would end that wait at once.
    ASSERT_TRUE(waitFor([&] { return !view.projectMessage(); }));
    EXPECT_EQ(Defaults::shared().string(AgentProjectRules::rememberedFolderKey(model.documentID())),
              app.string());

    // With a connection, a repository without Storybook keeps it.
    view.useFolder(plain);
    ASSERT_TRUE(waitFor([&] { return view.projectMessage().has_value(); }));
    EXPECT_EQ(view.projectMessage(), "No Storybook found. Your existing project connection was kept.");
    // A failed search leaves the model's connection alone, so it still names `app` although
    // `plain` was chosen last.
    EXPECT_EQ(model.workspace()->repositoryRoot, app.string());

    // Several packages: the person picks one in the dialog.
    view.useFolder(multi);
    // With two packages nothing is connected yet; the candidates are held until the person picks
    // one.
    ASSERT_TRUE(waitFor([&] { return view.candidates().size() == 2; }));
    Gtk::Window* dialog = nullptr;
    // Keeps the dialog found on the last pass and waits until it is mapped, as the label and
    // button searches skip what is not on screen.
    ASSERT_TRUE(waitFor([&] { return (dialog = newestDialog(*window)) && dialog->get_mapped(); }));
    EXPECT_TRUE(showsText(*dialog, "Choose Storybook package"));
    auto* web = findButton(*dialog, "web");
    ASSERT_TRUE(web);
    ASSERT_TRUE(findButton(*dialog, "admin"));
    // The old connection to `app` is still in the model up to this click, so the wait compares the
    // repository and does not just ask for a workspace.
    ASSERT_TRUE(clickUntil(*web, [&] { return model.workspace()->repositoryRoot == multi.string(); }));
    EXPECT_EQ(model.workspace()->storybookRelativePath, "web");
    // The pick uses up the candidates, so a later choice of folder starts from an empty list.
    EXPECT_TRUE(view.candidates().empty());
    EXPECT_GT(changes, 0);
}

} // namespace
} // namespace morvex::test
