#pragma once

#include "store/WorkspaceDocumentsClient.h"
#include "workspace/controller/WorkspaceDocumentController.h"

#include <memory>

namespace morvex {

// Lets the store reach its tab's workspace controller through the few calls
// it needs, and passes the controller's presence and remote-content news to
// the store's handlers.
class WorkspaceDocumentsBridge final : public WorkspaceDocumentsClient {
  public:
    explicit WorkspaceDocumentsBridge(std::shared_ptr<WorkspaceDocumentController> controller)
        : m_controller(std::move(controller)) {
        m_controller->onPresenceChange = [this] {
            if (onPresenceChange) onPresenceChange();
        };
        m_controller->onRemoteContentChange = [this] {
            if (onRemoteContentChange) onRemoteContentChange();
        };
    }
    ~WorkspaceDocumentsBridge() override {
        m_controller->onPresenceChange = nullptr;
        m_controller->onRemoteContentChange = nullptr;
    }
    WorkspaceDocumentsBridge(const WorkspaceDocumentsBridge&) = delete;
    WorkspaceDocumentsBridge& operator=(const WorkspaceDocumentsBridge&) = delete;

    void undo(bool redo) override { m_controller->undo(redo); }
    std::string recordedBranchContext() const override { return m_controller->recordedBranchContext(); }

  private:
    std::shared_ptr<WorkspaceDocumentController> m_controller;
};

} // namespace morvex
