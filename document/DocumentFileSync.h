#pragma once

namespace morvex {

class CanvasModel;

// Watches a document's file for changes made elsewhere. Owned by its model,
// which it never outlives, so the back reference cannot dangle.
class DocumentFileSync {
public:
    // In this order: any state after `updated` means the file on disk is in
    // question, and the document takes no edits and does not autosave.
    enum class State { current, updated, localChanges, conflict, unreadable, missing };

    explicit DocumentFileSync(CanvasModel& model) : m_model(model) {}

    State state() const { return m_state; }
    bool acceptsEdits() const { return m_state == State::current || m_state == State::updated; }

    // FIXME: watching the file, pausing with a recovery copy and reloading
    // arrive with opening and saving; until then the state stays `current`.

private:
    [[maybe_unused]] CanvasModel& m_model;
    State m_state = State::current;
};

} // namespace morvex
