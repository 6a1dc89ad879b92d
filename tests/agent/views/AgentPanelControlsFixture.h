#pragma once

#include "agent/AgentConversation.h"
#include "document/CanvasModel.h"
#include "platform/GLibMainQueue.h"
#include "platform/ManualMainQueue.h"
#include "store/AppStore.h"
#include "storybook/WorkspaceService.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/store/StoreTestDoubles.h"
#include "tests/support/TempHome.h"

#include <functional>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace morvex::test {

// A tab's store over a real model and a real conversation that talks to the
// ACP agent of tests/peers, with the panel's controls in a presented window
// and a plain entry standing where the draft editor goes.
class AgentPanelControlsTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Builds `make`'s widget into the window and waits until it is on screen.
    void show(Gtk::Widget& widget);
    // Runs the main loop (and the store's queue) until `done`.
    [[nodiscard]] bool waitFor(const std::function<bool()>& done);
    // A real click in the middle of `widget`, then waits until `done`.
    [[nodiscard]] bool clickUntil(Gtk::Widget& widget, const std::function<bool()>& done);
    // The button under `root` (popovers included) showing `text` as label or tooltip.
    static Gtk::Widget* findButton(Gtk::Widget& root, const std::string& text);
    static bool showsText(Gtk::Widget& root, const std::string& text);
    // The entry's text field has the window's keyboard focus.
    bool editorHasFocus() const {
        auto* focus = window ? window->get_focus() : nullptr;
        return focus && (focus == editorEntry.get() || focus->is_ancestor(*editorEntry));
    }

    // Messages the agent received, by method.
    std::vector<nlohmann::json> received(const std::string& method);
    // Sends as the composer does, with the toolbar's provider.
    bool send(const std::string& text, AgentProvider provider);
    // Answers the agent's waiting permission request with its first option.
    void approve();
    // A new conversation over the same history, as when the application starts again.
    void reopenConversation();

    TempHome home;
    std::filesystem::path bin;
    std::filesystem::path project;
    std::filesystem::path log;
    ManualMainQueue storeQueue;
    CanvasModel model{storeQueue};
    RecordingCanvasView canvas;
    std::shared_ptr<WorkspaceService> workspaceService = WorkspaceService::create({.queue = storeQueue});
    std::shared_ptr<AppStore> store;
    GLibMainQueue queue;
    std::shared_ptr<AgentConversation> conversation;
    std::optional<AgentCanvasSelection> attachment;
    std::unique_ptr<Gtk::Window> window;
    // Made once GTK is up.
    std::unique_ptr<Gtk::Box> column;
    std::unique_ptr<Gtk::Entry> editorEntry;
    std::unique_ptr<XTestPointer> pointerDevice;
    XTestPointer& pointer() { return *pointerDevice; }

  private:
    sigc::connection m_storePump;
    std::string m_savedPath;
};

} // namespace morvex::test
