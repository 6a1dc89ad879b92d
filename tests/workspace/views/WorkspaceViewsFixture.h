#pragma once

#include "document/CanvasModel.h"
#include "platform/Defaults.h"
#include "platform/GLibMainQueue.h"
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

// Finds the first widget under `root` (itself included), depth first, of type
// W that `match` accepts; null when there is none.
template <typename W> W* findWidget(Gtk::Widget& root, const std::function<bool(W&)>& match) {
    if (auto* widget = dynamic_cast<W*>(&root); widget && match(*widget)) return widget;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findWidget<W>(*child, match)) return found;
    return nullptr;
}

// A button whose own label is `title`; a label with exactly `text`; any widget named `name`.
Gtk::Button* findButton(Gtk::Widget& root, const std::string& title);
Gtk::Label* findLabel(Gtk::Widget& root, const std::string& text);
Gtk::Widget* findNamed(Gtk::Widget& root, const std::string& name);
// Clicks a button at once, as a pointer would (activating one waits for its
// pressed look to end first).
void click(Gtk::Widget* button);
// Visible, and so is every ancestor up to the window.
bool isShown(const Gtk::Widget* widget);
// The plain text this process last put on the clipboard; none when it holds none.
std::optional<std::string> clipboardText();
// Writes the widget as drawn to a PNG among the test artifacts.
void saveScreenshot(Gtk::Widget& widget, const std::string& fileName);

// What the workspace views need around them: a display, a throwaway home, a
// hub with saved connections talking to a loopback stand-in server, a canvas
// model with its workspace controller, and a window to show a view in.
class WorkspaceViewsTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the hub with these saved connections, the first selected, and
    // a controller over the model that has checked its (empty) session.
    void startHub(std::vector<WorkspaceConnectionProfile> profiles);
    // A saved connection to the stand-in (`host` is "127.0.0.1" or "localhost",
    // so two workspaces can share it under different origins).
    WorkspaceConnectionProfile profile(const std::string& name, const std::string& role,
                                       const std::string& host = "127.0.0.1") const;
    std::string origin(const std::string& host = "127.0.0.1") const;
    // A view kept by the fixture and destroyed before the hub and the
    // controller it uses, whatever else still holds on to its widget.
    template <typename V, typename... Args> V& make(Args&&... args) {
        auto view = std::make_unique<V>(std::forward<Args>(args)...);
        auto& made = *view;
        m_views.push_back(std::move(view));
        return made;
    }
    // Takes the view out of the window and destroys every view made so far.
    void dropViews();
    // Puts `view` in the test window and waits until it is mapped.
    [[nodiscard]] bool show(Gtk::Widget& view);
    // The requests the stand-in received with this method and path.
    std::vector<LoopbackHttpServer::Request> requests(const std::string& method,
                                                      const std::string& path) const;
    static std::string json(const nlohmann::json& value) { return value.dump(); }

    std::unique_ptr<TempHome> m_home;
    GLibMainQueue m_queue;
    std::unique_ptr<Defaults> m_defaults;
    MemorySecretStore m_secrets;
    LoopbackHttpServer m_server;
    std::unique_ptr<WorkspaceHub> m_hub;
    std::unique_ptr<CanvasModel> m_model;
    std::shared_ptr<WorkspaceDocumentController> m_controller;
    std::unique_ptr<Gtk::Window> m_window;
    std::vector<std::unique_ptr<Gtk::Widget>> m_views;
};

} // namespace morvex::test
