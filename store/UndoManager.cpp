/*
 * Keeps two stacks of steps, newest at the back. Undo and redo share one routine that takes a step
 * off one stack, runs its actions and pushes what they registered meanwhile onto the other. The
 * mode decides where a registration goes: into the open step while one is running, else onto the
 * undo stack.
 */
#include "store/UndoManager.h"

#include <utility>

namespace morvex {

namespace {

std::string menuItemTitle(std::string_view verb, const std::string& name) {
    std::string title(verb);
    if (!name.empty()) title += " " + name;
    return title;
}

} // namespace

UndoManager::UndoManager(std::size_t levelsOfUndo) : m_levelsOfUndo(levelsOfUndo) {}

void UndoManager::setLevelsOfUndo(std::size_t levels) {
    m_levelsOfUndo = levels;
    // Zero means no limit; without this return the loops below would empty both stacks.
    if (m_levelsOfUndo == 0) return;
    while (m_undoSteps.size() > m_levelsOfUndo)
        m_undoSteps.pop_front();
    while (m_redoSteps.size() > m_levelsOfUndo)
        m_redoSteps.pop_front();
}

void UndoManager::registerUndo(std::string name, Action action) {
    if (m_mode != Mode::idle) {
        // removeAllActions() inside the running action closed the step.
        if (!m_openStep) return;
        // Each registration renames the step, so the last name given holds.
        m_openStep->name = std::move(name);
        m_openStep->actions.push_back(std::move(action));
        return;
    }
    m_redoSteps.clear();
    push(m_undoSteps, Step{std::move(name), {std::move(action)}});
}

void UndoManager::undo() {
    run(m_undoSteps, m_redoSteps, Mode::undoing);
}

void UndoManager::redo() {
    run(m_redoSteps, m_undoSteps, Mode::redoing);
}

void UndoManager::run(std::deque<Step>& from, std::deque<Step>& to, Mode mode) {
    if (m_mode != Mode::idle || from.empty()) return;
    // Taken off the stack first: the actions may register, or empty the history.
    Step step = std::move(from.back());
    from.pop_back();
    m_mode = mode;
    m_openStep = Step{step.name, {}};
    // Later registrations reverse earlier ones, so they run first.
    for (auto action = step.actions.rbegin(); action != step.actions.rend(); ++action)
        (*action)();
    // Idle again only after the last action, so an undo() or redo() called from within an action
    // does nothing.
    m_mode = Mode::idle;
    auto made = std::exchange(m_openStep, std::nullopt);
    if (made && !made->actions.empty()) push(to, std::move(*made));
}

void UndoManager::push(std::deque<Step>& steps, Step step) {
    steps.push_back(std::move(step));
    // One pop is enough, as a stack is within the limit before each push. With a limit of 3, a
    // fourth step drops the oldest.
    if (m_levelsOfUndo > 0 && steps.size() > m_levelsOfUndo) steps.pop_front();
}

std::string UndoManager::undoActionName() const {
    return m_undoSteps.empty() ? "" : m_undoSteps.back().name;
}

std::string UndoManager::redoActionName() const {
    return m_redoSteps.empty() ? "" : m_redoSteps.back().name;
}

std::string UndoManager::undoMenuItemTitle() const {
    return menuItemTitle("Undo", undoActionName());
}

std::string UndoManager::redoMenuItemTitle() const {
    return menuItemTitle("Redo", redoActionName());
}

void UndoManager::removeAllActions() {
    m_undoSteps.clear();
    m_redoSteps.clear();
    m_openStep.reset();
}

} // namespace morvex
