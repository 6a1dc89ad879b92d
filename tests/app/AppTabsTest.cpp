/*
 * Runs the application in-process and checks how its tabs, windows, saved files and stored session
 * respond to commands, button presses and dialog answers. The fixture writes two documents into a
 * temporary home before a test body starts, so they can be handed to a RunningApp or opened later.
 * A test waits for startup and opening to settle, acts, then pumps the main loop until the
 * expected state shows, because much of the work finishes on later turns. Steps build on one
 * another: tab counts, strip order and the front tab carry over, so moving one step changes what
 * the next ones expect.
 */
#include "app/DocumentWindow.h"
#include "app/MorvexDocumentContext.h"
#include "app/TabShellViews.h"
#include "cloud/controller/CloudDocumentController.h"
#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "document/DocumentSessionStore.h"
#include "document/FrameAssets.h"
#include "document/RecentDocuments.h"
#include "platform/AtomicFile.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <gtkmm.h>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;
using Context = AppDelegate::Context;

// Members are built before SetUp and destroyed after TearDown. A RunningApp local to a test body
// is gone before either, so the application has quit by the time the documents and the temporary
// home go.
class AppTabsTest : public testing::Test {
  protected:
    // A GLib or GTK critical now aborts the process instead of just being logged, so misuse of a
    // widget cannot pass unnoticed. The call answers the mask it replaces, which is kept for
    // TearDown.
    void SetUp() override { m_previousFatal = g_log_set_always_fatal(G_LOG_LEVEL_CRITICAL); }
    // The mask belongs to the whole process, so without this the next test suite would inherit it.
    // Shutdown of the application still runs under the strict mask, since the test body's locals
    // are destroyed first.
    void TearDown() override { g_log_set_always_fatal(m_previousFatal); }

    // The tabs each window shows in its strip, by display name, and the one in front.
    static std::vector<std::string> names(const AppDelegate::Contexts& tabs) {
        // Order is kept, so comparing the result with a list checks the order of the strip as well
        // as its members.
        std::vector<std::string> names;
        for (const auto& tab : tabs)
            names.push_back(tab->displayName());
        return names;
    }

    // Presses one choice of the tab's destination sheet, once it is up.
    [[nodiscard]] static bool chooseDestination(const Context& tab, const std::string& choice) {
        // The shell views and the sheet's window may both appear some turns after the command, so
        // the condition tests the views first and stores the window as soon as there is one.
        Gtk::Window* sheet = nullptr;
        if (!runMainLoopUntil([&] {
                return tab->shellViews() &&
                       (sheet = tab->shellViews()->cloudSheet().sheetWindow()) != nullptr;
            }))
            return false;
        // The sheet's window can be up with another panel in it. Checking which panel it is keeps
        // a button with the same label elsewhere from being pressed.
        if (tab->cloudDocuments()->panel() != CloudDocumentController::Panel::destination) return false;
        auto* button = findButton(*sheet, choice);
        if (!button) return false;
        button->activate();
        return true;
    }

    // Adds a frame showing a stored image to `file` and answers the image's
    // stored name: the file carries the image, so with it gone from the store
    // no save can write the document.
    static std::string addStoredPicture(const fs::path& file) {
        // The image has to be stored first, because its stored name goes into the artboard's HTML
        // below.
        auto image = FrameAssetHandler::store("PNG bytes", "png");
        EXPECT_TRUE(image);
        // The file is read, extended and written back whole, so its existing items stay in front
        // of the picture. Tests do this before starting the application, which then loads the
        // document with the picture in it.
        MorvexDocument document = readDocument(file);
        document.items.push_back(CanvasNode::make(
            "Picture", 0, 0, 300, 200,
            HTMLArtboardContent{"<img src=\"morvex-asset://stored/" + image.value_or("") + "\">"}));
        EXPECT_TRUE(writeFileAtomically(file, *encodeMorvexDocument(document, DocumentLayout::pretty)));
        return image.value_or("");
    }

    // The document banner's word that the last save failed, and what survives.
    static Gtk::Label* notSavedNotice(Gtk::Window& window, std::string_view survives) {
        // Only the two ends of the text are compared, so whatever stands between them, such as a
        // reason, does not matter. The result is null while no such label is shown, which lets
        // callers wait for the notice to come or to go.
        return findShown<Gtk::Label>(window, [survives](Gtk::Label& label) {
            std::string text = label.get_text();
            return text.starts_with("Not saved.") && text.ends_with(survives);
        });
    }

    // Must stay above the two documents: members are initialised in the order they are declared,
    // and both paths start from home.root().
    TempHome home;
    // Writing happens in the initialiser, so each test gets fresh files with these titles. The
    // item titles are compared later, in this order.
    fs::path alpha = writeDocument(home.root() / "Designs" / "Alpha.morvex", "Alpha", {"Landing", "Pricing"});
    fs::path beta = writeDocument(home.root() / "Designs" / "Beta.morvex", "Beta", {"Checkout"});

  private:
    GLogLevelFlags m_previousFatal{};
};

// Follows the same two tabs through one window, two, one, two and one again, then checks the
// session written for the last arrangement and how Home behaves beside it.
TEST_F(AppTabsTest, TwoDocumentsShareAWindowAndTabsSwitchDetachMoveAndMerge) {
    RunningApp running({alpha, beta});
    ASSERT_TRUE(running.waitUntilReady());
    auto& app = running.delegate();
    ASSERT_EQ(app.contexts().size(), 2u);
    // Files become tabs in the order they were handed over, so a is Alpha and b is Beta. The last
    // one opened is in front.
    Context a = app.contexts()[0], b = app.contexts()[1];
    EXPECT_EQ(a, app.primary());
    EXPECT_EQ(names(app.tabs(a->store())), (std::vector<std::string>{"Alpha.morvex", "Beta.morvex"}));
    ASSERT_EQ(app.windows().size(), 1u);
    EXPECT_EQ(app.activeContext(), b);
    EXPECT_TRUE(app.isShown(*b));

    // Beta is second of two, so the next tab is the first one. A window shows one tab at a time,
    // hence the paired checks on a and b.
    running.command("next-tab");
    EXPECT_EQ(app.activeContext(), a) << "the last tab wraps to the first";
    EXPECT_TRUE(app.isShown(*a));
    EXPECT_FALSE(app.isShown(*b));
    EXPECT_EQ(app.windows()[0]->get_title(), "Alpha.morvex");
    running.command("previous-tab");
    EXPECT_EQ(app.activeContext(), b);
    // Selects by identity, where the two commands above step relative to the active tab.
    app.selectTab(a->tabID());
    EXPECT_EQ(app.activeContext(), a);
    saveScreenshot(*app.windows()[0], "tabs-two-documents.png");

    // Opening a file that is already open, under another spelling, shows its tab.
    app.openDocumentInTab(home.root() / "Designs" / "." / "sub" / ".." / "Beta.morvex");
    // Without the wait, a wrongly made second tab might not have settled yet. Both the count and
    // the active tab are needed: the first rules out a duplicate, the second shows that the
    // existing tab came forward.
    ASSERT_TRUE(running.waitUntilOpened());
    EXPECT_EQ(app.contexts().size(), 2u);
    EXPECT_EQ(app.activeContext(), b);

    // The command acts on the active tab, which is Beta since the line above. The group ID ties
    // tabs to a window, so the two must differ afterwards.
    running.command("move-tab-to-new-window");
    ASSERT_EQ(app.windows().size(), 2u);
    EXPECT_NE(a->tabGroupID(), b->tabGroupID());
    EXPECT_TRUE(app.isShown(*a)) << "the old window shows the tab that stayed";
    EXPECT_TRUE(app.isShown(*b));
    EXPECT_NE(a->window(), b->window());
    EXPECT_EQ(names(app.tabs(b->store())), std::vector<std::string>{"Beta.morvex"});
    saveScreenshot(*a->window(), "tabs-detached-first-window.png");
    saveScreenshot(*b->window(), "tabs-detached-second-window.png");

    running.command("move-tab-to-new-window");
    EXPECT_EQ(app.windows().size(), 2u) << "a window's only tab stays where it is";

    // Dragging Beta onto Alpha: Beta goes before Alpha in Alpha's window, and
    // the window Beta left has nothing to show and goes.
    app.moveTab(b->tabID(), a->tabID());
    ASSERT_EQ(app.windows().size(), 1u);
    EXPECT_EQ(names(app.tabs(a->store())), (std::vector<std::string>{"Beta.morvex", "Alpha.morvex"}));
    EXPECT_EQ(app.activeContext(), b);

    // Detaches Alpha by ID although Beta is the active tab, which leaves two windows with one tab
    // each again.
    app.detachTab(a->tabID());
    ASSERT_EQ(app.windows().size(), 2u);
    // Which window has the focus is the desktop's call; the tab in front of it
    // stays in front. The desktop's answer comes a moment later on a busy
    // machine: until then the front tab is the active one's, which the focus
    // arriving afterwards would change.
    (void)runMainLoopUntil(
        [&] {
            return std::ranges::any_of(app.windows(), [](const auto& window) { return window->is_active(); });
        },
        std::chrono::seconds(2));
    // Either tab may be in front here, so the checks that follow are written in terms of this
    // value and not of a or b.
    auto front = app.documentWindowContext();
    ASSERT_TRUE(front == a || front == b);
    // Merging gathers the tabs under one group. The strip reads Beta, Alpha whichever window had
    // the focus, while the front tab stays the one noted above.
    running.command("merge-all-windows");
    ASSERT_EQ(app.windows().size(), 1u);
    EXPECT_EQ(a->tabGroupID(), b->tabGroupID());
    EXPECT_EQ(names(app.tabs(a->store())), (std::vector<std::string>{"Beta.morvex", "Alpha.morvex"}));
    EXPECT_EQ(app.activeContext(), front);
    EXPECT_TRUE(app.isShown(*front));
    saveScreenshot(*app.windows()[0], "tabs-merged.png");

    // The session follows: one window, the front tab visible.
    app.sessionStore().waitForBackgroundWrites();
    // Reads the session back through a store of its own, so it sees what reached the disk. That is
    // why the application's background writes are waited for first.
    auto session = DocumentSessionStore().read();
    // There are two layers to check: whether reading worked, and whether a session was there at
    // all.
    ASSERT_TRUE(session && *session);
    ASSERT_EQ((*session)->tabs.size(), 2u);
    EXPECT_EQ((*session)->tabs[0].fileURL, beta);
    // Session tabs come in strip order, so index 0 is Beta. As front is either a or b, exactly one
    // of these two flags must be set.
    EXPECT_EQ((*session)->tabs[0].isVisible, front == b);
    EXPECT_EQ((*session)->tabs[1].isVisible, front == a);
    EXPECT_EQ((*session)->tabs[0].groupID, (*session)->tabs[1].groupID);
    EXPECT_EQ((*session)->activeTabID, front->tabID());

    // Home shows in the same window; it never becomes the MCP endpoint's
    // document, and the document commands rest while it is in front.
    auto& gtk = running.app().gtkApplication();
    EXPECT_EQ(app.endpointContext(), front);
    EXPECT_TRUE(gtk.lookup_action("save")->get_enabled());
    // Home joins the group of the tab that was in front, so no window is added. The endpoint keeps
    // pointing at the document that was there before.
    running.command("home");
    ASSERT_TRUE(app.activeContext()->isHome());
    EXPECT_EQ(app.activeContext()->tabGroupID(), front->tabGroupID());
    EXPECT_EQ(app.windows().size(), 1u);
    EXPECT_EQ(app.endpointContext(), front);
    // These act on a document, and Home has none. "new-tab" below stays enabled, since it needs no
    // document.
    for (const char* command : {"save", "save-copy", "undo", "redo", "move-tab-to-new-window"})
        EXPECT_FALSE(gtk.lookup_action(command)->get_enabled()) << command;
    EXPECT_TRUE(gtk.lookup_action("new-tab")->get_enabled());
    running.command("next-tab");
    EXPECT_TRUE(app.activeContext()->isHome()) << "Home is not among the tabs it steps through";
    app.selectTab(front->tabID());
    EXPECT_EQ(app.activeContext(), front);
}

// A tab given another file keeps its place and widgets in the strip, shows
// the new file, and its buttons act on it.
TEST_F(AppTabsTest, ATabGivenAnotherFileShowsItInTheStripAndActsOnIt) {
    // Written but not handed to the application, so the tab's first sight of it is the open()
    // below.
    auto gamma = writeDocument(home.root() / "Designs" / "Gamma.morvex", "Gamma", {"Landing"});
    RunningApp running({alpha, beta});
    ASSERT_TRUE(running.waitUntilReady());
    auto& app = running.delegate();
    Context a = app.contexts()[0];
    auto& window = *app.documentWindow();
    // Collects the tab buttons by walking the widget tree depth first, children in order, so the
    // result follows the strip: Alpha's button in front, Beta's at the back. It is run anew for
    // each look, because a rebuilt strip would have other widgets.
    auto tabBodies = [&] {
        std::vector<Gtk::Button*> bodies;
        // Held in a std::function because the lambda has to call itself by name for the children.
        std::function<void(Gtk::Widget&)> visit = [&](Gtk::Widget& widget) {
            if (auto* button = dynamic_cast<Gtk::Button*>(&widget);
                button && button->has_css_class("tab-body"))
                bodies.push_back(button);
            for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
                visit(*child);
        };
        visit(window);
        return bodies;
    };
    auto titleOf = [](Gtk::Button& body) {
        auto* title =
            findShown<Gtk::Label>(body, [](Gtk::Label& label) { return label.has_css_class("tab-title"); });
        return title ? std::string(title->get_text()) : std::string();
    };
    auto before = tabBodies();
    ASSERT_EQ(before.size(), 2u);

    // Empty until the callback has run, so the wait can tell "not answered yet" from an answer.
    std::optional<Result<void>> opened;
    a->open(gamma, [&](Result<void> result) { opened = std::move(result); });
    // Waits for the answer and the new title together, as the strip's view may be updated on a
    // later turn than the one that reports the file open.
    ASSERT_TRUE(runMainLoopUntil([&] { return opened && titleOf(*tabBodies().front()) == "Gamma.morvex"; }));
    auto after = tabBodies();
    // Compares widget pointers: equal lists mean the same buttons were reused, not rebuilt with
    // the same look.
    EXPECT_EQ(after, before) << "the strip kept its tabs";
    EXPECT_EQ(titleOf(*after.back()), "Beta.morvex");
    // The tooltip carries the full path, so it shows that the button was given the new file and
    // not just a new title.
    EXPECT_EQ(std::string(after.front()->get_tooltip_text()), gamma.string());

    // Goes through the strip's own button instead of selectTab, to check that its handler reaches
    // the tab that now holds Gamma.
    after.front()->activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return app.activeContext() == a; }));
    // The close button sits directly after the tab's body among its siblings. The class check
    // guards against pressing some other widget if that arrangement changes.
    auto* close = dynamic_cast<Gtk::Button*>(after.front()->get_next_sibling());
    ASSERT_TRUE(close && close->has_css_class("tab-close"));
    close->activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return app.contexts().size() == 1; }));
    EXPECT_EQ(names(app.contexts()), std::vector<std::string>{"Beta.morvex"});
}

// With no files handed over, the application starts on one untitled canvas. That canvas is closed
// three ways here: cancelled, left alone while a file's tab closes, and discarded.
TEST_F(AppTabsTest, ClosingAsksOnlyAboutUntitledCanvasesAndALoneTabLeavesHome) {
    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto& app = running.delegate();
    Context untitled = app.primary();
    ASSERT_FALSE(untitled->model().fileURL());

    running.command("close-tab");
    auto* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->property_text().get_value(), "Do you want to save this canvas?");
    EXPECT_EQ(alert->property_secondary_text().get_value(),
              "Your changes will be lost if you don’t save them.");
    running.command("close-tab");
    EXPECT_TRUE(untitled->isPromptingForSave()) << "a second request while the prompt is up asks nothing";
    ASSERT_TRUE(answerAlert(*alert, "Cancel"));
    // The prompt's flag clears on a later turn than the answer. Only then does the unchanged count
    // show that cancelling kept the tab.
    ASSERT_TRUE(runMainLoopUntil([&] { return !untitled->isPromptingForSave(); }));
    EXPECT_EQ(app.contexts().size(), 1u);

    app.openDocumentInTab(alpha);
    ASSERT_TRUE(running.waitUntilOpened());
    Context file = app.activeContext();
    ASSERT_EQ(file->model().fileURL(), alpha);
    // Gives the document a change that closing has to write. The documents' own items span y from
    // 80 to 500 (80 + 420), so y = 600 lies clear below them.
    ASSERT_TRUE(file->model().add(CanvasNode::make("Added", 80, 600, 300, 200, WebPageContent{"https://a.b"}),
                                  false));
    running.command("close-tab");
    EXPECT_EQ(visibleAlert(), nullptr) << "a document with a file is written, not asked about";
    ASSERT_TRUE(runMainLoopUntil([&] { return app.contexts().size() == 1; }));
    // Read from disk, not from the model, so this shows that the change was written before the tab
    // went. The added item comes last.
    EXPECT_EQ(itemTitles(readDocument(alpha).items),
              (std::vector<std::string>{"Landing", "Pricing", "Added"}));
    EXPECT_EQ(app.activeContext(), untitled) << "the closed tab's neighbour comes to the front";

    running.command("close-tab");
    alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(answerAlert(*alert, "Don’t Save"));
    // The count is 1 both before and after the close, so the wait has to look for Home as well.
    ASSERT_TRUE(runMainLoopUntil([&] { return app.contexts().size() == 1 && app.contexts()[0]->isHome(); }));
    Context home = app.contexts()[0];
    EXPECT_EQ(app.activeContext(), home);
    // Home takes over the closed tab's group, so the window stays up. The closed canvas can still
    // be asked for its group through the handle held here.
    EXPECT_EQ(home->tabGroupID(), untitled->tabGroupID());
    ASSERT_EQ(app.windows().size(), 1u);
    EXPECT_EQ(app.windows()[0]->get_title(), "Home");
    // Home is a context, yet it does not appear in the strip's tabs.
    EXPECT_TRUE(app.tabs(home->store()).empty());
    saveScreenshot(*app.windows()[0], "tabs-home-after-last-close.png");

    running.command("close-tab");
    // Nothing is expected to happen, so there is no state to wait for. Draining the main loop
    // gives a close or an alert the chance to turn up before the checks.
    ASSERT_TRUE(runMainLoopUntil([] { return g_main_context_pending(nullptr) == FALSE; }));
    EXPECT_EQ(app.contexts().size(), 1u) << "a Home tab cannot be closed";
    EXPECT_EQ(visibleAlert(), nullptr);

    // The session keeps no tab, only the window showing Home.
    app.sessionStore().waitForBackgroundWrites();
    auto session = DocumentSessionStore().read();
    ASSERT_TRUE(session && *session);
    EXPECT_TRUE((*session)->tabs.empty());
    // The window is remembered by its group alone, as there is no document tab to record.
    EXPECT_EQ((*session)->homeGroups, std::vector<Uuid>{home->tabGroupID()});

    // Home stays among the contexts beside the new canvas, which makes two.
    running.command("new-canvas");
    EXPECT_EQ(app.contexts().size(), 2u);
    EXPECT_FALSE(app.activeContext()->isHome());
    EXPECT_EQ(app.activeContext()->tabGroupID(), home->tabGroupID()) << "a new canvas joins the front window";
    running.command("new-window");
    EXPECT_EQ(app.windows().size(), 2u);
}

TEST_F(AppTabsTest, AnUntitledCanvasIsSavedThroughThePanelAndACloseWaitsForItsSave) {
    // The panel starts in the working folder when the document suggests none.
    auto designs = home.root() / "Designs";
    // The working folder belongs to the whole process, so it is put back when the test ends, even
    // after a failed assertion. The old folder is noted by the member initialiser, before the
    // constructor's body changes it. Declared ahead of the application, the guard restores the
    // folder once the application has quit.
    struct WorkingFolder {
        fs::path previous = fs::current_path();
        explicit WorkingFolder(const fs::path& folder) { fs::current_path(folder); }
        ~WorkingFolder() { fs::current_path(previous); }
    } workingFolder(designs);
    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto& app = running.delegate();
    Context sketch = app.primary();
    // The welcome pages make way for the person's own work.
    sketch->model().clear();
    ASSERT_TRUE(sketch->model().add(CanvasNode::make("Idea", 80, 80, 300, 200, WebPageContent{"https://a.b"}),
                                    false));

    // An untitled canvas asks where it goes; "Save Locally…" makes it a file.
    running.command("save");
    ASSERT_TRUE(chooseDestination(sketch, "Save Locally…"));
    // The helper answers the name the panel proposed, not the one typed. "Idea" is typed without
    // an extension on purpose, for the check on the file's path.
    EXPECT_EQ(answerFilePanel("Idea"), "Untitled Canvas.morvex");
    ASSERT_TRUE(runMainLoopUntil([&] { return sketch->model().fileURL().has_value(); }));
    EXPECT_EQ(sketch->model().fileURL(), designs / "Idea.morvex") << "the extension is added";
    EXPECT_EQ(itemTitles(readDocument(designs / "Idea.morvex").items), std::vector<std::string>{"Idea"});
    EXPECT_EQ(RecentDocuments::shared().mostRecent(), designs / "Idea.morvex");
    EXPECT_EQ(sketch->displayName(), "Idea.morvex");

    // The document now has a file, so the proposed name comes from it: "Idea.morvex" gives "Idea
    // copy.morvex". Passing no name cancels the panel, and the document must keep its old file.
    running.command("save-copy");
    EXPECT_FALSE(sketch->cloudDocuments()->afterSave()) << "a copy leaves nothing waiting for it";
    ASSERT_TRUE(chooseDestination(sketch, "Save Locally…"));
    EXPECT_EQ(answerFilePanel(std::nullopt), "Idea copy.morvex");
    EXPECT_EQ(sketch->model().fileURL(), designs / "Idea.morvex") << "a cancelled panel changes nothing";

    running.command("new-tab");
    Context draft = app.activeContext();
    draft->model().clear();
    ASSERT_TRUE(draft->model().add(CanvasNode::make("Draft", 80, 80, 300, 200, WebPageContent{"https://a.b"}),
                                   false));
    // One close leads through three questions: the alert, the destination sheet and the file
    // panel. The tab has to stay until the last is answered and the file is written.
    running.command("close-tab");
    auto* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(answerAlert(*alert, "Save…"));
    ASSERT_TRUE(chooseDestination(draft, "Save Locally…"));
    EXPECT_EQ(answerFilePanel("Draft.morvex"), "Untitled Canvas.morvex");
    ASSERT_TRUE(runMainLoopUntil([&] { return app.contexts().size() == 1; }))
        << "the tab closes once it is saved";
    // Shows that the draft's tab was the one to go, and the saved sketch stayed.
    EXPECT_EQ(app.contexts()[0], sketch);
    EXPECT_EQ(itemTitles(readDocument(designs / "Draft.morvex").items), std::vector<std::string>{"Draft"});
}

TEST_F(AppTabsTest, RecentFilesOpenFromTheMenuAndAFailedOpenLeavesTheList) {
    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto& app = running.delegate();
    // Two openings are started back to back, and the single wait below covers both. The list puts
    // the latest first, so Beta leads. The untitled canvas makes the third tab.
    app.openDocumentInTab(alpha);
    app.openDocumentInTab(beta);
    ASSERT_TRUE(running.waitUntilOpened());
    EXPECT_EQ(RecentDocuments::shared().urls(), (std::vector<fs::path>{beta, alpha}));
    ASSERT_EQ(app.contexts().size(), 3u);
    // Index 2 is Beta, opened last. It has to be closed so that the menu opens it afresh instead
    // of showing its tab.
    app.close(app.contexts()[2], true);

    // The action takes the file's path as a string parameter.
    running.command("open-recent", Glib::Variant<Glib::ustring>::create(beta.string()));
    ASSERT_TRUE(running.waitUntilOpened());
    ASSERT_EQ(app.contexts().size(), 3u);
    EXPECT_EQ(app.activeContext()->model().fileURL(), beta);
    running.command("open-recent", Glib::Variant<Glib::ustring>::create(alpha.string()));
    EXPECT_EQ(app.contexts().size(), 3u) << "an open file's tab is shown, not opened twice";
    EXPECT_EQ(app.activeContext()->model().fileURL(), alpha);
    // Reopening put Beta back at index 2. If it stayed open, the opening below would just show its
    // tab and never touch the changed path.
    app.close(app.contexts()[2], true);

    // The file's place now holds something that is not a document.
    fs::remove(beta);
    // A folder at the file's path exists but cannot be read as a file, so the opening fails at
    // reading.
    fs::create_directories(beta);
    app.openDocumentInTab(beta);
    auto* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    // The untitled canvas and Alpha remain.
    EXPECT_EQ(app.contexts().size(), 2u) << "the tab made for the file goes again";
    EXPECT_EQ(RecentDocuments::shared().urls(), std::vector<fs::path>{alpha});
    ASSERT_TRUE(answerAlert(*alert, "OK"));
}

// Takes the stored image away to make autosaving fail, then puts it back and retries from the
// banner.
TEST_F(AppTabsTest, AFailedSaveMarksTheTabAndSaysWhatSurvivesUntilASaveSucceeds) {
    // Must come before the application starts, so that the document it loads refers to the stored
    // image.
    auto image = addStoredPicture(alpha);
    RunningApp running({alpha});
    ASSERT_TRUE(running.waitUntilReady());
    Context tab = running.delegate().activeContext();
    ASSERT_EQ(tab->model().fileURL(), alpha);
    ASSERT_NE(tab->window(), nullptr);
    auto& window = *tab->window();
    auto notSaved = [&] {
        return notSavedNotice(window, "Your changes are kept in this window and in a recovery copy.");
    };
    // Looks through the whole window for the mark's style class, so it does not depend on where
    // the strip places it.
    auto unsavedMark = [&] {
        return findShown<Gtk::Widget>(
            window, [](Gtk::Widget& widget) { return widget.has_css_class("tab-unsaved"); });
    };
    EXPECT_EQ(unsavedMark(), nullptr) << "a file document that saves shows no mark";

    // The document still refers to the image by its stored name. Storing the same bytes with the
    // same extension later brings it back for that reference.
    fs::remove(FrameAssetHandler::storage() / image);
    // An edit is what sets off the autosave that now fails. Its value is looked for on disk at the
    // end.
    tab->model().setCanvasGlobals({{"theme", "unsaved"}});
    ASSERT_TRUE(runMainLoopUntil([&] { return notSaved() && unsavedMark(); }))
        << "the failed autosave is shown on the tab and in the document's banner";
    EXPECT_TRUE(std::string(window.get_title()).starts_with("\u2022 "));
    EXPECT_NE(findButton(window, "Save a copy\u2026"), nullptr);

    // The image is back: trying again saves, and every sign of the failure goes.
    ASSERT_TRUE(FrameAssetHandler::store("PNG bytes", "png"));
    auto* again = findButton(window, "Try again");
    ASSERT_NE(again, nullptr);
    again->activate();
    // The model, the banner and the tab's mark may settle on different turns, so the wait asks for
    // the three together.
    ASSERT_TRUE(runMainLoopUntil([&] { return !tab->model().isDirty() && !notSaved() && !unsavedMark(); }));
    EXPECT_EQ(readDocument(alpha).globals.at("theme"), "unsaved");
}

TEST_F(AppTabsTest, SavingACopyAfterAFailedSaveWritesTheWorkThereAndTheTabMovesToTheCopy) {
    // The picture goes in before the bytes are noted below, so a later difference in the file can
    // come only from the application's own write.
    auto image = addStoredPicture(alpha);
    auto original = readFile(alpha).value_or("");
    RunningApp running({alpha});
    ASSERT_TRUE(running.waitUntilReady());
    Context tab = running.delegate().activeContext();
    ASSERT_EQ(tab->model().fileURL(), alpha);
    ASSERT_NE(tab->window(), nullptr);
    auto& window = *tab->window();

    fs::remove(FrameAssetHandler::storage() / image);
    tab->model().setCanvasGlobals({{"theme", "unsaved"}});
    // Settled once the recovery copy is written: the banner makes its buttons anew then.
    ASSERT_TRUE(runMainLoopUntil([&] { return notSavedNotice(window, "in a recovery copy.") != nullptr; }));
    // The image is back, so a write can carry it; the work goes to a file of its own.
    ASSERT_TRUE(FrameAssetHandler::store("PNG bytes", "png"));
    // Looked up after the wait and not before, since a button found earlier could have been
    // replaced.
    auto* saveCopy = findButton(window, "Save a copy\u2026");
    ASSERT_NE(saveCopy, nullptr);
    saveCopy->activate();
    auto proposed = answerFilePanel("Kept.morvex");
    ASSERT_TRUE(proposed) << "no save panel came up";
    EXPECT_EQ(*proposed, "Alpha copy.morvex");

    // The panel was given a bare name, so the file lands in the folder it opened in, which is the
    // one Alpha is in.
    auto copy = alpha.parent_path() / "Kept.morvex";
    ASSERT_TRUE(runMainLoopUntil([&] { return !tab->model().isDirty(); }));
    auto kept = readDocument(copy);
    EXPECT_EQ(kept.globals.at("theme"), "unsaved");
    // The title follows the new file's name without its extension.
    EXPECT_EQ(kept.title, "Kept");
    EXPECT_EQ(kept.items.size(), tab->model().allItems().size());
    // The copy never writes the file whose save failed; the autosave, tried
    // again by itself once the image was back, may have written the work there first.
    if (readFile(alpha).value_or("") != original) {
        // If the file did change, it must hold the whole edit. Unchanged bytes are just as
        // acceptable, because the autosave may not have run in between.
        EXPECT_EQ(readDocument(alpha).globals.at("theme"), "unsaved");
    }

    // The tab now stands for the copy, saved, and the failure is gone from it.
    EXPECT_EQ(tab->model().fileURL(), copy);
    EXPECT_EQ(tab->displayName(), "Kept.morvex");
    EXPECT_EQ(std::string(window.get_title()), "Kept.morvex");
    EXPECT_FALSE(tab->model().lastAutosaveError());
    // The banner is a view and may go some turns after the model is clean.
    EXPECT_TRUE(runMainLoopUntil([&] { return notSavedNotice(window, "") == nullptr; }));
    EXPECT_EQ(findButton(window, "Save a copy\u2026"), nullptr);
    EXPECT_EQ(RecentDocuments::shared().mostRecent(), copy);
}

} // namespace
} // namespace morvex::test
