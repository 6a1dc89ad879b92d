#include "cloud/views/CloudDocumentsSheet.h"
#include "cloud/views/CloudSaveStatus.h"
#include "tests/cloud/controller/CloudStandIn.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/Artifacts.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/expander.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

namespace morvex::test {
namespace {

using Panel = CloudDocumentController::Panel;

// The texts a person sees: labels (button captions included) that are
// visible along with every widget above them. Popovers count only while shown.
void collectVisibleTexts(Gtk::Widget& widget, std::vector<std::string>& texts) {
    // get_visible() reports the widget's own flag and ignores its parents, so the walk has to stop
    // here to leave out a shown label inside a hidden box. It does not ask for mapping, so a sheet
    // that was never put in a window can still be read.
    if (!widget.get_visible()) return;
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) texts.push_back(label->get_text());
    // Children follow their parent in sibling order, so the texts come out in widget tree order.
    // The file list test relies on this to compare the positions of two rows.
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        collectVisibleTexts(*child, texts);
}

std::vector<std::string> visibleTexts(Gtk::Widget& widget) {
    std::vector<std::string> texts;
    collectVisibleTexts(widget, texts);
    return texts;
}

// The whole label must match. "Save" is therefore not found in "Save to" or "Save Locally…", which
// lets the tables below list "Save" as hidden while those are shown.
bool shows(Gtk::Widget& widget, const std::string& text) {
    auto texts = visibleTexts(widget);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Searches depth first, the parent before its children, and returns the first match or null; a
// hidden widget ends the search of its subtree. The pointer is borrowed from the widget tree.
// Callers name T themselves, because it cannot be deduced from a lambda passed as a std::function.
template <typename T> T* findVisible(Gtk::Widget& widget, const std::function<bool(T&)>& matches) {
    if (!widget.get_visible()) return nullptr;
    if (auto* typed = dynamic_cast<T*>(&widget); typed && matches(*typed)) return typed;
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findVisible<T>(*child, matches)) return found;
    return nullptr;
}

// The caption may sit anywhere under the button's child, so a button holding a box with an icon
// and a label matches too. The result is null once the caption changes: after a click turns "Save"
// into "Saving…", the button has to be looked up by its new text.
Gtk::Button* buttonLabelled(Gtk::Widget& widget, const std::string& text) {
    return findVisible<Gtk::Button>(widget, [&](Gtk::Button& button) {
        auto* child = button.get_child();
        return child && shows(*child, text);
    });
}

// What a click does, without needing the button on screen.
void click(Gtk::Button* button) {
    // A failed ASSERT returns from this helper only. The test is marked as failed, but its body
    // carries on after the click.
    ASSERT_TRUE(button);
    // The handlers run before this call returns, so a test can check their immediate effects
    // without turning the loop. The signal also reaches an insensitive button, which is why tests
    // check get_sensitive() separately.
    g_signal_emit_by_name(button->gobj(), "clicked");
}

// Draws the window's content into a PNG in the build folder's artifacts.
void screenshot(Gtk::Window& window, const std::string& fileName) {
    auto* child = window.get_child();
    // The width stays zero until the window has been laid out. Without a child, or when the wait
    // runs out, no picture is written and the test does not fail for it.
    if (!child || !runMainLoopUntil([&] { return child->get_width() > 0; })) return;
    GtkSnapshot* snapshot = gtk_snapshot_new();
    GdkPaintable* paintable = gtk_widget_paintable_new(child->gobj());
    gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), child->get_width(), child->get_height());
    g_object_unref(paintable);
    // This call consumes the snapshot, so there is no separate unref for it. The node is null when
    // nothing was drawn.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node) return;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(child->get_width()),
                                                static_cast<float>(child->get_height()));
    // Renders with the window's own renderer, which exists only once the window is realized;
    // waiting for a width above takes care of that.
    GdkTexture* texture =
        gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(window.gobj())), node, &bounds);
    gsk_render_node_unref(node);
    GBytes* png = gdk_texture_save_to_png_bytes(texture);
    g_object_unref(texture);
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(png, &size));
    // The vector copies the PNG data, which belongs to the GBytes and may go with the unref below.
    saveArtifact(fileName, std::vector<std::uint8_t>(data, data + size));
    g_bytes_unref(png);
}

// GoogleTest builds a new fixture for each test, so changed routes, links and pending sign-ins do
// not carry over from one test to the next.
class CloudViewsTest : public ::testing::Test {
  protected:
    // Skipping here keeps the test body from running, but the members below are already
    // constructed by then, including the accounts' wait for their sessions.
    void SetUp() override {
        if (!initGtk()) GTEST_SKIP() << "no display";
    }

    // Signed out and waiting are two states of one account; waiting means that a sign-in has begun
    // and has not finished.
    enum class Account { signedOut, waiting, signedIn };

    // Brings the shared signed-out account into the requested state, whatever the previous case
    // left behind. For example, "save, waiting" leaves a sign-in pending, and "open, signed out"
    // two rows later has to cancel it first. The signed-in account is returned as it is.
    CloudAccount& accountIn(Account state) {
        auto& account = state == Account::signedIn ? signedIn : signedOut;
        if (state == Account::signedOut && account.cloud->isAuthenticating()) {
            account.cloud->cancelSignIn();
            EXPECT_TRUE(settle(queue, [&] { return !account.cloud->isAuthenticating(); }));
        }
        // An account already waiting is left alone, so no second sign-in is started. The result is
        // ignored because the tests only need the pending state.
        if (state == Account::waiting && !account.cloud->isAuthenticating()) {
            account.cloud->signIn([](Result<void>) {});
            EXPECT_TRUE(settle(queue, [&] { return account.cloud->isAuthenticating(); }));
        }
        return account;
    }

    // Runs the loop until the sheet's load, if any, has ended.
    bool settled(CloudDocumentsSheet& sheet) {
        return settle(queue, [&] { return !sheet.loading(); });
    }

    // The order of these members matters. The home comes first because the accounts take their
    // defaults path from AppPaths in their constructors, and the queue and server precede the
    // accounts that use them. Destruction runs in reverse, so the accounts go before what they
    // refer to.
    TempHome home;
    ManualMainQueue queue;
    CloudStandIn standIn;
    CloudAccount signedIn{queue, standIn, true};
    CloudAccount signedOut{queue, standIn, false};
    CanvasModel model{queue};
};

// Each case gets its own controller and sheet, while the accounts and the server carry over from
// row to row. The panel is set before the sheet is built, so the sheet starts in the state under
// test.
TEST_F(CloudViewsTest, SheetShowsEachPanelForEachSignInState) {
    const std::string prompt = "Sign in to save and open cloud files.";
    struct Case {
        const char* name;
        Panel panel;
        Account account;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
    };
    const std::vector<Case> cases = {
        {"destination",
         Panel::destination,
         Account::signedOut,
         {std::string(CloudDocumentsSheet::kDestinationTitle), "Save Locally…", "Save to Workspace…"},
         {prompt, "Sign in to Morvex", "Save"}},
        {"destination, signed in",
         Panel::destination,
         Account::signedIn,
         {"Save Locally…", "Save to Workspace…"},
         {"ada@example.com", "Save"}},
        {"save, signed out",
         Panel::save,
         Account::signedOut,
         {"Save in Morvex Cloud", prompt, "Sign in to Morvex", "Server"},
         {"Cancel sign-in", "Save", "Sign out"}},
        {"save, waiting",
         Panel::save,
         Account::waiting,
         {"Save in Morvex Cloud", prompt, "Open browser again", "Cancel sign-in", "Server"},
         {"Sign in to Morvex", "Save"}},
        {"save, signed in",
         Panel::save,
         Account::signedIn,
         {"Save in Morvex Cloud", "ada@example.com", "Sign out", "Save to", "Save",
          "Components use your local Storybook."},
         {prompt, "Refresh"}},
        {"open, signed out",
         Panel::open,
         Account::signedOut,
         {"Morvex Cloud", prompt, "Sign in to Morvex"},
         {"Refresh"}},
        {"open, waiting",
         Panel::open,
         Account::waiting,
         {"Morvex Cloud", "Open browser again", "Cancel sign-in"},
         {"Refresh"}},
        {"open, signed in",
         Panel::open,
         Account::signedIn,
         {"Morvex Cloud", "ada@example.com", "No cloud files yet.", "Refresh"},
         {prompt, "Save", "Save to"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& account = accountIn(c.account);
        auto controller = CloudDocumentController::create(model, queue, *account.cloud);
        controller->setPanel(c.panel);
        // Earlier rows have already sent requests, so the count is taken just before the sheet
        // exists. Choosing a destination must leave it unchanged.
        auto requestsBefore = standIn.server.requests().size();
        CloudDocumentsSheet sheet(controller, *account.cloud, {});
        ASSERT_TRUE(settled(sheet));
        for (const auto& text : c.shown)
            EXPECT_TRUE(shows(sheet, text)) << text;
        for (const auto& text : c.hidden)
            EXPECT_FALSE(shows(sheet, text)) << text;
        if (c.panel == Panel::destination) {
            EXPECT_EQ(standIn.server.requests().size(), requestsBefore) << "nothing is loaded";
        }
    }
    // The last row uses the other account, so the sign-in begun by "open, waiting" is still
    // pending here and is ended before the fixture goes.
    signedOut.cloud->cancelSignIn();
}

// The owner picker and the request for teams go together: both are expected unless the canvas is
// linked and is not being copied.
TEST_F(CloudViewsTest, OwnerPickerAndTeamsFollowTheLinkAndCopyMode) {
    struct Case {
        const char* name;
        bool linked;
        bool saveCopy;
        bool picksOwner;
        std::string fileName;
    };
    const std::vector<Case> cases = {
        {"unlinked", false, false, true, "Roadmap"},
        {"linked", true, false, false, "Roadmap"},
        {"copy of a linked canvas", true, true, true, "Roadmap copy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A model per row keeps the link made in one case from reaching the next.
        CanvasModel tabModel(queue);
        tabModel.replace("Roadmap");
        if (c.linked) linkToCloud(tabModel, standIn.origin(), standIn.userID);
        auto controller = CloudDocumentController::create(tabModel, queue, *signedIn.cloud);
        // Copy mode is set before the sheet is built, because the name field is checked for its
        // initial text: "Roadmap" becomes "Roadmap copy".
        controller->setSaveCopy(c.saveCopy);
        controller->setPanel(Panel::save);
        auto teamRequests = standIn.requestsTo(CloudStandIn::kTeamsPath);
        CloudDocumentsSheet sheet(controller, *signedIn.cloud, {});
        ASSERT_TRUE(settled(sheet));
        EXPECT_EQ(shows(sheet, "Save to"), c.picksOwner);
        // Compares growth rather than totals, since the server keeps the requests of earlier rows.
        // If the unlinked row raised the count from 0 to 1, the linked row must leave it at 1 and
        // the copy must raise it again.
        EXPECT_EQ(standIn.requestsTo(CloudStandIn::kTeamsPath) > teamRequests, c.picksOwner);
        auto* field = findVisible<Gtk::Entry>(
            sheet, [](Gtk::Entry& entry) { return entry.get_placeholder_text() == "File name"; });
        ASSERT_TRUE(field);
        EXPECT_EQ(std::string(field->get_text()), c.fileName);
    }
}

TEST_F(CloudViewsTest, SaveButtonNeedsANameAndIsOffWhileSaving) {
    auto controller = CloudDocumentController::create(model, queue, *signedIn.cloud);
    controller->setPanel(Panel::save);
    CloudDocumentsSheet sheet(controller, *signedIn.cloud, {});
    ASSERT_TRUE(settled(sheet));
    auto* field = findVisible<Gtk::Entry>(
        sheet, [](Gtk::Entry& entry) { return entry.get_placeholder_text() == "File name"; });
    ASSERT_TRUE(field);

    // A name of spaces counts as no name. The button stays visible but cannot be pressed.
    field->set_text("   ");
    ASSERT_TRUE(buttonLabelled(sheet, "Save"));
    EXPECT_FALSE(buttonLabelled(sheet, "Save")->get_sensitive());

    field->set_text("Plan");
    auto* save = buttonLabelled(sheet, "Save");
    ASSERT_TRUE(save);
    EXPECT_TRUE(save->get_sensitive());
    click(save);
    // The loop has not turned since the click, so the save is still running here and the busy
    // state can be checked without a race against the server's answer.
    ASSERT_TRUE(buttonLabelled(sheet, "Saving…"));
    EXPECT_FALSE(buttonLabelled(sheet, "Saving…")->get_sensitive());
    EXPECT_FALSE(sheet.canDismiss());
    ASSERT_TRUE(settle(queue, [&] { return !controller->busy(); }));
    EXPECT_FALSE(controller->panel()) << "a saved canvas closes the sheet";
    // Saving under a new name also renames the open canvas.
    EXPECT_EQ(model.title(), "Plan");
}

TEST_F(CloudViewsTest, FileListKeepsTheServiceOrderAndOpensTheClickedFile) {
    const Uuid first = Uuid::random();
    const Uuid second = Uuid::random();
    // The titles run against the alphabet, so a list sorted by title would fail the order check.
    // These rows carry no snapshot; opening a file fetches again, which is why the route is
    // changed before each click below.
    standIn.server.route(
        CloudStandIn::kDocumentsPath,
        {.body = nlohmann::json::array({{{"id", first.toString()}, {"title", "Zeta"}, {"revision", 2}},
                                        {{"id", second.toString()}, {"title", "Alpha"}, {"revision", 1}}})
                     .dump()});
    auto controller = CloudDocumentController::create(model, queue, *signedIn.cloud);
    controller->setPanel(Panel::open);
    std::vector<std::string> opened;
    CloudDocumentsSheet sheet(controller, *signedIn.cloud, {.openDocument = [&](const CloudDocumentRow& row) {
                                  opened.push_back(row.title);
                              }});
    ASSERT_TRUE(settled(sheet));
    auto texts = visibleTexts(sheet);
    auto zeta = std::find(texts.begin(), texts.end(), "Zeta");
    auto alpha = std::find(texts.begin(), texts.end(), "Alpha");
    ASSERT_NE(zeta, texts.end());
    ASSERT_NE(alpha, texts.end());
    // Both iterators point into the same vector of texts, so the smaller one is the row placed
    // higher in the tree.
    EXPECT_LT(zeta, alpha);
    EXPECT_FALSE(shows(sheet, "No cloud files yet."));

    // The fetch answers with nothing: the file is gone.
    standIn.server.route(CloudStandIn::kDocumentsPath, {.body = "[]"});
    click(buttonLabelled(sheet, "Zeta"));
    // Checked before the loop turns, while the fetch started by the click cannot have been
    // answered yet.
    EXPECT_TRUE(sheet.loading());
    EXPECT_FALSE(buttonLabelled(sheet, "Alpha")->get_sensitive()) << "entries wait for the fetch";
    ASSERT_TRUE(settled(sheet));
    EXPECT_TRUE(opened.empty());
    // A failed open keeps the panel and the list, so the same sheet can go on to open the other
    // file.
    EXPECT_EQ(controller->panel(), Panel::open);
    EXPECT_TRUE(shows(sheet, std::string(kCloudFileUnavailableMessage)));

    MorvexDocument snapshot;
    // This id differs from the row's id, and the open is still expected to succeed.
    snapshot.id = Uuid::random();
    snapshot.title = "Alpha";
    standIn.server.route(CloudStandIn::kDocumentsPath,
                         {.body = nlohmann::json::array({{{"id", second.toString()},
                                                          {"title", "Alpha"},
                                                          {"revision", 1},
                                                          {"snapshot", toJson(snapshot)}}})
                                      .dump()});
    click(buttonLabelled(sheet, "Alpha"));
    ASSERT_TRUE(settled(sheet));
    EXPECT_EQ(opened, std::vector<std::string>{"Alpha"});
    EXPECT_FALSE(controller->panel());
}

// The sheet has a message of its own besides the controller's error. The error covers that message
// without erasing it, so clearing the error brings the older text back.
TEST_F(CloudViewsTest, SheetMessagePrefersTheControllersError) {
    auto controller = CloudDocumentController::create(model, queue, *signedOut.cloud);
    controller->setPanel(Panel::save);
    CloudDocumentsSheet sheet(controller, *signedOut.cloud, {});
    ASSERT_TRUE(settled(sheet));

    // An origin the account refuses: the sheet's own message, and no browser.
    auto* disclosure = findVisible<Gtk::Expander>(sheet, [](Gtk::Expander&) { return true; });
    ASSERT_TRUE(disclosure);
    // A collapsed expander keeps its child out of the widget tree, so the entry can be found only
    // after expanding.
    disclosure->set_expanded(true);
    auto* server = findVisible<Gtk::Entry>(sheet, [](Gtk::Entry&) { return true; });
    ASSERT_TRUE(server);
    // Plain HTTP to a host other than localhost is refused before a page is opened, so the message
    // can be checked right after the click.
    server->set_text("http://example.com");
    click(buttonLabelled(sheet, "Sign in to Morvex"));
    const std::string refused = "Use an HTTPS address or a localhost development server.";
    EXPECT_TRUE(shows(sheet, refused));
    EXPECT_TRUE(signedOut.openedPages.empty());

    controller->setError("Cloud request failed (500). Check your access and database setup.");
    EXPECT_TRUE(shows(sheet, "Cloud request failed (500). Check your access and database setup."));
    EXPECT_FALSE(shows(sheet, refused));
    controller->setError(std::nullopt);
    EXPECT_TRUE(shows(sheet, refused));
}

TEST_F(CloudViewsTest, DestinationChoicesCloseTheSheetAndCallTheWindow) {
    struct Case {
        const char* button;
        int locally;
        int workspace;
    };
    for (auto c : {Case{"Save Locally…", 1, 0}, Case{"Save to Workspace…", 0, 1}}) {
        SCOPED_TRACE(c.button);
        auto controller = CloudDocumentController::create(model, queue, *signedIn.cloud);
        controller->setPanel(Panel::destination);
        int locally = 0;
        int workspace = 0;
        // Starts with a value that is neither empty nor the panel in use. Had it started empty,
        // the last check would also pass if the callback had never run.
        std::optional<Panel> panelWhenCalled = Panel::open;
        CloudDocumentsSheet sheet(controller, *signedIn.cloud,
                                  {.saveToWorkspace =
                                       [&] {
                                           ++workspace;
                                           panelWhenCalled = controller->panel();
                                       },
                                   .saveLocally =
                                       [&] {
                                           ++locally;
                                           panelWhenCalled = controller->panel();
                                       }});
        // No settling is needed: this panel loads nothing, and the callbacks run within the click.
        click(buttonLabelled(sheet, c.button));
        EXPECT_EQ(locally, c.locally);
        EXPECT_EQ(workspace, c.workspace);
        EXPECT_FALSE(panelWhenCalled) << "the panel is cleared first";
    }
}

// The presenter is steered through the controller alone: setting a panel creates the window, and
// clearing it takes the window away.
TEST_F(CloudViewsTest, PresenterFollowsThePanelAndResetsTheControllerWhenTheSheetGoes) {
    Gtk::Window parent;
    parent.present();
    auto controller = CloudDocumentController::create(model, queue, *signedIn.cloud);
    CloudDocumentsSheetPresenter presenter(parent, controller, *signedIn.cloud, {});
    EXPECT_FALSE(presenter.sheetWindow());

    // Both values are moved off their defaults first, so that the reset checked after closing can
    // be seen.
    controller->setSaveCopy(true);
    controller->setAfterSave([] {});
    controller->setPanel(Panel::save);
    ASSERT_TRUE(presenter.sheetWindow());
    ASSERT_TRUE(settle(
        queue, [&] { return presenter.sheetWindow()->get_mapped() && !presenter.sheet()->loading(); }));
    screenshot(*presenter.sheetWindow(), "cloud-sheet-save-signed-in.png");

    // The close button.
    auto* close = findVisible<Gtk::Button>(
        *presenter.sheet(), [](Gtk::Button& button) { return button.get_tooltip_text() == "Cancel"; });
    ASSERT_TRUE(close);
    click(close);
    EXPECT_FALSE(controller->panel());
    // The panel clears within the click, but the window goes later, while the loop runs. The copy
    // mode and the follow-up action are checked once it has gone.
    ASSERT_TRUE(settle(queue, [&] { return !presenter.sheetWindow(); }));
    EXPECT_FALSE(controller->saveCopy());
    EXPECT_FALSE(controller->afterSave());

    // The window manager's close is refused while a save runs.
    controller->setPanel(Panel::destination);
    ASSERT_TRUE(presenter.sheetWindow());
    // Nothing runs the queue or the loop between this call and the close, so the controller is
    // still busy when the close arrives.
    controller->save("Plan", std::nullopt, false);
    presenter.sheetWindow()->close();
    EXPECT_EQ(controller->panel(), Panel::destination);
    ASSERT_TRUE(settle(queue, [&] { return !controller->busy(); }));
    // The refused close is not remembered as a request; it is the finished save that clears the
    // panel, and the window follows.
    EXPECT_FALSE(controller->panel());
    ASSERT_TRUE(settle(queue, [&] { return !presenter.sheetWindow(); }));
}

TEST(CloudSaveStatusRules, FirstMatchWins) {
    using Shown = CloudSaveStatus::Shown;
    struct Case {
        bool linked, error, busy;
        Shown shown;
    };
    // The rows fix the precedence. An unlinked canvas shows nothing even with an error and a
    // running save, an error outranks a running save, and a running save shows only when there is
    // no error.
    for (auto c : {Case{false, true, true, Shown::nothing}, Case{true, true, true, Shown::notSaved},
                   Case{true, false, true, Shown::saving}, Case{true, false, false, Shown::nothing}}) {
        SCOPED_TRACE(::testing::Message() << c.linked << c.error << c.busy);
        EXPECT_EQ(CloudSaveStatus::contentFor(c.linked, c.error, c.busy), c.shown);
    }
}

TEST_F(CloudViewsTest, BadgeShowsFailuresAndRetryClearsThem) {
    using Shown = CloudSaveStatus::Shown;
    auto controller = CloudDocumentController::create(model, queue, *signedIn.cloud);
    // Plays the part of the tab registry. The badge is given just a way to subscribe, so notify()
    // stands for a change in the registry.
    ObserverList<> tabs;
    Gtk::Window window;
    CloudSaveStatus badge(controller,
                          [&](std::function<void()> observer) { return tabs.add(std::move(observer)); });
    window.set_child(badge);
    window.present();

    // Not linked: nothing, whatever the controller says.
    controller->setError(std::string(CloudDocumentController::kTooLargeMessage));
    EXPECT_EQ(badge.shown(), Shown::nothing);
    EXPECT_FALSE(badge.get_visible());

    // The model announces nothing; the tab registry's revision redraws the badge.
    linkToCloud(model, standIn.origin(), standIn.userID);
    EXPECT_EQ(badge.shown(), Shown::nothing);
    tabs.notify();
    // The error set before linking is still there, so the first redraw after the link reports it.
    EXPECT_EQ(badge.shown(), Shown::notSaved);
    EXPECT_TRUE(shows(badge, "Not saved"));

    // The popover is still hidden, so its Retry button is skipped and the badge's own button is
    // found.
    auto* button = findVisible<Gtk::Button>(badge, [](Gtk::Button&) { return true; });
    ASSERT_TRUE(button);
    // The popover opened by the click needs a mapped window to appear over.
    ASSERT_TRUE(settle(queue, [&] { return window.get_mapped(); }));
    click(button);
    EXPECT_TRUE(badge.showingError());
    EXPECT_EQ(badge.shownError(), CloudDocumentController::kTooLargeMessage);
    screenshot(window, "cloud-status-not-saved.png");

    // Retry on a clean document: the error goes and no save follows.
    auto* popover = findVisible<Gtk::Popover>(badge, [](Gtk::Popover&) { return true; });
    ASSERT_TRUE(popover);
    click(buttonLabelled(*popover, "Retry"));
    EXPECT_FALSE(badge.showingError());
    EXPECT_FALSE(controller->error());
    EXPECT_FALSE(controller->isAutosavePending());
    EXPECT_EQ(badge.shown(), Shown::nothing);

    // Retry while the sheet is open: the error goes, nothing is scheduled.
    model.setCanvasGlobals({{"note", "dirty"}});
    // The model is now dirty, so the open panel is what keeps Retry from scheduling a save here;
    // in the step before, it was the clean document.
    controller->setPanel(Panel::save);
    controller->setError("Cloud request failed (0). Check your access and database setup.");
    click(button);
    popover = findVisible<Gtk::Popover>(badge, [](Gtk::Popover&) { return true; });
    ASSERT_TRUE(popover);
    click(buttonLabelled(*popover, "Retry"));
    EXPECT_FALSE(controller->error());
    EXPECT_FALSE(controller->isAutosavePending());

    // A running save reads "Saving…".
    controller->setPanel(std::nullopt);
    // The panel has to be closed and the error gone by now, or the badge would report the error
    // instead of the running save.
    controller->save(std::nullopt, std::nullopt, false);
    EXPECT_EQ(badge.shown(), Shown::saving);
    EXPECT_TRUE(shows(badge, "Saving…"));
    ASSERT_TRUE(settle(queue, [&] { return !controller->busy(); }));
    EXPECT_EQ(badge.shown(), Shown::nothing);
    // The badge is a local declared after the window and so is destroyed before it. Taking it out
    // here detaches it while both still exist.
    window.unset_child();
}

} // namespace
} // namespace morvex::test
