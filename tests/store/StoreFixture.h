#pragma once

#include "document/CanvasModel.h"
#include "platform/ManualMainQueue.h"
#include "store/AppStore.h"
#include "storybook/WorkspaceService.h"
#include "tests/store/StoreTestDoubles.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace morvex::test {

inline const Uuid kSecondPage = *Uuid::parse("22222222-2222-2222-2222-222222222222");

inline CanvasNode storyItem(const std::string& title, double x = 0, double y = 0, double width = 100,
                            double height = 100) {
    return CanvasNode::make(title, x, y, width, height,
                            StoryArtboardContent{"http://127.0.0.1:6006", title + "--primary", {}, {}, {}});
}

inline CanvasNode htmlItem(const std::string& title, double x = 0, double y = 0, double width = 100,
                           double height = 100) {
    return CanvasNode::make(title, x, y, width, height,
                            HTMLArtboardContent{"<main></main>", false, "src/styles.css"});
}

inline CanvasNode webItem(const std::string& title) {
    return CanvasNode::make(title, 0, 0, 100, 100, WebPageContent{"https://example.com"});
}

// The form in which snapshots are compared.
inline std::string encoded(const CanvasEditSnapshot& snapshot) {
    auto bytes = encodeCanvasEditSnapshot(snapshot);
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or("");
}

// A tab as the store sees it: a model, a canvas view that chained the
// model's callbacks first (as the real one does), and the store over them.
class StoreTest : public testing::Test {
  protected:
    StoreTest() {
        model.onChange = [this] {
            ++viewChanges;
            historyEmptyWhenViewTold = !store || !store->history().canUndo();
        };
        model.onGeometryChange = [this](const Uuid& id) { viewGeometry.push_back(id); };
        store = makeStore();
    }

    std::shared_ptr<AppStore> makeStore() {
        return AppStore::create(AppStoreServices{
            .model = model,
            .canvasView = view,
            .queue = queue,
            .workspaceService = workspaceService,
            .agentConversation = std::make_unique<RecordingAgentConversation>(attachments),
            .makeWorkspaceDocuments =
                [this] { return std::make_unique<RecordingWorkspaceDocuments>(workspaceUndo); },
            .copyCanvasNodes = [this](const std::string& payload) { clipboard = payload; },
            .readCanvasNodes =
                [this](std::function<void(Result<std::optional<std::string>>)> done) { done(clipboard); },
            .presentError = [this](const Error& error) { errors.push_back(error.message); },
            .openURI = [this](const std::string& uri) { openedURIs.push_back(uri); },
            .confirmStartCommand = confirmStartCommand,
            .chooseReplacementStory =
                [this](const StoryReplacementAlert& alert,
                       std::function<void(StoryReplacementAlert::Answer)> replace) {
                    replacementChoosers.push_back({alert, std::move(replace)});
                },
            .chooseHTMLExportLocation =
                [this](const std::string& name,
                       std::function<void(std::optional<std::filesystem::path>)> done) {
                    htmlExportNames.push_back(name);
                    done(std::nullopt);
                },
        });
    }

    // Puts an item on the current page and makes it the selection, outside the history.
    Uuid addSelected(CanvasNode item) {
        auto id = model.add(std::move(item), false);
        EXPECT_TRUE(id.has_value());
        view.select(*id, false);
        return *id;
    }

    ManualMainQueue queue;
    CanvasModel model{queue};
    RecordingCanvasView view;
    std::shared_ptr<WorkspaceService> workspaceService = WorkspaceService::create({.queue = queue});
    AgentAttachments attachments;
    WorkspaceUndoLog workspaceUndo;
    int viewChanges = 0;
    bool historyEmptyWhenViewTold = true;
    std::vector<Uuid> viewGeometry;
    // Canvas items on the clipboard, as the store put or finds them.
    std::optional<std::string> clipboard;
    // What the store showed the person as failures, in order.
    std::vector<std::string> errors;
    // The names HTML save panels proposed; each was cancelled.
    std::vector<std::string> htmlExportNames;
    // What the store handed to the default handlers, in order.
    std::vector<std::string> openedURIs;
    // The story choosers shown, in order, each with what pressing its first button does.
    struct ReplacementChooser {
        StoryReplacementAlert alert;
        std::function<void(StoryReplacementAlert::Answer)> replace;
    };
    std::vector<ReplacementChooser> replacementChoosers;
    // Given to stores made from here on; none asks nothing.
    std::function<void(const std::string&, const std::filesystem::path&, std::function<void(bool)>)>
        confirmStartCommand;
    std::shared_ptr<AppStore> store;
};

} // namespace morvex::test
