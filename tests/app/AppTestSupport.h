#pragma once

#include "app/AppDelegate.h"
#include "app/MorvexApp.h"
#include "document/MorvexDocument.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <glibmm/variant.h>
#include <gtkmm/widget.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Button;
class Entry;
class MessageDialog;
class Window;
} // namespace Gtk

namespace morvex {
class AppStore;
class WorkspaceWebLinksSheet;
} // namespace morvex

namespace morvex::test {

// One run of the application inside the test process: registered under a
// name of its own (so side-by-side test processes never hand each other their
// files), launched bare or with files as the desktop would hand them over,
// and driven by running the main loop until what the test waits for holds.
class RunningApp {
  public:
    // The MCP endpoint listens on `mcpPort` (0: any free port, so tests never collide).
    explicit RunningApp(const std::vector<std::filesystem::path>& files = {}, std::uint16_t mcpPort = 0);
    ~RunningApp();
    RunningApp(const RunningApp&) = delete;
    RunningApp& operator=(const RunningApp&) = delete;

    MorvexApp& app() { return *m_app; }
    AppDelegate& delegate() { return *m_app->delegate(); }

    // The tab session has been restored (or the fallback shown) and the
    // files handed over are read in.
    [[nodiscard]] bool waitUntilReady();
    // No tab is still reading a file.
    [[nodiscard]] bool waitUntilOpened();
    // Runs a menu command ("save", "quit"…) as its menu item or key would,
    // and returns once it ran.
    void command(const std::string& name, const Glib::VariantBase& parameter = {});
    // Runs "quit" and waits until the application ended.
    [[nodiscard]] bool quit();

  private:
    std::unique_ptr<MorvexApp> m_app;
};

// A document file as another run of Morvex would have written it, with one
// web-page item per title.
std::filesystem::path writeDocument(const std::filesystem::path& file, const std::string& title,
                                    const std::vector<std::string>& itemTitles);
MorvexDocument readDocument(const std::filesystem::path& file);
std::vector<std::string> itemTitles(const std::vector<CanvasNode>& items);

// The alert on screen, if any.
Gtk::MessageDialog* visibleAlert();
[[nodiscard]] Gtk::MessageDialog* waitForAlert();
// Presses the alert's button with that title; false when there is none.
[[nodiscard]] bool answerAlert(Gtk::MessageDialog& alert, const std::string& button);

// The first shown widget of type T under `root`, itself included, that
// `matches` (any, without a matcher); null when there is none. Depth first in
// child order. Shown: visible, and not hidden by its parent, as a notebook or
// stack hides the pages it does not show.
template <typename T> T* findShown(Gtk::Widget& root, const std::function<bool(T&)>& matches = nullptr) {
    if (!root.get_visible() || !root.get_child_visible()) return nullptr;
    if (auto* candidate = dynamic_cast<T*>(&root); candidate && (!matches || matches(*candidate)))
        return candidate;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findShown<T>(*child, matches)) return found;
    return nullptr;
}
// The first shown widget under `root` of that widget name; null when there is none.
Gtk::Widget* findNamed(Gtk::Widget& root, const std::string& name);
// Whether a shown label under `root` reads `text`.
bool showsLabel(Gtk::Widget& root, const std::string& text);
// Scrolls the column that holds `widget` until the widget is in view, as a
// person would before pointing at it; nothing outside a scrolled column.
void scrollIntoView(Gtk::Widget& widget);
// The first shown button under `root` whose label (or the label inside it)
// reads `label`; null when there is none.
Gtk::Button* findButton(Gtk::Widget& root, const std::string& label);
// The first shown text entry under `root`; null when there is none.
Gtk::Entry* findEntry(Gtk::Widget& root);
// The visible top-level window with that title; null when there is none.
Gtk::Window* findWindow(const std::string& title);

// The file panel on screen, answered as a person would: `name` typed in the
// folder the panel shows (nothing: cancelled). Answers the name the panel
// proposed, or none when no panel came up.
[[nodiscard]] std::optional<std::string> answerFilePanel(const std::optional<std::string>& name);

// The open panel on screen, answered with `file` as a person would pick it
// (none: cancelled); false when no panel came up or it stayed open.
[[nodiscard]] bool answerOpenPanel(const std::optional<std::filesystem::path>& file);

// The folder panel on screen, answered with `folder` as a person would pick
// it; false when no panel came up.
[[nodiscard]] bool answerFolderPanel(const std::filesystem::path& folder);
// Connects the tab to `project` as a person does: the folder chosen in the
// connect panel, Storybook's start command allowed; then waits (up to two
// minutes) for the catalog. Fails the test where a step does.
void connectThroughPanel(AppStore& store, const std::filesystem::path& project);
// Places the story as the library's "+" does and answers its item's id;
// none (and a failed test) when no story item appears.
std::optional<Uuid> placeStory(AppStore& store, const std::string& storyID);

// Joins the workspace server behind the set-up or invitation `link` as
// `name`, through the application's own hub. Fails the test where it fails.
void joinWorkspace(const std::string& link, const std::string& name);

// The web-links manager of a joined workspace, and the settings window it
// was opened from.
struct OpenedWebLinks {
    Gtk::Window* settings = nullptr;
    Gtk::Window* window = nullptr;
    WorkspaceWebLinksSheet* sheet = nullptr;
};
// Opens the web links of the workspace at `origin` as a person does: the
// application's settings, the workspace row's menu, "Manage web links…".
// Answers once the sheet has read them; none (and a failed test) where a
// step fails.
std::optional<OpenedWebLinks> openWebLinks(RunningApp& running, const std::string& origin);

// Runs the main loop until the window has been drawn, then writes it as a PNG
// into the build folder's artifacts for a person to look at.
void saveScreenshot(Gtk::Window& window, const std::string& fileName);

} // namespace morvex::test
