/*
 * Exercises undo and redo of canvas changes through the store. A change run through editCanvas
 * becomes a step when the encoded document differs before and after it, and undo or redo puts the
 * matching snapshot back. Geometry edits reported by the view, inspector scrubs and page editor
 * transactions reach the same history by other roads. Most checks compare whole encoded snapshots,
 * step counts and step names, while the view and the workspace undo record what they were asked to
 * do. Tests that loop over cases undo, replace or resume what one case changed, or count steps
 * relative to its start.
 */
#include "platform/AppPaths.h"
#include "tests/store/StoreFixture.h"

#include <functional>
#include <string>
#include <vector>

using namespace morvex;
using namespace morvex::test;

namespace {

using State = DocumentFileSync::State;

class AppStoreUndoTest : public StoreTest {
  protected:
    // Page 1 holds A and B with a comment on A; page 2, selected, holds C and D.
    void makeTwoPages() {
        model.restorePages({CanvasPage::initial(), CanvasPage{kSecondPage, "Two"}});
        // The order matters: add takes no page and works on the selected one, so A and B go in
        // before selectPage and C and D after it.
        a = *model.add(storyItem("A", 0, 0), false);
        model.add(storyItem("B", 200, 0), false);
        model.addComment(a, {10, 10}, "On A");
        model.setCanvasGlobals({{"theme", "light"}});
        model.selectPage(kSecondPage);
        c = *model.add(htmlItem("C", 50, 50), false);
        d = *model.add(storyItem("D", 300, 0), false);
    }

    // States are compared as encoded snapshots, so a test need not list the fields that an undo
    // has to bring back.
    std::string now() { return encoded(model.snapshot()); }

    // Set by makeTwoPages, so they mean nothing in a test that doesn't call it. B's id isn't kept
    // because no change addresses that item.
    Uuid a, c, d;
};

} // namespace

TEST_F(AppStoreUndoTest, UndoRestoresTheSnapshotBeforeTheEditAndRedoTheOneAfter) {
    makeTwoPages();
    // The ids come in as arguments because the lambdas in the table capture nothing and so can't
    // reach the fixture's members.
    struct Case {
        std::string name;
        std::function<void(CanvasModel&, const Uuid& c, const Uuid& d)> change;
    };
    const std::vector<Case> cases = {
        {"Add item",
         [](CanvasModel& m, const Uuid&, const Uuid&) { m.add(storyItem("New", 500, 500), false); }},
        {"Move item",
         [](CanvasModel& m, const Uuid& c, const Uuid&) { m.updateFrame(c, {.x = 41, .y = -3}); }},
        {"Resize item", [](CanvasModel& m, const Uuid& c, const Uuid&) { m.updateFrame(c, {.width = 320}); }},
        {"Rename item", [](CanvasModel& m, const Uuid& c, const Uuid&) { m.updateTitle(c, "Renamed"); }},
        {"Restack", [](CanvasModel& m, const Uuid&,
                       const Uuid& d) { m.reorderItems({d}, CanvasModel::StackMove::toBack); }},
        {"Remove item", [](CanvasModel& m, const Uuid& c, const Uuid&) { m.remove({c}); }},
        {"Add page", [](CanvasModel& m, const Uuid&, const Uuid&) { m.addPage(); }},
        {"Rename page",
         [](CanvasModel& m, const Uuid&, const Uuid&) { m.renamePage(kSecondPage, "Second"); }},
        {"Delete page", [](CanvasModel& m, const Uuid&, const Uuid&) { m.deletePage(CanvasPage::firstID); }},
        {"Comment",
         [](CanvasModel& m, const Uuid& c, const Uuid&) {
             m.addComment(c, {5, 5}, "Hello");
         }},
        {"Globals",
         [](CanvasModel& m, const Uuid&, const Uuid&) {
             // makeTwoPages set theme to light, so dark is a real change. Setting light again
             // would leave the snapshot equal and fail the ASSERT_NE below.
             m.setCanvasGlobals({{"theme", "dark"}});
         }},
        {"Design edits",
         [](CanvasModel& m, const Uuid&, const Uuid& d) { m.updateDesignEdits(d, R"({"version":1})"); }},
        {"Several at once",
         [](CanvasModel& m, const Uuid& c, const Uuid& d) {
             // A frame, an item, the globals and the page list all change within one editCanvas
             // call, so a single undo has to reverse the four together.
             m.updateFrame(c, {.x = 7});
             m.remove({d});
             m.setCanvasGlobals({});
             m.addPage();
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Selecting page 2 again keeps a case from depending on the page that the previous one
        // left selected. It comes before the snapshot so that the selection isn't part of the
        // edit.
        model.selectPage(kSecondPage);
        auto before = now();
        store->editCanvas(test.name, [&] { test.change(model, c, d); });
        auto after = now();
        ASSERT_NE(after, before) << "the case must change the document";
        EXPECT_EQ(store->history().undoActionName(), test.name);

        store->undo();
        EXPECT_EQ(now(), before);
        EXPECT_EQ(store->history().redoActionName(), test.name);
        store->redo();
        EXPECT_EQ(now(), after);
        EXPECT_EQ(store->history().undoActionName(), test.name);
        // This last undo hands the next case the same two pages, with C and D still present under
        // the ids that were stored at the start.
        store->undo();
        EXPECT_EQ(now(), before);
    }
}

TEST_F(AppStoreUndoTest, EachStepOfAChainRestoresItsOwnSnapshot) {
    auto id = addSelected(storyItem("A"));
    // states[i] is the document after step i, and states[0] the one before any edit. Undoing step
    // i must therefore land on states[i - 1]: undoing Step 5 takes x from 50 back to 40, and
    // undoing Step 1 brings back the frame the item was added with.
    std::vector<std::string> states{now()};
    for (int i = 1; i <= 5; ++i) {
        store->editCanvas("Step " + std::to_string(i), [&] { model.updateFrame(id, {.x = i * 10.0}); });
        states.push_back(now());
    }
    for (int i = 5; i >= 1; --i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(store->history().undoActionName(), "Step " + std::to_string(i));
        store->undo();
        EXPECT_EQ(now(), states[i - 1]);
    }
    // False after exactly five undos also shows that addSelected, which works outside editCanvas,
    // registered no step.
    EXPECT_FALSE(store->canUndo());
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        store->redo();
        EXPECT_EQ(now(), states[i]);
    }
    EXPECT_FALSE(store->canRedo());
}

TEST_F(AppStoreUndoTest, AnEditIsCommittedLikeAnyChangeOfTheDocument) {
    auto id = addSelected(storyItem("A"));
    // Saving clears the dirty flag, so a dirty document further down can only come from the edit.
    ASSERT_TRUE(model.save(AppPaths::home() / "Board.morvex").has_value());
    ASSERT_FALSE(model.isDirty());
    int changes = viewChanges;
    auto revision = store->revision();

    // A frame set inside the edit road is committed, unlike one set by a drag.
    store->editCanvas("Move", [&] { model.updateFrame(id, {.x = 90}); });

    EXPECT_TRUE(model.isDirty());
    EXPECT_TRUE(model.isAutosavePending());
    EXPECT_GT(viewChanges, changes);
    EXPECT_GT(store->revision(), revision);
    EXPECT_EQ(store->history().undoCount(), 1u);
}

TEST_F(AppStoreUndoTest, AChangeThatLeavesTheSnapshotEqualCommitsOnceAndRegistersNothing) {
    model.setCanvasGlobals({{"theme", "light"}});
    int changes = viewChanges;
    auto historyRevision = store->historyRevision();
    store->editCanvas("Same globals", [&] { model.setCanvasGlobals({{"theme", "light"}}); });
    // Setting the same globals still counts as a commit, so the view is told once. No step
    // follows, because the snapshots before and after are equal; registering one would give the
    // user an undo with no effect.
    EXPECT_EQ(viewChanges, changes + 1);
    EXPECT_FALSE(store->canUndo());
    EXPECT_EQ(store->historyRevision(), historyRevision);
}

TEST_F(AppStoreUndoTest, AnEditThatChangesNothingRegistersNothing) {
    int changes = viewChanges;
    // Unlike the equal globals above, this edit never touches the model, so there is nothing to
    // commit and not even a notice goes out.
    store->editCanvas("Nothing", [] {});
    EXPECT_EQ(viewChanges, changes);
    EXPECT_FALSE(store->canUndo());
}

TEST_F(AppStoreUndoTest, EditsInOneEventAreStepsOfTheirOwn) {
    auto id = addSelected(storyItem("A"));
    for (int i = 1; i <= 3; ++i)
        store->editCanvas("Nudge objects", [&] { model.updateFrame(id, {.x = i * 1.0}); });
    EXPECT_EQ(store->history().undoCount(), 3u);
    // The three edits share a name and follow each other directly, yet they aren't merged: x went
    // 1, 2, 3, so one undo leaves 2 and not the frame from before the loop.
    store->undo();
    EXPECT_EQ(model.items().front().x, 2.0);
}

TEST_F(AppStoreUndoTest, AnEditInsideAnotherBelongsToTheOuterStep) {
    auto id = addSelected(storyItem("A"));
    auto before = now();
    int changes = viewChanges;
    store->editCanvas("Outer", [&] {
        model.updateFrame(id, {.x = 10});
        // The nested call applies its change at once but leaves the step and the notice to the
        // outer call. With a step of its own, a single undo could not bring back the state from
        // before both changes.
        store->editCanvas("Inner", [&] { model.setCanvasGlobals({{"k", "v"}}); });
        EXPECT_EQ(viewChanges, changes) << "the inner edit leaves the notice to the outer one";
        model.updateFrame(id, {.y = 20});
    });
    EXPECT_EQ(store->history().undoCount(), 1u);
    EXPECT_EQ(store->history().undoActionName(), "Outer");
    store->undo();
    EXPECT_EQ(now(), before);
}

TEST_F(AppStoreUndoTest, TheTwoHundredAndFirstStepDropsTheOldest) {
    std::vector<std::string> states{now()};
    for (int i = 1; i <= 201; ++i) {
        store->editCanvas("Step " + std::to_string(i), [&] {
            model.setCanvasGlobals({{"n", std::to_string(i)}});
        });
        states.push_back(now());
    }
    EXPECT_EQ(store->history().undoCount(), AppStore::kUndoLevels);
    // 201 edits meet a limit of 200, so Step 1 is dropped and Step 2 becomes the oldest one left.
    // Undoing everything therefore stops at states[1], where n is 1, and states[0] is out of
    // reach.
    while (store->canUndo())
        store->undo();
    EXPECT_EQ(now(), states[1]) << "the step back to the first state was dropped";
    EXPECT_EQ(store->history().redoActionName(), "Step 2");
}

TEST_F(AppStoreUndoTest, NothingRunsWhileTheFileSyncIsPaused) {
    // An HTML item has a page editor, so the empty command list below is due to the pause and not
    // to the kind of item.
    auto id = addSelected(htmlItem("A"));
    // Puts one step in the history first, so that canUndo being false during a pause means the
    // step is withheld, not absent.
    store->editCanvas("Move", [&] { model.updateFrame(id, {.x = 5}); });
    for (auto state : {State::localChanges, State::conflict, State::unreadable, State::missing}) {
        SCOPED_TRACE(static_cast<int>(state));
        model.fileSync().pause(state);
        auto before = now();
        view.commands.clear();
        bool ran = false;
        store->editCanvas("Refused", [&] {
            ran = true;
            model.updateFrame(id, {.x = 99});
        });
        // A pause refuses more than the change itself: the callback isn't run at all, undo leaves
        // the document alone and no command reaches the page editor. The history is kept
        // meanwhile, which is why its next undo is still named Move.
        EXPECT_FALSE(ran);
        EXPECT_FALSE(store->canUndo());
        EXPECT_FALSE(store->canRedo());
        store->undo();
        store->redo();
        store->sendDesignEditorCommand("group");
        EXPECT_EQ(now(), before);
        EXPECT_EQ(store->history().undoActionName(), "Move");
        EXPECT_TRUE(view.commands.empty());

        // Ending the pause makes the kept step available again, and it lets the next state start
        // from a sync that isn't paused.
        model.fileSync().stop();
        EXPECT_TRUE(store->canUndo());
    }
}

TEST_F(AppStoreUndoTest, AnUpdatedFileStillTakesEdits) {
    // `updated` is a notice, not a pause.
    EXPECT_TRUE(model.fileSync().acceptsEdits());
    store->editCanvas("Globals", [&] { model.setCanvasGlobals({{"a", "b"}}); });
    EXPECT_TRUE(store->canUndo());
}

TEST_F(AppStoreUndoTest, AViewEditMadeBeforehandBecomesOneCommittedStep) {
    auto id = addSelected(storyItem("A"));
    // The view moves the layer first and reports afterwards, so the earlier state has to be
    // captured before the change and handed over with the report. The store can't work it out
    // later, because the model already holds the new frame.
    auto before = model.snapshot();
    int changes = viewChanges;
    model.setNodeWorldFrame(id, CanvasRect{30, 40, 100, 100});
    EXPECT_EQ(viewChanges, changes) << "a geometry edit alone does not commit";
    view.hooks.onDocumentEdit(before, "Move canvas layer");
    EXPECT_EQ(viewChanges, changes + 1);
    EXPECT_EQ(store->history().undoActionName(), "Move canvas layer");
    store->undo();
    EXPECT_EQ(now(), encoded(before));

    // A report whose snapshot equals the model registers nothing.
    auto steps = store->history().undoCount();
    view.hooks.onDocumentEdit(model.snapshot(), "Nudge objects");
    EXPECT_EQ(store->history().undoCount(), steps);
}

TEST_F(AppStoreUndoTest, AScrubBecomesOneStepNamedAdjustValue) {
    auto id = *model.add(storyItem("A"), false);
    auto before = now();
    store->beginInspectorScrub();
    // Each edit reaches the model at once, so the width follows from 101 to 104, but no step is
    // registered while the scrub lasts. Ending it registers one step reaching back to the state at
    // its beginning, so a single undo passes over all four widths. The step takes the scrub's
    // name, and Width is dropped.
    for (int i = 1; i <= 4; ++i)
        store->editCanvas("Width", [&] { model.updateFrame(id, {.width = 100.0 + i}); });
    EXPECT_FALSE(store->canUndo());
    EXPECT_EQ(model.items().front().width, 104.0);

    store->endInspectorScrub();
    EXPECT_EQ(store->history().undoCount(), 1u);
    EXPECT_EQ(store->history().undoActionName(), "Adjust value");
    store->undo();
    EXPECT_EQ(now(), before);

    // Ending again, or without a scrub, does nothing.
    store->endInspectorScrub();
    EXPECT_EQ(store->history().undoCount(), 0u);
}

TEST_F(AppStoreUndoTest, AScrubOfTheSelectedItemRegistersAStepOnlyWhenAFrameChanged) {
    struct Case {
        std::string name;
        CanvasNode item;
        bool moveFrame;
        bool expectStep;
        std::vector<std::string> expectCommands;
    };
    // For an item with a page editor, beginScrub and endScrub go to that editor, and the canvas
    // adds a step just when a frame changed. The title change in the first row alters the document
    // and still adds none. The same title change on the web page does add a step, and no commands
    // are sent.
    const std::vector<Case> cases = {
        {"html, content only", htmlItem("H"), false, false, {"beginScrub", "endScrub"}},
        {"html, frame moved", htmlItem("H"), true, true, {"beginScrub", "endScrub"}},
        {"story, frame resized", storyItem("S"), true, true, {"beginScrub", "endScrub"}},
        // A web page has no page editor, so its scrubs are always the canvas's.
        {"web page, content only", webItem("W"), false, true, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        model.clear();
        auto id = addSelected(test.item);
        // Counting from here makes the check one of difference, so it holds whatever steps earlier
        // cases left behind.
        auto steps = store->history().undoCount();
        view.commands.clear();

        store->inspectorScrubSession().begin();
        store->inspectorScrubSession().begin(); // a second begin keeps the first snapshot
        store->editCanvas("Scrub", [&] {
            if (test.moveFrame)
                model.updateFrame(id, {.width = 222});
            else
                model.updateTitle(id, "Scrubbed " + test.name);
        });
        store->inspectorScrubSession().end();

        EXPECT_EQ(store->history().undoCount(), steps + (test.expectStep ? 1 : 0));
        EXPECT_EQ(view.commandActions(), test.expectCommands);
        for (const auto& command : view.commands)
            EXPECT_EQ(command.itemID, id);
    }
}

TEST_F(AppStoreUndoTest, AScrubComparesTheFramesOfTheCurrentPageOnly) {
    // A on page 1 has exactly the frame C is moved to on page 2: lined up
    // against every page's items, C's move would look like no move at all,
    // and a scrub that moves nothing would look like a move.
    struct Case {
        std::string name;
        bool moveFrame;
        bool expectStep;
    };
    const std::vector<Case> cases = {
        {"frame moved", true, true},
        {"content only", false, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Replacing the document empties the history, so canUndo at the end of a case answers for
        // that case's scrub alone.
        model.replace("Two pages");
        model.restorePages({CanvasPage::initial(), CanvasPage{kSecondPage, "Two"}});
        model.add(storyItem("A", 0, 0, 100, 100), false);
        model.selectPage(kSecondPage);
        auto c = addSelected(htmlItem("C", 50, 50, 100, 100));
        auto before = now();

        store->beginInspectorScrub();
        store->editCanvas("Scrub", [&] {
            if (test.moveFrame)
                model.updateFrame(c, {.x = 0, .y = 0});
            else
                model.updateTitle(c, "Scrubbed");
        });
        store->endInspectorScrub();

        ASSERT_EQ(store->canUndo(), test.expectStep);
        if (!test.expectStep) continue;
        store->undo();
        EXPECT_EQ(now(), before);
    }
}

TEST_F(AppStoreUndoTest, UndoAndRedoGoWhereTheDocumentKeepsItsHistory) {
    enum class Target { pageEditor, workspace, history };
    struct Case {
        std::string name;
        bool editingText;
        bool workspaceDocument;
        Target target;
    };
    // The rows give the order of precedence: text editing comes before the workspace, and the
    // workspace before the store's own history. The second row sets both flags and still goes to
    // the page editor.
    const std::vector<Case> cases = {
        {"page editor editing text", true, false, Target::pageEditor},
        {"page editor editing text in a workspace", true, true, Target::pageEditor},
        {"workspace document", false, true, Target::workspace},
        {"plain document", false, false, Target::history},
    };
    for (bool redo : {false, true}) {
        for (const auto& test : cases) {
            SCOPED_TRACE(test.name + (redo ? " (redo)" : " (undo)"));
            model.replace("Fresh");
            workspaceUndo.requests.clear();
            view.commands.clear();
            auto id = addSelected(htmlItem("H"));
            store->editCanvas("Move", [&] { model.updateFrame(id, {.x = 70}); });
            // For redo, the Move step has to be undone while the document is still a plain one.
            // Once the workspace document is applied, the undo would go to the workspace instead.
            if (redo) store->undo();
            if (test.workspaceDocument)
                model.applyWorkspaceDocument(model.sessionDocument(),
                                             WorkspaceReference{Uuid::random(), "o", 1, ""}, false);
            DesignEditorSnapshot snapshot;
            snapshot.editingText = test.editingText;
            // The store learns from this report that text is being edited, so it has to arrive for
            // the selected item before undo or redo is called.
            view.hooks.onDesignEditorSnapshot(id, snapshot);
            // Taken after all the setup, so that only the undo or redo under test can make the
            // counts differ.
            auto undoSteps = store->history().undoCount();
            auto redoSteps = store->history().redoCount();

            if (redo)
                store->redo();
            else
                store->undo();

            bool historyMoved =
                store->history().undoCount() != undoSteps || store->history().redoCount() != redoSteps;
            EXPECT_EQ(historyMoved, test.target == Target::history);
            EXPECT_EQ(view.commandActions(), test.target == Target::pageEditor
                                                 ? std::vector<std::string>{redo ? "redo" : "undo"}
                                                 : std::vector<std::string>{});
            // The recorded flag is true for redo, so a single undo sent to the workspace shows up
            // as one false entry.
            EXPECT_EQ(workspaceUndo.requests,
                      test.target == Target::workspace ? std::vector<bool>{redo} : std::vector<bool>{});
        }
    }
}

TEST_F(AppStoreUndoTest, APageEditorsHistoryRequestUndoesOnlyForUndo) {
    struct Case {
        std::string action;
        bool undoes;
    };
    for (const auto& test : std::vector<Case>{{"undo", true}, {"redo", false}, {"anything", false}}) {
        SCOPED_TRACE(test.action);
        store->editCanvas("First", [&] { model.setCanvasGlobals({{"a", test.action}}); });
        store->editCanvas("Second", [&] { model.setCanvasGlobals({{"b", test.action}}); });
        // Leaves First to undo and Second to redo, so a move in either direction shows in the
        // count. Undo lowers it by one; any other action, even an unknown one, is taken as redo
        // and raises it by one.
        store->undo();
        auto undoSteps = store->history().undoCount();
        view.hooks.onDesignHistoryRequest(test.action);
        EXPECT_EQ(store->history().undoCount(), test.undoes ? undoSteps - 1 : undoSteps + 1);
    }
}

TEST_F(AppStoreUndoTest, APageEditorsTransactionUndoesAndRedoesThroughItsPage) {
    auto id = addSelected(storyItem("S"));
    // The page has made its edit by the time it reports the transaction, so the model is given the
    // after state first. Recording then has only a step to add.
    model.updateDesignEdits(id, "after");
    DesignHistoryTransaction transaction{DesignHistoryState{.edits = "before"},
                                         DesignHistoryState{.edits = "after"}, "Change fill"};
    view.hooks.onDesignHistoryTransaction(id, transaction);
    EXPECT_EQ(store->history().undoActionName(), "Change fill");
    EXPECT_EQ(model.items().front().designEdits, "after") << "recording changes nothing";

    // Cleared so that the selection checked below is one made by the undo and not left over from
    // addSelected.
    view.selects.clear();
    store->undo();
    // Undoing a page editor's step has two sides: the page is asked to restore the before state,
    // and the design edits stored in the model are set to match. Doing only one would leave the
    // page and the document disagreeing.
    ASSERT_EQ(view.designRestores.size(), 1u);
    EXPECT_EQ(view.designRestores.back().itemID, id);
    EXPECT_EQ(view.designRestores.back().state, transaction.before);
    EXPECT_EQ(model.items().front().designEdits, "before");
    ASSERT_FALSE(view.selects.empty());
    EXPECT_EQ(view.selects.back(), std::make_pair(std::optional<Uuid>(id), true));
    EXPECT_EQ(store->history().redoActionName(), "Change fill");

    store->redo();
    EXPECT_EQ(view.designRestores.back().state, transaction.after);
    EXPECT_EQ(model.items().front().designEdits, "after");
    EXPECT_TRUE(store->canUndo());
}

TEST_F(AppStoreUndoTest, AnHTMLFramesTransactionPutsItsDocumentBack) {
    auto id = addSelected(htmlItem("H"));
    DesignHistoryTransaction transaction{DesignHistoryState{.documentHTML = "<p>old</p>"},
                                         DesignHistoryState{.documentHTML = "<main></main>"}, "Edit text"};
    store->recordDesignHistory(id, transaction);
    store->undo();
    // The local copy owns the content that html points into, so the pointer stays valid whatever
    // the model does with its own items.
    auto items = model.items();
    const auto* html = std::get_if<HTMLArtboardContent>(&items.front().content);
    ASSERT_NE(html, nullptr);
    EXPECT_EQ(html->html, "<p>old</p>");
    // Only the HTML text is swapped. The other content of the artboard, such as its stylesheet
    // path, has to come through the undo unchanged.
    EXPECT_EQ(html->stylesheetPath, "src/styles.css");
    store->redo();
    EXPECT_EQ(std::get<HTMLArtboardContent>(model.items().front().content).html, "<main></main>");
}

TEST_F(AppStoreUndoTest, TransactionsThatCannotBeUndoneRegisterNothing) {
    model.restorePages({CanvasPage::initial(), CanvasPage{kSecondPage, "Two"}});
    auto elsewhere = *model.add(storyItem("On page 1"), false);
    model.selectPage(kSecondPage);
    auto here = addSelected(storyItem("Here"));
    struct Case {
        std::string name;
        Uuid itemID;
        DesignHistoryTransaction transaction;
    };
    // Each row breaks one condition for a step: that before and after differ, that the item is on
    // the selected page, and that it exists at all.
    const std::vector<Case> cases = {
        {"before equals after", here, {{.edits = "same"}, {.edits = "same"}, "Nothing"}},
        {"item on another page", elsewhere, {{.edits = "a"}, {.edits = "b"}, "Elsewhere"}},
        {"unknown item", Uuid::random(), {{.edits = "a"}, {.edits = "b"}, "Unknown"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        store->recordDesignHistory(test.itemID, test.transaction);
        EXPECT_FALSE(store->canUndo());
    }
}

TEST_F(AppStoreUndoTest, ADesignStepWhoseItemIsGoneIsConsumed) {
    auto id = addSelected(storyItem("S"));
    store->recordDesignHistory(id, {{.edits = "a"}, {.edits = "b"}, "Edit"});
    // The item is removed on the model directly, so no step covers the removal and the undo meets
    // the design step with its item gone.
    model.remove({id});
    store->undo();
    EXPECT_TRUE(view.designRestores.empty());
    // The dead step leaves the undo side without moving to the redo side. If it stayed, the next
    // undo would meet it again instead of reaching an earlier step.
    EXPECT_FALSE(store->canUndo());
    EXPECT_FALSE(store->canRedo());
}

TEST_F(AppStoreUndoTest, AnotherDocumentEmptiesTheHistoryBeforeThePanelsHearOfIt) {
    store->editCanvas("Globals", [&] { model.setCanvasGlobals({{"a", "b"}}); });
    ASSERT_TRUE(store->canUndo());
    auto revision = store->historyRevision();
    // Starts false, so a true value below has to come from this replacement. The order matters
    // because a panel told too early would still read the steps of the previous document.
    historyEmptyWhenViewTold = false;

    model.replace("Another");

    EXPECT_FALSE(store->canUndo());
    EXPECT_TRUE(historyEmptyWhenViewTold);
    EXPECT_GT(store->historyRevision(), revision);
    ASSERT_FALSE(attachments.documentIDs.empty());
    EXPECT_EQ(attachments.documentIDs.back(), model.documentID());
}

TEST_F(AppStoreUndoTest, AReloadFromDiskEmptiesTheHistoryOfTheSameDocument) {
    auto id = addSelected(storyItem("A"));
    store->editCanvas("Move", [&] { model.updateFrame(id, {.x = 12}); });
    // Undoing the only edit leaves a step on the redo side, so the reload has to empty that side
    // too.
    store->undo();
    ASSERT_TRUE(store->canRedo());
    auto documentID = model.documentID();

    model.applyExternalDocument(model.sessionDocument(), true);

    // The id is the same before and after, so a changed document id can't be what empties the
    // history; the reload has to do it by itself.
    EXPECT_EQ(model.documentID(), documentID);
    EXPECT_FALSE(store->canUndo());
    EXPECT_FALSE(store->canRedo());
    ASSERT_FALSE(attachments.documentIDs.empty());
    EXPECT_EQ(attachments.documentIDs.back(), documentID);
}

TEST_F(AppStoreUndoTest, APageEditorsButtonsFollowTheStoresHistory) {
    auto id = addSelected(htmlItem("H"));
    DesignEditorSnapshot reported;
    // The page claims that both are possible while the store's history is empty. The stored
    // snapshot shows false for both, because the store puts its own answers in place of the
    // page's.
    reported.canUndo = true;
    reported.canRedo = true;
    view.hooks.onDesignEditorSnapshot(id, reported);
    ASSERT_TRUE(store->designEditorSession().snapshot());
    EXPECT_FALSE(store->designEditorSession().snapshot()->canUndo);
    EXPECT_FALSE(store->designEditorSession().snapshot()->canRedo);

    store->editCanvas("Move", [&] { model.updateFrame(id, {.x = 1}); });
    // The page sends no new report here, so the store has to refresh the stored snapshot itself
    // when its history changes; otherwise the editor's buttons would keep their old state.
    EXPECT_TRUE(store->designEditorSession().snapshot()->canUndo);
    store->undo();
    EXPECT_FALSE(store->designEditorSession().snapshot()->canUndo);
    EXPECT_TRUE(store->designEditorSession().snapshot()->canRedo);
}

TEST_F(AppStoreUndoTest, EditorCommandsGoOnlyToASelectedItemThatHasAnEditor) {
    store->sendDesignEditorCommand("group");
    EXPECT_TRUE(view.commands.empty()) << "nothing selected";

    auto web = addSelected(webItem("W"));
    store->sendDesignEditorCommand("group");
    EXPECT_TRUE(view.commands.empty()) << "a web page has no page editor";

    // Selecting the HTML item moves the target away from the web page, and the command arrives
    // with that item's id and its values intact.
    auto html = addSelected(htmlItem("H"));
    store->sendDesignEditorCommand("insert", {{"kind", "text"}});
    ASSERT_EQ(view.commands.size(), 1u);
    EXPECT_EQ(view.commands.front().itemID, html);
    EXPECT_EQ(view.commands.front().values, (StringMap{{"kind", "text"}}));
    (void)web;
}
