#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// A history of named steps that undo and redo one another. Linux has no
// system undo manager, so this is the small one a tab needs.
//
// A step is registered by the code that made a change, with the action that
// reverses it. An action run by undo() registers the step that reverses it
// again, which becomes the redo step, and likewise from redo(). Nothing is
// grouped by event: every registration outside undo and redo is a step of its
// own. Main thread only.
class UndoManager {
  public:
    using Action = std::function<void()>;

    // 0 keeps every step.
    explicit UndoManager(std::size_t levelsOfUndo = 0);
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    // Beyond this many steps the oldest is dropped; 0 keeps every step.
    void setLevelsOfUndo(std::size_t levels);
    std::size_t levelsOfUndo() const { return m_levelsOfUndo; }

    // Outside undo and redo: a new undo step named `name`, and whatever could
    // be redone is gone. While undoing it joins the redo step being made, and
    // while redoing the undo step being made, and names that step.
    void registerUndo(std::string name, Action action);

    bool canUndo() const { return !m_undoSteps.empty(); }
    bool canRedo() const { return !m_redoSteps.empty(); }
    // Runs the newest undo step. A step whose actions register nothing is
    // consumed without leaving a redo step. Does nothing while undoing or redoing.
    void undo();
    void redo();
    bool isUndoing() const { return m_mode == Mode::undoing; }
    bool isRedoing() const { return m_mode == Mode::redoing; }

    // The names of the steps undo() and redo() would run; "" when there is none.
    std::string undoActionName() const;
    std::string redoActionName() const;
    // "Undo <name>", or "Undo" for a step without a name or no step at all.
    std::string undoMenuItemTitle() const;
    std::string redoMenuItemTitle() const;

    // Forgets every step, including one being made by a running undo or redo.
    void removeAllActions();

    std::size_t undoCount() const { return m_undoSteps.size(); }
    std::size_t redoCount() const { return m_redoSteps.size(); }

  private:
    enum class Mode { idle, undoing, redoing };
    struct Step {
        std::string name;
        std::vector<Action> actions;
    };

    void run(std::deque<Step>& from, std::deque<Step>& to, Mode mode);
    void push(std::deque<Step>& steps, Step step);

    std::size_t m_levelsOfUndo;
    std::deque<Step> m_undoSteps;
    std::deque<Step> m_redoSteps;
    Mode m_mode = Mode::idle;
    // The step that the running undo or redo is making.
    std::optional<Step> m_openStep;
};

} // namespace morvex
