#include "cloud/controller/CloudDocumentController.h"

#include "document/DocumentPortability.h"
#include "tests/cloud/controller/CloudStandIn.h"
#include "tests/support/TempHome.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace morvex::test {
namespace {

using Panel = CloudDocumentController::Panel;
using std::chrono::milliseconds;

// One tab: its model and its cloud controller, chained the way the tab
// context chains them, so every change reschedules the automatic save.
struct Tab {
    Tab(ManualMainQueue& queue, MorvexCloud& cloud)
        : model(queue), controller(CloudDocumentController::create(model, queue, cloud)) {
        // Both callbacks hold the address of this Tab and call through controller, so a Tab must
        // stay where it was built, and its model must not change once controller is reset.
        model.onChange = [this] { controller->scheduleAutosave(); };
        model.onSaveStateChange = [this] { controller->scheduleAutosave(); };
    }

    // A content edit: the model becomes dirty.
    void edit(const std::string& value) { model.setCanvasGlobals({{"note", value}}); }

    // The model has to stay declared before the controller, which is created from it. This order
    // also lets the controller go first at the end.
    CanvasModel model;
    std::shared_ptr<CloudDocumentController> controller;
};

class CloudDocumentControllerTest : public ::testing::Test {
  protected:
    // The tests that link at revision 3 expect the next saved revision to be 4.
    CloudReference link(std::int64_t revision = 3) {
        return linkToCloud(tab.model, account.cloud->origin(), standIn.userID, revision);
    }

    // Starts a manual save and runs the loop until it has answered.
    std::optional<bool> saveNow(std::optional<std::string> title = std::nullopt,
                                std::optional<Uuid> teamID = std::nullopt) {
        // Three results are possible: true for saved, false for a refused or failed save, and
        // empty when no answer came within the wait.
        std::optional<bool> result;
        tab.controller->save(std::move(title), teamID, false, [&](bool saved) { result = saved; });
        if (!settle(queue, [&] { return result.has_value(); })) return std::nullopt;
        return result;
    }

    // Lets the waiting automatic save start and runs the loop until it ends.
    void runAutosave() {
        // The full delay is counted from now, so a save scheduled earlier has started by the end
        // of the step. If none could start, the wait below ends at once.
        queue.advance(CloudDocumentController::kAutosaveDelay);
        ASSERT_TRUE(settle(queue, [&] { return !tab.controller->busy(); }));
    }

    TempHome home;
    ManualMainQueue queue;
    CloudStandIn standIn;
    CloudAccount account{queue, standIn, true};
    Tab tab{queue, *account.cloud};
};

TEST_F(CloudDocumentControllerTest, AutosaveNeedsEveryCondition) {
    struct Case {
        const char* name;
        std::function<void(Tab&)> change;
    };
    // Each row changes a tab that meets every condition. The first row leaves it alone and must
    // allow the save; without it, the other rows could pass for a reason they do not name.
    const std::vector<Case> cases = {
        {"nothing changed", [](Tab&) {}},
        {"stopped", [](Tab& t) { t.controller->stop(); }},
        {"not linked", [](Tab& t) { t.model.replace("Other"); }},
        {"clean", [&](Tab& t) { linkToCloud(t.model, account.cloud->origin(), standIn.userID); }},
        {"saving", [](Tab& t) { t.controller->save(std::nullopt, std::nullopt, false); }},
        {"panel shown", [](Tab& t) { t.controller->setPanel(Panel::save); }},
        {"saving a copy", [](Tab& t) { t.controller->setSaveCopy(true); }},
        {"failed before", [](Tab& t) { t.controller->setError("Cloud request failed (500)."); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tab other(queue, *account.cloud);
        // Linking leaves the model clean, so the edit has to follow it.
        linkToCloud(other.model, account.cloud->origin(), standIn.userID);
        other.edit("changed");
        c.change(other);
        bool expected = std::string_view(c.name) == "nothing changed";
        EXPECT_EQ(other.controller->canAutosave(), expected);
    }
}

TEST_F(CloudDocumentControllerTest, AutosaveRunsOneSecondAfterTheLastChange) {
    auto reference = link();
    // The second edit at 600 ms moves the start from 1000 to 1600 ms. At 1599 nothing runs yet,
    // and one millisecond later the save is busy.
    tab.edit("a");
    queue.advance(milliseconds(600));
    tab.edit("b");
    queue.advance(milliseconds(999));
    EXPECT_FALSE(tab.controller->busy());
    queue.advance(milliseconds(1));
    EXPECT_TRUE(tab.controller->busy());
    ASSERT_TRUE(settle(queue, [&] { return !tab.controller->busy(); }));

    auto bodies = standIn.bodiesTo(CloudStandIn::kSavePath);
    // Two edits give one request, and its snapshot has the later text.
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["p_document_id"], reference.id.toString());
    EXPECT_EQ(bodies[0]["p_expected_revision"], 3);
    EXPECT_EQ(bodies[0]["p_snapshot"]["globals"]["note"], "b");
    EXPECT_FALSE(tab.model.isDirty());
    EXPECT_EQ(tab.model.cloudReference()->revision, 4);
    EXPECT_FALSE(tab.controller->pendingSave());
    EXPECT_FALSE(tab.controller->error());
}

// An update whose answer never came is sent again exactly as it was, even
// after more edits and under another name; those edits go out afterwards
// with a request id of their own.
TEST_F(CloudDocumentControllerTest, FailedUpdateIsRepeatedExactlyAndStopsAutosaveUntilCleared) {
    link();
    tab.edit("first");
    // The failed update stays as pendingSave, because the controller cannot tell from a failure
    // whether the service took it.
    standIn.server.route(CloudStandIn::kSavePath, {.status = 500, .body = "{}"});
    runAutosave();
    ASSERT_TRUE(tab.controller->error());
    EXPECT_FALSE(tab.controller->panel()) << "an automatic save never brings up the sheet";
    ASSERT_TRUE(tab.controller->pendingSave());

    tab.edit("second");
    queue.advance(milliseconds(5000));
    EXPECT_EQ(standIn.requestsTo(CloudStandIn::kSavePath), 1u) << "no automatic save while the error stands";

    standIn.server.route(CloudStandIn::kSavePath, {.body = "4"});
    // The save succeeds, but what it sends is the pending update. The new name is therefore not
    // applied, and the title stays.
    EXPECT_EQ(saveNow("Renamed"), true);
    auto bodies = standIn.bodiesTo(CloudStandIn::kSavePath);
    ASSERT_EQ(bodies.size(), 2u);
    // The whole body is compared, so the request id and the expected revision are repeated along
    // with the old snapshot.
    EXPECT_EQ(bodies[1], bodies[0]);
    EXPECT_EQ(bodies[1]["p_snapshot"]["globals"]["note"], "first");
    EXPECT_TRUE(tab.model.isDirty()) << "the second edit is not saved yet";
    EXPECT_NE(tab.model.title(), "Renamed");

    // The successful repeat also ended the error, so the automatic save may run again. It expects
    // revision 4, the number the repeat brought back, and sends the second edit.
    runAutosave();
    bodies = standIn.bodiesTo(CloudStandIn::kSavePath);
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_NE(bodies[2]["p_request_id"], bodies[0]["p_request_id"]);
    EXPECT_EQ(bodies[2]["p_expected_revision"], 4);
    EXPECT_EQ(bodies[2]["p_snapshot"]["globals"]["note"], "second");
    EXPECT_FALSE(tab.model.isDirty());
}

TEST_F(CloudDocumentControllerTest, RetryAfterFailureResumesAutosave) {
    link();
    tab.edit("a");
    standIn.server.route(CloudStandIn::kSavePath, {.status = 500, .body = "{}"});
    runAutosave();
    standIn.server.route(CloudStandIn::kSavePath, {.body = "4"});

    // The error has to be cleared, since canAutosave stays false while one stands. The edit is
    // still unsaved and needs no further change to be sent.
    tab.controller->setError(std::nullopt);
    tab.controller->scheduleAutosave();
    runAutosave();
    EXPECT_EQ(standIn.requestsTo(CloudStandIn::kSavePath), 2u);
    EXPECT_FALSE(tab.model.isDirty());
}

TEST_F(CloudDocumentControllerTest, SnapshotSizeLimitIsTenMillionBytes) {
    // The snapshot of an unlinked canvas is its session document under the
    // trimmed title; the padding makes its JSON exactly as long as needed.
    auto snapshotSize = [&](std::size_t padding) {
        // The letter a takes one byte in UTF-8 and needs no escape in JSON, so each padding
        // character adds exactly one byte.
        tab.model.setCanvasGlobals({{"pad", std::string(padding, 'a')}});
        auto snapshot = tab.model.sessionDocument();
        return encodeMorvexDocument(snapshot, DocumentLayout::compact)->size();
    };
    struct Case {
        std::size_t over;
        bool saved;
    };
    for (auto c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.over);
        // The first round links the tab to its new file. Replacing the document undoes that, so
        // the second round is again a create.
        tab.model.replace("Large");
        auto base = snapshotSize(0);
        auto creates = standIn.requestsTo(CloudStandIn::kCreatePath);
        // With a base of 500 bytes, for example, the padding is the limit less 500, plus one in
        // the second round. The size is checked before saving, so a wrong calculation shows here
        // and not as a wrong limit.
        ASSERT_EQ(snapshotSize(CloudDocumentController::kMaximumSnapshotBytes - base + c.over),
                  CloudDocumentController::kMaximumSnapshotBytes + c.over);
        EXPECT_EQ(saveNow(), c.saved);
        // A snapshot at the limit is sent, and one that is a byte too long is refused before any
        // request.
        EXPECT_EQ(standIn.requestsTo(CloudStandIn::kCreatePath), creates + (c.saved ? 1 : 0));
        if (!c.saved) {
            EXPECT_EQ(tab.controller->error(), std::string(CloudDocumentController::kTooLargeMessage));
            EXPECT_EQ(tab.controller->panel(), Panel::save);
        }
        // The tab is shared between the rounds, so the error and the panel of a refused save are
        // put away.
        tab.controller->setError(std::nullopt);
        tab.controller->setPanel(std::nullopt);
    }
}

TEST_F(CloudDocumentControllerTest, NewCloudFiles) {
    struct Case {
        const char* name;
        std::function<void(Tab&)> prepare;
        std::optional<Uuid> teamID;
        // A canvas with no link of its own keeps its document id in the new file. A copy of a
        // linked canvas and a workspace canvas get a new one, so that two files do not share an
        // id.
        bool keepsDocumentID;
    };
    const Uuid team = Uuid::random();
    const std::vector<Case> cases = {
        {"personal", [](Tab&) {}, std::nullopt, true},
        {"owned by a team", [](Tab&) {}, team, true},
        {"a copy of a linked canvas",
         [&](Tab& t) {
             linkToCloud(t.model, account.cloud->origin(), standIn.userID);
             t.controller->setSaveCopy(true);
         },
         std::nullopt, false},
        {"a workspace canvas",
         [](Tab& t) {
             t.model.applyWorkspaceDocument(t.model.sessionDocument(),
                                            WorkspaceReference{Uuid::random(), "https://ws.example", 2, "s"},
                                            true);
         },
         std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tab other(queue, *account.cloud);
        c.prepare(other);
        // Taken before the save, because a save that makes a copy gives the tab another id.
        auto documentID = other.model.documentID();
        auto creates = standIn.requestsTo(CloudStandIn::kCreatePath);

        std::optional<bool> saved;
        // The blanks around the name are cut off before it is sent, and the trimmed name goes into
        // both the request and the snapshot.
        other.controller->save("  Launch plan \n", c.teamID, false, [&](bool ok) { saved = ok; });
        ASSERT_TRUE(settle(queue, [&] { return saved.has_value(); }));
        EXPECT_EQ(saved, true);

        auto bodies = standIn.bodiesTo(CloudStandIn::kCreatePath);
        ASSERT_EQ(bodies.size(), creates + 1);
        const auto& body = bodies.back();
        EXPECT_EQ(body["p_title"], "Launch plan");
        EXPECT_EQ(body["p_snapshot"]["title"], "Launch plan");
        // For a personal file the team field is left out altogether, not sent as null.
        EXPECT_EQ(body.contains("p_team_id"), c.teamID.has_value());
        if (c.teamID) {
            EXPECT_EQ(body["p_team_id"], c.teamID->toString());
        }
        auto sentID = *Uuid::parse(body["p_snapshot"]["id"].get<std::string>());
        EXPECT_EQ(sentID == documentID, c.keepsDocumentID);

        // The tab follows the new file.
        EXPECT_EQ(other.model.cloudReference(),
                  (CloudReference{standIn.createdID, 0, account.cloud->origin(), standIn.userID}));
        EXPECT_EQ(other.model.documentID(), sentID);
        EXPECT_FALSE(other.model.workspaceReference());
        EXPECT_EQ(other.model.title(), "Launch plan");
        EXPECT_FALSE(other.model.isDirty());
        EXPECT_FALSE(other.controller->panel());
    }
}

TEST_F(CloudDocumentControllerTest, RepositoryRootStaysOnThisMachine) {
    std::filesystem::create_directories(home.root() / "site");
    WorkspaceConnection connection;
    connection.repositoryName = "site";
    connection.repositoryRoot = home.root().string() + "/site";
    connection.storybookRelativePath = ".";
    connection.storybookURL = "http://127.0.0.1:6006";
    tab.model.connectWorkspace(connection);
    auto documentID = tab.model.documentID();
    // This save has to come before the read back below, which finds the root under the settings
    // location of the created file.
    EXPECT_EQ(saveNow("Site"), true);

    auto body = standIn.bodiesTo(CloudStandIn::kCreatePath).back();
    EXPECT_EQ(body["p_snapshot"]["workspace"]["repositoryRoot"], "");
    // A path relative to the repository means the same on another machine, so it travels unchanged
    // while the root does not.
    EXPECT_EQ(body["p_snapshot"]["workspace"]["storybookRelativePath"], ".");
    // Reading the snapshot back against the new file's settings location
    // restores this machine's root.
    auto snapshot = documentFromJson(body["p_snapshot"]).value();
    auto local =
        DocumentPortability::local(snapshot, CloudDocumentController::settingsURL(standIn.createdID));
    ASSERT_TRUE(local.workspace);
    EXPECT_EQ(local.workspace->repositoryRoot, home.root().string() + "/site");
    // Being connected to a repository is not the same as coming from a workspace document: this
    // canvas keeps its id.
    EXPECT_EQ(documentID, tab.model.documentID());
}

TEST_F(CloudDocumentControllerTest, RefusedSaves) {
    struct Case {
        const char* name;
        bool signedIn;
        bool automatically;
        std::optional<std::string> title;
        std::optional<std::string> error;
        std::optional<Panel> panel;
    };
    // Signed out, a save by hand brings up the panel without an error, while an automatic one
    // leaves the panel closed and sets an error, which also holds back further automatic saves. A
    // blank name is refused with both, although the account is signed in.
    const std::vector<Case> cases = {
        {"signed out, by hand", false, false, std::nullopt, std::nullopt, Panel::save},
        {"signed out, automatically", false, true, std::nullopt,
         std::string(CloudDocumentController::kSignInToResumeMessage), std::nullopt},
        {"blank name", true, false, " \n\t ", std::string(CloudDocumentController::kEmptyTitleMessage),
         Panel::save},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CloudAccount signedOut(queue, standIn, false);
        Tab other(queue, c.signedIn ? *account.cloud : *signedOut.cloud);
        linkToCloud(other.model, standIn.origin(), standIn.userID);
        other.edit("pending");
        auto saves = standIn.requestsTo(CloudStandIn::kSavePath);

        std::optional<bool> saved;
        other.controller->save(c.title, std::nullopt, c.automatically, [&](bool ok) { saved = ok; });
        ASSERT_TRUE(settle(queue, [&] { return saved.has_value(); }));
        EXPECT_EQ(saved, false);
        EXPECT_EQ(other.controller->error(), c.error);
        EXPECT_EQ(other.controller->panel(), c.panel);
        EXPECT_FALSE(other.controller->busy());
        EXPECT_EQ(standIn.requestsTo(CloudStandIn::kSavePath), saves);
        // A refused save still answers its caller, and the edit stays marked as unsaved.
        EXPECT_TRUE(other.model.isDirty());
    }
}

TEST_F(CloudDocumentControllerTest, SecondSaveWhileOneRunsIsRefusedAtOnce) {
    std::optional<bool> first;
    std::optional<bool> second;
    tab.controller->save("One", std::nullopt, false, [&](bool ok) { first = ok; });
    tab.controller->save("Two", std::nullopt, false, [&](bool ok) { second = ok; });
    // The refusal is delivered inside the call, before the loop has run, so no wait is needed. The
    // first save goes on, and its name is the one the tab ends up with.
    EXPECT_EQ(second, false);
    ASSERT_TRUE(settle(queue, [&] { return first.has_value(); }));
    EXPECT_EQ(first, true);
    EXPECT_EQ(standIn.requestsTo(CloudStandIn::kCreatePath), 1u);
    EXPECT_EQ(tab.model.title(), "One");
}

// What happens to the tab when something changes it while the request is
// on its way: the change lands after the request was sent and before its
// answer is read.
TEST_F(CloudDocumentControllerTest, ChangesDuringTheRequest) {
    struct Case {
        const char* name;
        std::function<void(Tab&)> change;
        bool saved;
        // The action waiting for the save, such as closing the tab, runs only if the tab is fully
        // saved. An edit made meanwhile holds it back even though the save itself succeeded.
        bool afterSaveRuns;
    };
    const std::vector<Case> cases = {
        {"nothing", [](Tab&) {}, true, true},
        {"an edit", [](Tab& t) { t.edit("during"); }, true, false},
        {"another document", [](Tab& t) { t.model.replace("Other"); }, false, false},
        // The file was made for the account that was signed in when the save began.
        {"a sign-out", [&](Tab&) { account.cloud->signOut(); }, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tab other(queue, *account.cloud);
        other.edit("before");
        bool closed = false;
        other.controller->setAfterSave([&] { closed = true; });
        auto creates = standIn.requestsTo(CloudStandIn::kCreatePath);

        std::optional<bool> saved;
        bool changed = false;
        std::optional<Uuid> idAfterChange;
        other.controller->save("Plan", std::nullopt, false, [&](bool ok) { saved = ok; });
        ASSERT_TRUE(settle(queue, [&] {
            if (!changed && standIn.requestsTo(CloudStandIn::kCreatePath) > creates) {
                c.change(other);
                idAfterChange = other.model.documentID();
                changed = true;
            }
            return saved.has_value();
        }));
        // Without this the row could pass even if the save had ended before the change was made.
        ASSERT_TRUE(changed);
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(closed, c.afterSaveRuns);
        EXPECT_EQ(static_cast<bool>(other.controller->afterSave()), !c.saved)
            << "a finished save takes the action, run or not; a failed one leaves it";
        if (c.saved) {
            EXPECT_EQ(other.model.cloudReference(),
                      (CloudReference{standIn.createdID, 0, standIn.origin(), standIn.userID}));
            // An edit made during the request was not in the snapshot, so the model stays dirty;
            // in the other saved rows it is clean.
            EXPECT_EQ(other.model.isDirty(), !c.afterSaveRuns);
        } else {
            EXPECT_EQ(other.controller->error(), std::string(CloudDocumentController::kCanvasChangedMessage));
            EXPECT_EQ(other.controller->panel(), Panel::save);
            EXPECT_FALSE(other.model.cloudReference()) << "the new document keeps its state";
            // The late answer belongs to the canvas that was replaced, so neither its link nor its
            // id may reach the new document.
            EXPECT_EQ(other.model.documentID(), idAfterChange);
        }
    }
}

TEST_F(CloudDocumentControllerTest, StoppedTabNeverSavesAutomatically) {
    link();
    tab.edit("a");
    tab.controller->stop();
    // The model's callbacks still call scheduleAutosave after the stop, so this edit checks that
    // the call has no effect. The edit before the stop had a save already waiting.
    tab.edit("b");
    queue.advance(milliseconds(3000));
    EXPECT_FALSE(tab.controller->busy());
    EXPECT_EQ(standIn.requestsTo(CloudStandIn::kSavePath), 0u);
    EXPECT_EQ(saveNow(), true) << "a save by hand still runs";
}

TEST_F(CloudDocumentControllerTest, ControllerGoneBeforeTheAutosaveWakes) {
    link();
    tab.edit("a");
    // The automatic save is already waiting in the queue when the tab lets go of the controller.
    // Its wake must then end quietly, without a request.
    tab.controller.reset();
    queue.advance(milliseconds(2000));
    EXPECT_EQ(standIn.requestsTo(CloudStandIn::kSavePath), 0u);
}

} // namespace
} // namespace morvex::test
