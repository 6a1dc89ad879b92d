#pragma once

#include "document/CanvasModel.h"
#include "platform/Defaults.h"
#include "platform/GLibMainQueue.h"
#include "share/ShareServices.h"
#include "store/AppStore.h"
#include "storybook/WorkspaceService.h"
#include "tests/store/StoreTestDoubles.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/TempHome.h"
#include "workspace/client/WorkspaceHub.h"
#include "workspace/controller/WorkspaceDocumentController.h"

#include <functional>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvex::test {

// The first widget under `root` (itself included), depth first, of type W that `match` accepts.
template <typename W> W* findWidget(Gtk::Widget& root, const std::function<bool(W&)>& match) {
    if (auto* widget = dynamic_cast<W*>(&root); widget && match(*widget)) return widget;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findWidget<W>(*child, match)) return found;
    return nullptr;
}

// A button whose own label or name is `title`; a label with exactly `text`.
Gtk::Button* findButton(Gtk::Widget& root, const std::string& title);
Gtk::Label* findLabel(Gtk::Widget& root, const std::string& text);
// Emits the button's click at once, as a pointer would.
void click(Gtk::Widget* button);
// The plain text this process last put on the clipboard.
std::optional<std::string> clipboardText();
// The widget as drawn, as a PNG among the test artifacts.
void saveScreenshot(Gtk::Widget& widget, const std::string& fileName);

// A document tab as the share views see it, under a display: a throwaway
// home, a model with its store, a workspace hub with one saved connection
// (owner) to a loopback stand-in server, the tab's workspace controller, and
// a window.
class ShareViewsTest : public testing::Test {
  protected:
    struct SaveAsCall {
        bool copy = false;
        bool inRepository = false;
    };

    void SetUp() override;
    void TearDown() override;
    static GLibMainQueue& programQueue() {
        static auto* queue = new GLibMainQueue();
        return *queue;
    }

    ShareServices services();
    // Shows `view` in the test window and waits until it has its size.
    [[nodiscard]] bool show(Gtk::Widget& view);
    // Saves the model to a fresh ".morvex" file and returns its path.
    std::filesystem::path saveToFile(const std::string& name);
    // Another program rewrites the document file with a new title.
    void retitleOnDisk(const std::filesystem::path& file, const std::string& title);
    void writeOnDisk(const std::filesystem::path& file, const std::string& bytes);

    // The saved workspace's origin: the stand-in server.
    std::string origin() const { return m_server.baseURL(); }

    std::unique_ptr<TempHome> m_home;
    // One queue for the whole program: a collaboration replica still being
    // built when a test ends hands its result to the queue afterwards.
    GLibMainQueue& m_queue = programQueue();
    std::unique_ptr<Defaults> m_defaults;
    LoopbackHttpServer m_server;
    MemorySecretStore m_secrets;
    std::unique_ptr<WorkspaceHub> m_hub;
    std::unique_ptr<CanvasModel> m_model;
    RecordingCanvasView m_canvasView;
    std::shared_ptr<WorkspaceService> m_workspaceService;
    std::shared_ptr<AppStore> m_store;
    std::shared_ptr<WorkspaceDocumentController> m_controller;
    std::vector<SaveAsCall> m_saveAsCalls;
    // PNG renders asked for; a test answers them.
    struct Render {
        std::vector<CanvasNode> nodes;
        std::function<void(Result<std::vector<std::uint8_t>>)> done;
    };
    std::vector<Render> m_renders;
    // The names the export save panels proposed, and what they answer.
    std::vector<std::string> m_exportPanelNames;
    std::optional<std::filesystem::path> m_exportPlace;
    std::unique_ptr<Gtk::Window> m_window;
};

} // namespace morvex::test
