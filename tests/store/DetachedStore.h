#pragma once

#include "document/CanvasModel.h"
#include "platform/MainQueue.h"
#include "store/AppStore.h"
#include "storybook/WorkspaceService.h"

#include <memory>

namespace morvex::test {

// A tab's store on its own: a fresh project service, no agent, no workspace
// documents; what a benchmark or test of one panel needs.
inline std::shared_ptr<AppStore> detachedStore(CanvasModel& model, CanvasViewClient& canvas,
                                               MainQueue& queue) {
    return AppStore::create(AppStoreServices{
        .model = model,
        .canvasView = canvas,
        .queue = queue,
        .workspaceService = WorkspaceService::create({.queue = queue}),
        .agentConversation = nullptr,
        .makeWorkspaceDocuments = {},
    });
}

} // namespace morvex::test
