#pragma once

#include <functional>
#include <string>

namespace morvex {

// What the store needs of its tab's live-collaboration controller. The
// workspace subsystem implements it.
class WorkspaceDocumentsClient {
  public:
    virtual ~WorkspaceDocumentsClient() = default;

    // Called on the main thread when collaborators' presence changes.
    std::function<void()> onPresenceChange;
    // Called on the main thread after a remote change reached the model.
    std::function<void()> onRemoteContentChange;

    // Asks the shared document to undo (or redo) this person's last change.
    virtual void undo(bool redo) = 0;
    // Who worked on this file on which branch, in words.
    virtual std::string recordedBranchContext() const = 0;
};

} // namespace morvex
