/*
 * Tests the undo history with small closures and a counter. A registration made outside an undo or
 * redo becomes an undo step; one made while a step is being undone goes to the redo side, and
 * redoing turns it back. Counter.set relies on this by registering its own reversal on every call.
 * The level limit, clearing, nested calls and menu titles are covered as well.
 */
#include "store/UndoManager.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace morvex;

namespace {

// A value whose every change registers the change back, the way the store's
// restore actions do.
struct Counter {
    UndoManager& history;
    int value = 0;

    void set(int next, const std::string& name) {
        // The old value is taken before the overwrite, and the closure calls set again. From 1,
        // set(2) registers a return to 1; undoing runs set(1), which registers a return to 2, and
        // that is the redo step.
        int previous = value;
        value = next;
        history.registerUndo(name, [this, previous, name] { set(previous, name); });
    }
};

} // namespace

TEST(UndoManagerTest, UndoRegistersTheRedoStepAndRedoTheUndoStep) {
    UndoManager history;
    Counter counter{history};
    counter.set(1, "One");
    counter.set(2, "Two");

    history.undo();
    EXPECT_EQ(counter.value, 1);
    EXPECT_EQ(history.undoActionName(), "One");
    EXPECT_EQ(history.redoActionName(), "Two");

    history.undo();
    EXPECT_EQ(counter.value, 0);
    EXPECT_FALSE(history.canUndo());

    history.redo();
    history.redo();
    EXPECT_EQ(counter.value, 2);
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(history.undoActionName(), "Two");
}

TEST(UndoManagerTest, EveryRegistrationOutsideUndoIsAStepOfItsOwn) {
    UndoManager history;
    Counter counter{history};
    // Equal names do not merge the steps: from 3, one undo gives 2 and not 0.
    for (int i = 1; i <= 3; ++i)
        counter.set(i, "Step");
    EXPECT_EQ(history.undoCount(), 3u);
    history.undo();
    EXPECT_EQ(counter.value, 2);
}

TEST(UndoManagerTest, ANewStepForgetsWhatCouldBeRedone) {
    UndoManager history;
    Counter counter{history};
    counter.set(1, "One");
    history.undo();
    ASSERT_TRUE(history.canRedo());
    // Redo would have set 1 again; after a fresh change to 5 that step no longer fits, so it is
    // dropped.
    counter.set(5, "Five");
    EXPECT_FALSE(history.canRedo());
}

TEST(UndoManagerTest, BeyondTheLevelsTheOldestStepIsDropped) {
    UndoManager history(3);
    Counter counter{history};
    // Four sets register returns to 0, 1, 2 and 3. With room for three the return to 0 goes, so
    // undoing everything stops at 1.
    for (int i = 1; i <= 4; ++i)
        counter.set(i, "Set " + std::to_string(i));
    EXPECT_EQ(history.undoCount(), 3u);
    while (history.canUndo())
        history.undo();
    EXPECT_EQ(counter.value, 1) << "the step back to 0 was the oldest";
    EXPECT_EQ(history.redoCount(), 3u);
}

TEST(UndoManagerTest, LoweringTheLevelsDropsTheOldestSteps) {
    UndoManager history;
    Counter counter{history};
    for (int i = 1; i <= 5; ++i)
        counter.set(i, "Set");
    // Of the returns to 0, 1, 2, 3 and 4 the newest two remain, so two undos go from 5 to 4 to 3.
    history.setLevelsOfUndo(2);
    EXPECT_EQ(history.undoCount(), 2u);
    history.undo();
    history.undo();
    EXPECT_EQ(counter.value, 3);
}

TEST(UndoManagerTest, AStepThatRegistersNothingIsConsumed) {
    UndoManager history;
    int runs = 0;
    // The action registers no reversal, so there is nothing to redo once it has run.
    history.registerUndo("Gone", [&] { ++runs; });
    history.undo();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
}

TEST(UndoManagerTest, RegistrationsWhileUndoingMakeOneRedoStepThatRunsLatestFirst) {
    UndoManager history;
    std::vector<int> order;
    // Both inner registrations belong to the one undo of Outer, so they form a single redo step
    // named after the last of them. Reversals run in the opposite order of registering, hence 2
    // before 1.
    history.registerUndo("Outer", [&] {
        history.registerUndo("First", [&] { order.push_back(1); });
        history.registerUndo("Second", [&] { order.push_back(2); });
    });
    history.undo();
    EXPECT_EQ(history.redoCount(), 1u);
    EXPECT_EQ(history.redoActionName(), "Second");
    history.redo();
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST(UndoManagerTest, EmptyingTheHistoryWhileUndoingKeepsNothing) {
    UndoManager history;
    history.registerUndo("Reset", [&] {
        // Clearing in the middle of an undo also covers what the same action registers afterwards,
        // so "Would redo" leaves no redo step.
        history.removeAllActions();
        history.registerUndo("Would redo", [] {});
    });
    history.registerUndo("Other", [] {});
    history.undo(); // "Other": consumed
    history.undo();
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
}

TEST(UndoManagerTest, UndoInsideAnActionIsIgnored) {
    UndoManager history;
    int runs = 0;
    history.registerUndo("A", [&] { ++runs; });
    history.registerUndo("B", [&] {
        ++runs;
        // B is still running here, so this call does nothing; otherwise A would run too and runs
        // would be 2.
        history.undo();
    });
    history.undo();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(history.canUndo());
}

TEST(UndoManagerTest, MenuTitlesNameTheStep) {
    UndoManager history;
    EXPECT_EQ(history.undoMenuItemTitle(), "Undo");
    EXPECT_EQ(history.redoMenuItemTitle(), "Redo");
    Counter counter{history};
    counter.set(1, "Move canvas layer");
    EXPECT_EQ(history.undoMenuItemTitle(), "Undo Move canvas layer");
    history.undo();
    EXPECT_EQ(history.redoMenuItemTitle(), "Redo Move canvas layer");
    // An empty name yields the bare word, with no trailing space.
    history.registerUndo("", [] {});
    EXPECT_EQ(history.undoMenuItemTitle(), "Undo");
}
