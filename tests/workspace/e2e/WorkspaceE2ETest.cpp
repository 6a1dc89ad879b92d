// Workspaces end to end: the hub and the per-tab controller of two people
// against the stand-in workspace server of tests/peers (installed by
// tests/peers/install.sh), over real HTTP and live sockets.
#include "document/CanvasModel.h"
#include "document/FrameAssets.h"
#include "platform/Base64.h"
#include "platform/Defaults.h"
#include "platform/GLibMainQueue.h"
#include "platform/Sha256.h"
#include "tests/support/DocumentFixtures.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/TempHome.h"
#include "tests/support/WorkspaceServerPeer.h"
#include "workspace/client/WorkspaceHub.h"
#include "workspace/controller/WorkspaceDocumentController.h"
#include "workspace/replica/WorkspaceCRDT.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <glib.h>
#include <gtest/gtest.h>
#include <memory>

namespace morvex {
namespace {

namespace fs = std::filesystem;

// Runs the main context until `done` holds; gives up after two minutes so a
// fault fails the test instead of hanging it.
bool runUntil(const std::function<bool()>& done) {
    // A steady clock keeps the limit at two minutes even if the system time is changed while a
    // test waits. The limit is looked at between passes of the loop, so a callback that blocks
    // isn't cut short by it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // Wakes the loop now and then, so `done` is looked at even when nothing else happens.
    guint tick = g_timeout_add(
        20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    // Asking before the first pass lets a condition that already holds return at once, without
    // dispatching anything that is pending in the main context.
    bool reached = done();
    while (!reached && std::chrono::steady_clock::now() < deadline) {
        // TRUE makes the pass sleep until some source is ready. With the tick firing about every
        // 20 ms, an idle context still comes back to look at `done` and the deadline.
        g_main_context_iteration(nullptr, TRUE);
        reached = done();
    }
    // The tick asks to be continued each time it fires, so without this every call would leave one
    // more timer behind in the default context.
    g_source_remove(tick);
    return reached;
}

// One main queue for the whole program, as in the application: work a test
// leaves running on a replica's thread still has a queue to come back to
// after that test has ended.
GLibMainQueue& mainQueue() {
    // The queue is allocated and not deleted, so no static destructor takes it away at exit while
    // a late worker could still be posting to it.
    static GLibMainQueue& queue = *new GLibMainQueue();
    return queue;
}

// Matches the whole title, not a part of it: "Hero" is not found in a list that holds just "Hero,
// second take".
bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::ranges::find(texts, text) != texts.end();
}

// Keeps the server's item order, so comparing with a tab's titles checks order as well as content.
// An item without a title yields an empty string and still counts. The copy must have "document"
// and "items", as a const lookup in nlohmann::json doesn't create missing keys.
std::vector<std::string> serverItemTitles(const nlohmann::json& copy) {
    std::vector<std::string> titles;
    for (const auto& item : copy["document"]["items"])
        titles.push_back(item.value("title", ""));
    return titles;
}

// One person on a machine of their own: settings, secrets and workspace hub.
struct Person {
    Person(GLibMainQueue& queue, const fs::path& folder)
        : defaults(folder / "settings.json"), hub(queue, defaults, secrets) {}

    // Turns the hub's callback into a plain return value by running the loop until it comes. An
    // empty optional means no answer yet, while a refusal is an answer too and is handed to the
    // caller as it stands.
    Result<void> connect(const std::string& link, const std::string& name) {
        std::optional<Result<void>> result;
        hub.connect(link, name, [&](Result<void> done) { result = std::move(done); });
        if (!runUntil([&] { return result.has_value(); })) return fail("The hub never answered.");
        return *result;
    }

    // Order matters: the hub is given both of the members above it, so they are constructed before
    // it and destroyed after it.
    Defaults defaults;
    test::MemorySecretStore secrets;
    WorkspaceHub hub;
};

// One open canvas: its model and collaboration controller, chained the way a
// document tab chains them.
struct Tab {
    // The controller works on the model by reference, so the model comes first. The third argument
    // stays empty because these tabs have no canvas view.
    Tab(GLibMainQueue& queue, WorkspaceHub& hub) : model(queue) {
        controller = WorkspaceDocumentController::create(queue, model, {}, hub);
        // Hooked up after the controller exists, since the callback dereferences it. It also
        // captures `this`, so a Tab has to stay at one address, which is why the fixture holds its
        // tabs by pointer.
        model.onChange = [this] { controller->changed(); };
    }
    // Runs before the members are destroyed. The controller is released ahead of the model, and a
    // change raised by the model after that would otherwise call through an empty pointer.
    ~Tab() { model.onChange = nullptr; }

    // Opens the workspace document `id` the way the application opens a
    // canvas link: fetch, read with the collaboration runtime, apply.
    Result<void> open(WorkspaceHub& hub, const std::string& origin, const Uuid& id) {
        std::optional<Result<WorkspaceEnvelope>> envelope;
        hub.document(origin, id, std::nullopt,
                     [&](Result<WorkspaceEnvelope> reply) { envelope = std::move(reply); });
        if (!runUntil([&] { return envelope.has_value(); })) return fail("The document never came.");
        // Each TRY leaves with the error it meets, so the model keeps its old content unless the
        // fetch, the creation of the replica and the merge have all succeeded.
        auto fetched = TRY(std::move(*envelope));
        auto crdt = TRY(WorkspaceCRDT::create(fetched.state));
        // The merge of the fetched state supplies both the readable document and the state stored
        // in the reference below, so the two belong together. The revision comes from the fetch.
        auto loaded = TRY(crdt->merge(fetched.state));
        model.applyWorkspaceDocument(loaded.document,
                                     WorkspaceReference{id, origin, fetched.revision, loaded.state}, false);
        // Told directly, so the controller looks at the new workspace reference whether or not
        // applying the document raised onChange.
        controller->changed();
        return {};
    }

    std::vector<std::string> titles() const { return test::titles(model.allItems()); }
    // Tests wait for this before comparing copies or commit counts, as a title can already be
    // visible while a sync is still running. It speaks for this tab alone, so tests with two
    // people ask both.
    bool settled() const { return !controller->busy() && !model.isDirty(); }

    // Declared before the controller so that it outlives the tab's own hold on it; the controller
    // was created with a reference to this model.
    CanvasModel model;
    std::shared_ptr<WorkspaceDocumentController> controller;
};

// Frames share their height on the canvas and are 320 wide. The tests place them 400 apart (80,
// 480, 880, 1280), so the first ends at 400 and neighbours keep a gap of 80.
CanvasNode frame(const std::string& title, double x) {
    return CanvasNode::make(title, x, 80, 320, 200, HTMLArtboardContent{"<p>" + title + "</p>"});
}

class WorkspaceE2ETest : public testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a missing peer or runtime
        // is reported here instead of as a later timeout.
        ASSERT_TRUE(test::WorkspaceServerPeer::isInstalled())
            << "The workspace server peer is not installed: run tests/peers/install.sh";
        ASSERT_TRUE(WorkspaceCRDT::runtimeSource()) << WorkspaceCRDT::runtimeSource().error().message;
    }

    // A workspace owned by Ann, holding her canvas "Launch board" with two frames.
    void startWithSavedCanvas(test::WorkspaceServerOptions options = {}) {
        server = std::make_unique<test::WorkspaceServerPeer>(std::move(options));
        ASSERT_TRUE(server->isRunning());
        ann = std::make_unique<Person>(queue, home.root() / "ann");
        ASSERT_TRUE(ann->connect(server->setupLink(), "Ann"));
        annTab = std::make_unique<Tab>(queue, ann->hub);
        // Both frames are added before the first save and so travel with it. The test that counts
        // commits relies on this when it expects a single one over HTTP.
        annTab->model.add(frame("Hero", 80), false);
        annTab->model.add(frame("Footer", 480), false);

        // Three states: empty while the save is running, false when it failed, true when it is
        // done. The wait ends on either answer, and the controller then supplies the reason for a
        // failure.
        std::optional<bool> saved;
        annTab->controller->saveNew("Launch board", ann->hub.connections().front(),
                                    [&](bool done) { saved = done; });
        ASSERT_TRUE(runUntil([&] { return saved.has_value(); }));
        ASSERT_TRUE(*saved) << annTab->controller->error().value_or("");
        ASSERT_TRUE(annTab->model.workspaceReference());
        // The reference appears on the model through the save. Its id is what Bob's tab and
        // serverCopy() ask for, so both need this step to have run.
        documentID = annTab->model.workspaceReference()->id;
    }

    // Bob joins with the standing invitation and opens Ann's canvas.
    void bobOpensTheCanvas() {
        // A folder and secret store of his own keep Bob's settings and identity apart from Ann's,
        // although both hubs live in one process.
        bob = std::make_unique<Person>(queue, home.root() / "bob");
        ASSERT_TRUE(bob->connect(server->joinLink("test-invitation"), "Bob"));
        bobTab = std::make_unique<Tab>(queue, bob->hub);
        auto opened = bobTab->open(bob->hub, server->origin(), documentID);
        ASSERT_TRUE(opened) << opened.error().message;
    }

    // Asks the peer itself instead of a hub or replica, so a test can tell what the server holds
    // from what a client believes. Each call reads anew, and an earlier copy doesn't follow later
    // edits.
    Result<nlohmann::json> serverCopy() const { return server->document(documentID); }

    // Members are destroyed from the bottom up: tabs before the hubs they were created with, hubs
    // before the server, and the temporary home last.
    test::TempHome home;
    GLibMainQueue& queue = mainQueue();
    std::unique_ptr<test::WorkspaceServerPeer> server;
    std::unique_ptr<Person> ann, bob;
    std::unique_ptr<Tab> annTab, bobTab;
    Uuid documentID;
};

TEST_F(WorkspaceE2ETest, SavedCanvasIsTheServersCopyAndEditsReachItAndTheOtherPerson) {
    startWithSavedCanvas();
    // An ASSERT inside a helper returns from that helper alone. Without this check the test would
    // go on with pointers that may still be null.
    ASSERT_FALSE(HasFatalFailure());
    const auto& profile = ann->hub.connections().front();
    EXPECT_EQ(profile.origin, server->origin());
    EXPECT_EQ(profile.name, "Test Workspace");
    EXPECT_EQ(profile.member.role, "owner");
    EXPECT_EQ(ann->hub.selectedID(), server->origin());

    auto saved = serverCopy();
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ((*saved)["title"], "Launch board");
    EXPECT_EQ(serverItemTitles(*saved), (std::vector<std::string>{"Hero", "Footer"}));
    EXPECT_EQ((*saved)["revision"], annTab->model.workspaceReference()->revision);

    bobOpensTheCanvas();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(bob->hub.connections().front().member.role, "member");
    EXPECT_EQ(bobTab->titles(), annTab->titles());
    // Editing starts once both sockets are up, because the counts at the end allow nothing but the
    // first save over HTTP.
    ASSERT_TRUE(runUntil([&] { return annTab->controller->connected() && bobTab->controller->connected(); }));
    // Each sees both people on the canvas.
    for (auto* tab : {annTab.get(), bobTab.get()}) {
        // The list of peers includes the viewer, hence two and not one. Both tabs are expected to
        // name Ann first, so the order doesn't depend on who is looking.
        ASSERT_TRUE(runUntil([&] { return tab->controller->peers().size() == 2; }));
        auto people = WorkspaceDocumentController::people(tab->controller->peers());
        EXPECT_EQ(test::fieldsOf(people, &WorkspaceDocumentController::Person::name),
                  (std::vector<std::string>{"Ann", "Bob"}));
    }

    // Ann's edit reaches the server and, live, Bob's open canvas.
    annTab->model.add(frame("Pricing", 880), false);
    ASSERT_TRUE(runUntil([&] { return contains(bobTab->titles(), "Pricing"); }));
    // Bob's tab gets the frame by way of the server, so once it shows there the server's copy can
    // be read without another wait.
    auto afterAnn = serverCopy();
    ASSERT_TRUE(afterAnn);
    EXPECT_TRUE(contains(serverItemTitles(*afterAnn), "Pricing"));
    EXPECT_GT((*afterAnn)["revision"].get<std::int64_t>(), (*saved)["revision"].get<std::int64_t>());

    // And Bob's edit reaches Ann's.
    auto hero = bobTab->model.allItems().front().id;
    bobTab->model.updateTitle(hero, "Hero, second take");
    ASSERT_TRUE(runUntil([&] { return contains(annTab->titles(), "Hero, second take"); }));

    // Both have to be at rest before the counts are read, since a title can show up in the other
    // tab while its sender is still finishing the commit.
    ASSERT_TRUE(runUntil([&] { return annTab->settled() && bobTab->settled(); }));
    EXPECT_EQ(annTab->titles(), bobTab->titles());
    auto last = serverCopy();
    ASSERT_TRUE(last);
    EXPECT_EQ(serverItemTitles(*last), annTab->titles());
    // The first save went over HTTP, every edit after it over the live socket.
    EXPECT_EQ((*last)["commits"]["http"], 1);
    // Ann's new frame and Bob's rename make at least two. The bound is open upwards because one
    // edit may be sent in more than one commit.
    EXPECT_GE((*last)["commits"]["live"], 2);
    EXPECT_FALSE(annTab->controller->error());
    EXPECT_FALSE(bobTab->controller->error());
}

TEST_F(WorkspaceE2ETest, EditsMadeAtTheSameTimeOnBothSidesConverge) {
    startWithSavedCanvas();
    ASSERT_FALSE(HasFatalFailure());
    bobOpensTheCanvas();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runUntil([&] { return annTab->controller->connected() && bobTab->controller->connected(); }));

    // Neither waits for the other: both canvases change before any sync runs.
    auto hero = annTab->model.allItems().front().id;
    auto footer = annTab->model.allItems().back().id;
    annTab->model.add(frame("Ann's frame", 880), false);
    annTab->model.updateTitle(hero, "Hero by Ann");
    bobTab->model.add(frame("Bob's frame", 1280), false);
    bobTab->model.updateTitle(footer, "Footer by Bob");

    // Equal titles alone would also hold if both sides had lost the same frame. The count rules
    // that out: two saved frames plus one from each person makes four.
    auto converged = [&] {
        return annTab->settled() && bobTab->settled() && annTab->titles() == bobTab->titles() &&
               annTab->titles().size() == 4;
    };
    ASSERT_TRUE(runUntil(converged)) << testing::PrintToString(annTab->titles()) << " vs "
                                     << testing::PrintToString(bobTab->titles());
    for (const auto* title : {"Hero by Ann", "Footer by Bob", "Ann's frame", "Bob's frame"})
        EXPECT_TRUE(contains(annTab->titles(), title)) << title;
    auto copy = serverCopy();
    ASSERT_TRUE(copy);
    EXPECT_EQ(serverItemTitles(*copy), annTab->titles());
    EXPECT_FALSE(annTab->controller->error());
    EXPECT_FALSE(bobTab->controller->error());
}

TEST_F(WorkspaceE2ETest, UndoAndRedoOfAnEditReachTheServer) {
    startWithSavedCanvas();
    ASSERT_FALSE(HasFatalFailure());
    // Fetches a new copy per call, as runUntil polls it and a copy taken once would not change.
    auto serverHas = [&](const std::string& title) {
        auto copy = serverCopy();
        return copy && contains(serverItemTitles(*copy), title);
    };
    annTab->model.add(frame("Pricing", 880), false);
    // Waiting for the tab to settle as well means the addition is finished before it is undone, so
    // the undo has to reach the server as a change of its own.
    ASSERT_TRUE(runUntil([&] { return serverHas("Pricing") && annTab->settled(); }));

    annTab->controller->undo(false);
    ASSERT_TRUE(runUntil([&] { return !serverHas("Pricing") && annTab->settled(); }));
    EXPECT_EQ(annTab->titles(), (std::vector<std::string>{"Hero", "Footer"}));

    // The flag chooses the direction: false above took the frame away, true brings it back.
    annTab->controller->undo(true);
    ASSERT_TRUE(runUntil([&] { return serverHas("Pricing") && annTab->settled(); }));
    EXPECT_TRUE(contains(annTab->titles(), "Pricing"));
    EXPECT_FALSE(annTab->controller->error());
}

TEST_F(WorkspaceE2ETest, ServerWithoutLiveCommitsTakesEditsOverHttpAndStillSendsThemOn) {
    // With this option the socket still connects and carries changes to Bob, but commits don't go
    // through it, as the counts below check.
    startWithSavedCanvas({.liveProtocol = 1});
    ASSERT_FALSE(HasFatalFailure());
    bobOpensTheCanvas();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runUntil([&] { return annTab->controller->connected() && bobTab->controller->connected(); }));

    annTab->model.add(frame("Pricing", 880), false);
    ASSERT_TRUE(runUntil([&] { return contains(bobTab->titles(), "Pricing"); }));
    auto copy = serverCopy();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(contains(serverItemTitles(*copy), "Pricing"));
    EXPECT_EQ((*copy)["commits"]["live"], 0);
    // The first save is one and the Pricing frame at least one more.
    EXPECT_GE((*copy)["commits"]["http"], 2);
    EXPECT_FALSE(annTab->controller->error());
}

TEST_F(WorkspaceE2ETest, AnEditMadeOnTheServerReachesTheOpenCanvas) {
    startWithSavedCanvas();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runUntil([&] { return annTab->controller->connected(); }));

    auto copy = serverCopy();
    ASSERT_TRUE(copy);
    auto document = (*copy)["document"];
    document["title"] = "Renamed elsewhere";
    // The first item is Hero, so Footer is what remains. Title and removal go to the server as one
    // edited document.
    document["items"].erase(document["items"].begin());
    ASSERT_TRUE(server->editDocument(documentID, document));

    // The removal is waited for first, because a tab that hasn't heard of the edit yet is settled
    // too and would end the second wait at once.
    ASSERT_TRUE(runUntil([&] { return annTab->titles() == std::vector<std::string>{"Footer"}; }));
    ASSERT_TRUE(runUntil([&] { return annTab->settled(); }));
    EXPECT_EQ(annTab->model.title(), "Renamed elsewhere");
    EXPECT_FALSE(annTab->controller->error());
}

TEST_F(WorkspaceE2ETest, PageEditsOfAStoryTravelWithItAndSurviveAnotherEditOfTheSameItem) {
    startWithSavedCanvas();
    ASSERT_FALSE(HasFatalFailure());
    bobOpensTheCanvas();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runUntil([&] { return annTab->controller->connected() && bobTab->controller->connected(); }));

    // Builds the text in one place because the tests compare it as a string: what comes back must
    // match character for character, not just mean the same JSON.
    auto edits = [](const std::string& colour) {
        return R"({"version":1,"nodes":[{"id":"design-root.button-0","tag":"BUTTON","styles":{"color":[")" +
               colour + R"(",""]}}],"removed":[]})";
    };
    // Returns a copy of the node, so the result stays valid after the list it was found in is
    // gone. Empty means the tab doesn't hold the item, which is normal while it is still on its
    // way.
    auto item = [](const Tab& tab, const Uuid& id) -> std::optional<CanvasNode> {
        for (const auto& node : tab.model.allItems())
            if (node.id == id) return node;
        return std::nullopt;
    };
    // An absent item and an item without edits both give an empty string, so this can be polled
    // before the story has reached Bob.
    auto editsOf = [&](const Tab& tab, const Uuid& id) {
        auto node = item(tab, id);
        return node ? node->designEdits.value_or("") : "";
    };
    auto added = annTab->model.add(
        CanvasNode::make(
            "Button", 880, 80, 320, 160,
            StoryArtboardContent{"http://127.0.0.1:6006", "components-button--primary", {}, {}, {}}),
        false);
    ASSERT_TRUE(added);
    const Uuid story = *added;
    // What the canvas stores when the story's page reports an edit.
    annTab->model.updateDesignEdits(story, edits("rgb(255, 0, 0)"));
    ASSERT_TRUE(runUntil([&] { return editsOf(*bobTab, story) == edits("rgb(255, 0, 0)"); }))
        << "Bob's copy holds: " << editsOf(*bobTab, story);

    // Both change the same artboard before either sync runs: Ann its page, Bob its title.
    annTab->model.updateDesignEdits(story, edits("rgb(0, 128, 0)"));
    bobTab->model.updateTitle(story, "Button, renamed");
    // Can't hold too early: right after the two changes Ann has rgb(0, 128, 0) and Bob still
    // rgb(255, 0, 0). The checks that both items exist stand before the titles are read through
    // them.
    auto converged = [&] {
        return annTab->settled() && bobTab->settled() && editsOf(*annTab, story) == editsOf(*bobTab, story) &&
               item(*annTab, story) && item(*annTab, story)->title == item(*bobTab, story)->title;
    };
    ASSERT_TRUE(runUntil(converged)) << editsOf(*annTab, story) << " vs " << editsOf(*bobTab, story);
    // Agreement doesn't tell whose change survived, so each one is looked for on the side that
    // didn't make it: the colour in Bob's tab, the rename in Ann's.
    EXPECT_EQ(editsOf(*bobTab, story), edits("rgb(0, 128, 0)")) << "the page edit was lost";
    EXPECT_EQ(item(*annTab, story)->title, "Button, renamed") << "the rename was lost";

    // The server's copy, which a canvas opened later reads, holds them too.
    auto copy = serverCopy();
    ASSERT_TRUE(copy);
    // Stays empty if the story isn't in the server's copy, which makes the comparison below fail.
    std::string stored;
    for (const auto& node : (*copy)["document"]["items"])
        if (node.value("id", "") == story.toString()) stored = node.value("designEdits", "");
    EXPECT_EQ(stored, edits("rgb(0, 128, 0)"));
    // A second tab on Bob's hub with a model of its own, so what it shows comes from the fetched
    // document and not from bobTab.
    Tab later(queue, bob->hub);
    auto opened = later.open(bob->hub, server->origin(), documentID);
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_EQ(editsOf(later, story), edits("rgb(0, 128, 0)"));
    EXPECT_FALSE(annTab->controller->error());
    EXPECT_FALSE(bobTab->controller->error());
}

TEST_F(WorkspaceE2ETest, ImagesTravelAsAssetsAndAreFetchedWhereMissing) {
    startWithSavedCanvas();
    ASSERT_FALSE(HasFatalFailure());
    const std::string picture = "\x89PNG pixels of a small picture";
    // The asset's name is the hash of the raw bytes, not of their base64 text, so it is known
    // before the upload. The bytes needn't form a real image, as the test just compares them.
    const std::string name = sha256Hex(picture) + ".png";
    annTab->model.add(CanvasNode::make("Gallery", 880, 80, 320, 200,
                                       HTMLArtboardContent{"<img src=\"data:image/png;base64," +
                                                           base64Encode(picture) + "\">"}),
                      false);
    ASSERT_TRUE(runUntil([&] {
        auto copy = serverCopy();
        return copy && contains(serverItemTitles(*copy), "Gallery") && annTab->settled();
    }));
    auto names = server->assetNames();
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, std::vector<std::string>{name});
    auto copy = serverCopy();
    ASSERT_TRUE(copy);
    // The whole document is searched as text, so an inline picture left in some other field would
    // be found as well.
    auto html = copy->dump();
    EXPECT_NE(html.find(std::string(FrameAssetHandler::kStoredPrefix) + name), std::string::npos);
    EXPECT_EQ(html.find("data:image/png"), std::string::npos);

    // Bob's machine lacks the picture: opening the canvas fetches it.
    ASSERT_TRUE(fs::remove(FrameAssetHandler::storage() / name));
    bobOpensTheCanvas();
    ASSERT_FALSE(HasFatalFailure());
    std::optional<Result<void>> hydrated;
    // Tab::open applies the document and no more, so the pictures it refers to are asked for in a
    // separate step.
    bob->hub.hydrateAssets(bobTab->model.collaborationDocument(), server->origin(),
                           [&](Result<void> done) { hydrated = std::move(done); });
    ASSERT_TRUE(runUntil([&] { return hydrated.has_value(); }));
    ASSERT_TRUE(*hydrated) << hydrated->error().message;
    auto stored = FrameAssetHandler::storedData(name);
    ASSERT_TRUE(stored) << stored.error().message;
    EXPECT_EQ(*stored, picture);
}

// Runs one of the hub's operations that hand back a link.
Result<std::string> linkFrom(const std::function<void(WorkspaceHub::Completion<std::string>)>& operation) {
    std::optional<Result<std::string>> result;
    operation([&](Result<std::string> link) { result = std::move(link); });
    if (!runUntil([&] { return result.has_value(); })) return fail("The hub never answered.");
    return *result;
}

TEST_F(WorkspaceE2ETest, AnInvitationTheOwnerMakesLetsATeammateJoin) {
    server = std::make_unique<test::WorkspaceServerPeer>();
    ASSERT_TRUE(server->isRunning());
    // People are local here because no canvas is needed. They go out of scope before the fixture
    // lets go of the server.
    Person owner(queue, home.root() / "ann");
    ASSERT_TRUE(owner.connect(server->setupLink(), "Ann"));
    auto origin = server->origin();

    auto link = linkFrom([&](auto done) { owner.hub.invitation(origin, done); });
    ASSERT_TRUE(link) << link.error().message;
    // The server still takes it, so the same link is shown again.
    auto again = linkFrom([&](auto done) { owner.hub.validInvitation(*link, origin, done); });
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(*again, *link);

    Person teammate(queue, home.root() / "bob");
    ASSERT_TRUE(teammate.connect(*link, "Bob"));
    EXPECT_EQ(teammate.hub.connections().front().origin, origin);
    EXPECT_EQ(teammate.hub.connections().front().member.role, "member");

    auto refused = linkFrom([&](auto done) { teammate.hub.invitation(origin, done); });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Only a workspace owner can do this.");
}

TEST_F(WorkspaceE2ETest, JoiningShowsTheServersRefusalAndKeepsNothing) {
    server = std::make_unique<test::WorkspaceServerPeer>();
    ASSERT_TRUE(server->isRunning());
    // Gives the workspace its owner without going through a hub, so the setup link in the last
    // case is already used up.
    ASSERT_TRUE(server->setup("Ann"));
    struct Case {
        std::string link;
        std::string message;
    };
    const std::vector<Case> cases = {
        {server->joinLink("no-such-code"),
         "This invitation has expired or was withdrawn. Ask for a new one."},
        {server->webInvitationLink("no-such-code"),
         "This invitation has expired or was withdrawn. Ask for a new one."},
        {server->setupLink(), "This workspace already has an owner. Ask them for an invitation."},
    };
    // One person tries all the links in turn, so something kept from an earlier refusal would show
    // up in the later checks too.
    Person eve(queue, home.root() / "eve");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        auto result = eve.connect(c.link, "Eve");
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, c.message);
        EXPECT_TRUE(eve.hub.connections().empty());
        EXPECT_TRUE(eve.secrets.items.empty());
    }

    // A web invitation made by the server itself works, and so does recovery
    // of the same workspace afterwards, replacing the saved identity.
    ASSERT_TRUE(server->addInvitation("fresh-code"));
    ASSERT_TRUE(eve.connect(server->webInvitationLink("fresh-code"), "Eve"));
    // Copied, not referenced: the recovery below replaces the connection, and the old id is still
    // needed for the comparison.
    auto member = eve.hub.connections().front().member;
    EXPECT_EQ(member.role, "member");
    ASSERT_TRUE(eve.connect(server->recoverLink(), "Eve"));
    // Recovering the same workspace replaces its entry instead of adding a second one.
    ASSERT_EQ(eve.hub.connections().size(), 1u);
    EXPECT_EQ(eve.hub.connections().front().member.role, "owner");
    EXPECT_NE(eve.hub.connections().front().member.id, member.id);
    auto members = server->members();
    ASSERT_TRUE(members);
    // Ann from the setup, Eve as a member and Eve again as the recovered owner: the server keeps
    // the earlier identity, though Eve's hub has dropped it.
    EXPECT_EQ(members->size(), 3u);
}

} // namespace
} // namespace morvex
