/*
 * Tests the preview server list in two ways: as plain entries computed from a ledger and a canvas
 * model, and as widgets in a real window. Each test writes a ledger file into a temporary home,
 * opens a registry on it, and then checks what the entries or the view report. The longest test
 * lists a real child process, so the registry reads, signals and loses a live process. Window
 * tests have to run the main loop until a condition holds, because rows and labels appear after
 * the call that causes them.
 */
#include "app/PreviewServersView.h"

#include "app/PreviewServerEntries.h"
#include "document/CanvasModel.h"
#include "inspector/InspectorDisclosureRow.h"
#include "platform/AtomicFile.h"
#include "platform/GLibMainQueue.h"
#include "platform/ManualMainQueue.h"
#include "preview/ProcProcessSnapshot.h"
#include "store/AppStore.h"
#include "storybook/WorkspaceService.h"
#include "tests/app/AppTestSupport.h"
#include "tests/store/StoreTestDoubles.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace morvex::test {
namespace {

// `sleep` in a process group of its own, standing for a Storybook server
// Morvex started; the test reaps it.
class SleepingServer {
  public:
    // Leaves `pid` at -1 when the spawn fails; the test checks for that before using the server.
    SleepingServer() {
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 means the child's own pid becomes its group id. The value counts only because
        // POSIX_SPAWN_SETPGROUP is set above.
        posix_spawnattr_setpgroup(&attributes, 0);
        // Writable arrays, since argv takes `char*` and a string literal does not convert to that.
        char program[] = "sleep";
        char duration[] = "600";
        char* argv[] = {program, duration, nullptr};
        if (posix_spawnp(&pid, program, nullptr, &attributes, argv, environ) != 0) pid = -1;
        posix_spawnattr_destroy(&attributes);
    }
    // A child already reaped is left alone: its pid may by then belong to another process.
    ~SleepingServer() {
        if (pid > 0 && !reaped) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // The process as the ledger records it, once it runs `sleep`.
    std::optional<PreviewProcessIdentity> identity() const {
        ProcProcessSnapshot machine;
        // Tries 500 times with 10 ms between, so it gives up after about five seconds at the
        // least. Matching the command as well as the pid rejects a snapshot that does not show
        // `sleep 600` yet.
        for (int attempt = 0; attempt < 500; ++attempt) {
            for (const auto& info : machine.processes())
                if (info.identity.pid == pid && info.command == "sleep 600") return info.identity;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }
    // The signal that ended it, once it has ended; 0 while it runs or when it exited.
    int endingSignal() {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended,
        // reaping it in the same call. The signal is therefore reported a single time; later calls
        // return 0.
        if (reaped || waitpid(pid, &status, WNOHANG) != pid) return 0;
        reaped = true;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

    pid_t pid = -1;
    bool reaped = false;
};

// Derives the paths from the project name: "zeta" gives /work/zeta, /work/zeta/design and
// /tmp/zeta.log. Each call makes a new random id, so a test must keep the record to look its row
// up later.
PreviewServers::Record serverRecord(std::string project, std::string address,
                                    std::vector<PreviewProcessIdentity> processes = {}) {
    PreviewServers::Record record;
    record.id = Uuid::random();
    record.project = std::move(project);
    record.projectPath = "/work/" + record.project;
    record.designPath = record.projectPath + "/design";
    record.address = std::move(address);
    record.logPath = "/tmp/" + record.project + ".log";
    record.processes = std::move(processes);
    return record;
}

// A tab's store over a real model, and the registry over the real machine
// with its ledger in the test's home.
// The section opened in a window of its own, as a person would see it.
struct ServersWindow {
    ServersWindow(AppStore& store, PreviewServers& servers) : view(store, servers, true) {
        window.set_default_size(300, 480);
        window.set_child(view);
    }
    void present() { window.present(); }

    // Declared before the view, so the view is destroyed first, while its window still exists.
    Gtk::Window window;
    PreviewServersView view;
};

// The registry is given the GLib queue, while the model, the store and the workspace service share
// the manual one.
class PreviewServersViewTest : public testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so tests use `store` without checking
    // it.
    void SetUp() override {
        ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run";
        store = AppStore::create(AppStoreServices{
            .model = model,
            .canvasView = canvas,
            .queue = queue,
            .workspaceService = workspaceService,
            .agentConversation = nullptr,
            .makeWorkspaceDocuments = {},
        });
    }

    // Goes through the ledger file so that the registry loads the records itself. The checks are
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    std::shared_ptr<PreviewServers> registryWith(std::vector<PreviewServers::Record> records) {
        auto encoded = encodePreviewServerLedger({std::move(records), {}});
        EXPECT_TRUE(encoded);
        EXPECT_TRUE(writeFileAtomically(ledger, encoded.value_or("")));
        return PreviewServers::create(ledger, mainQueue, std::make_shared<ProcProcessSnapshot>());
    }

    void connect(const std::string& storybookURL) {
        model.connectWorkspace(
            WorkspaceConnection{"shop-ui", "/nonexistent", std::nullopt, ".", storybookURL, {}});
    }

    // Walks the tree depth first, parents before children. Unmapped widgets are not collected, so
    // the contents of a closed row do not count as shown.
    template <typename W> static void collect(Gtk::Widget& widget, std::vector<W*>& found) {
        if (auto* match = dynamic_cast<W*>(&widget); match && widget.get_mapped()) found.push_back(match);
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
            collect<W>(*child, found);
    }
    // The pointers are borrowed from the widget tree and must not be kept across a rebuild of the
    // rows.
    template <typename W> static std::vector<W*> shown(Gtk::Widget& root) {
        std::vector<W*> found;
        collect<W>(root, found);
        return found;
    }
    // Compares the whole label text, so a label that merely contains `text` does not match.
    static bool shows(Gtk::Widget& root, const std::string& text) {
        auto labels = shown<Gtk::Label>(root);
        return std::ranges::any_of(labels,
                                   [&](Gtk::Label* label) { return std::string(label->get_text()) == text; });
    }
    // Null when no mapped button has the title, which lets callers wait for a row to open.
    static Gtk::Button* buttonTitled(Gtk::Widget& root, const std::string& title) {
        for (auto* button : shown<Gtk::Button>(root))
            if (std::string(button->get_label()) == title) return button;
        return nullptr;
    }

    // Members are initialised from top to bottom: `home` must come before `ledger`, and `queue`
    // before `model` and `workspaceService`.
    TempHome home;
    ManualMainQueue queue;
    GLibMainQueue mainQueue;
    CanvasModel model{queue};
    RecordingCanvasView canvas;
    std::shared_ptr<WorkspaceService> workspaceService = WorkspaceService::create({.queue = queue});
    std::shared_ptr<AppStore> store;
    std::filesystem::path ledger = home.root() / "PreviewServers.json";
};

// The names tell the orderings apart: "zeta" leads although it sorts last, and comparing letters
// without regard to case or number value would put "item10" before "Item2".
TEST_F(PreviewServersViewTest, EntriesPutTheCurrentFileFirstThenNamesAsTheFileManagerOrdersThem) {
    auto current = serverRecord("zeta", "http://localhost:6006");
    auto tenth = serverRecord("item10", "http://127.0.0.1:6010");
    auto second = serverRecord("Item2", "http://127.0.0.1:6002");
    auto registry = registryWith({tenth, current, second});
    connect("http://127.0.0.1:6006/");
    // Two stories on one server, so port 7007 must come out once.
    for (const auto* storyID : {"a--b", "c--d"})
        model.add(
            CanvasNode::make("Other", 0, 0, 100, 100,
                             StoryArtboardContent{"http://127.0.0.1:7007", storyID, {}, {}, std::nullopt}),
            false);

    auto addresses = currentFileAddresses(model, std::nullopt);
    EXPECT_EQ(addresses, (std::vector<std::string>{"http://127.0.0.1:6006/", "http://127.0.0.1:7007"}))
        << "each server once, however many of its stories the page holds";
    auto entries = previewServerEntries(*registry, addresses);
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"zeta", "Item2", "item10"}))
        << "a localhost server matches the document's 127.0.0.1 address";
    EXPECT_TRUE(entries[0].currentFile);
    EXPECT_FALSE(entries[1].currentFile);
    EXPECT_EQ(entries[0].id, current.id.toString());
}

TEST_F(PreviewServersViewTest, AnEmptyListSaysSoAndKeepsNoRows) {
    auto registry = registryWith({});
    ServersWindow window(*store, *registry);
    window.present();
    // Labels count only when mapped, so the text cannot be checked before the view is on screen.
    ASSERT_TRUE(runMainLoopUntil([&] { return window.view.get_mapped(); }));
    EXPECT_TRUE(shows(window.view, PreviewServersView::kEmptyText));
    EXPECT_TRUE(window.view.entries().empty());
}

TEST_F(PreviewServersViewTest, ALedgerServerIsListedKeptRunningAndStopped) {
    SleepingServer server;
    ASSERT_GT(server.pid, 0);
    auto identity = server.identity();
    ASSERT_TRUE(identity) << "the stand-in server never ran";
    auto record = serverRecord("shop-ui", "http://localhost:6123", {*identity});
    auto registry = registryWith({record});
    connect("http://127.0.0.1:6123");
    ServersWindow window(*store, *registry);

    window.present();
    ASSERT_TRUE(runMainLoopUntil([&] { return window.view.row(record.id.toString()); }));
    PreviewServersView& view = window.view;
    ASSERT_EQ(view.entries().size(), 1u);
    EXPECT_TRUE(view.entries()[0].currentFile);
    InspectorDisclosureRow& row = *view.row(record.id.toString());
    EXPECT_TRUE(shows(row, "shop-ui"));
    EXPECT_TRUE(shows(row, PreviewServersView::kCurrentFileBadge));
    EXPECT_FALSE(shows(view, PreviewServersView::kEmptyText));

    // Opens the row; its Stop button is found only once it is mapped.
    g_signal_emit_by_name(row.button().gobj(), "clicked");
    ASSERT_TRUE(runMainLoopUntil([&] { return buttonTitled(row, PreviewServersView::kStopTitle); }));
    EXPECT_TRUE(shows(row, "http://localhost:6123"));
    EXPECT_TRUE(shows(row, "Morvex \u00b7 No connected canvas"));

    saveScreenshot(window.window, "preview-servers-window.png");

    auto checks = shown<Gtk::CheckButton>(row);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_FALSE(checks[0]->get_active());
    // Emits the toggle signal synchronously. No main loop runs before the next checks, so both the
    // registry and the file must have changed by the time this returns.
    checks[0]->set_active(true);
    ASSERT_EQ(registry->records().size(), 1u);
    EXPECT_TRUE(registry->records()[0].keepRunning);
    std::ifstream written(ledger);
    std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"keepRunning\":true"), std::string::npos) << "the ledger is written at once";

    // The refresh after the switch rebuilt the rows; the open row stays open.
    ASSERT_TRUE(runMainLoopUntil([&] {
        // Looked up on each pass, since a rebuild can replace the row between passes.
        auto* current = view.row(record.id.toString());
        return current && buttonTitled(*current, PreviewServersView::kStopTitle);
    }));
    // Fetched anew by id: `row` was taken before the switch and may refer to a replaced widget.
    Gtk::Button* stop = buttonTitled(*view.row(record.id.toString()), PreviewServersView::kStopTitle);
    EXPECT_EQ(std::string(stop->get_tooltip_text()), PreviewServersView::kStopTooltip);
    g_signal_emit_by_name(stop->gobj(), "clicked");

    int signal = 0;
    // The result is stored inside the condition because `endingSignal` gives it once. This also
    // reaps the process, so later snapshots no longer find it.
    ASSERT_TRUE(runMainLoopUntil([&] { return (signal = server.endingSignal()) != 0; }))
        << "the server was never signalled";
    // `sleep` does not handle SIGTERM, so the first signal to reach it is the one reported;
    // SIGKILL sent first would show here.
    EXPECT_EQ(signal, SIGTERM);
    EXPECT_TRUE(registry->paused().contains("http://localhost:6123"))
        << "a server stopped by hand is not started again by itself";

    // Once its process is gone, a refresh drops it.
    Gtk::Button* refresh = nullptr;
    for (auto* button : shown<Gtk::Button>(view))
        if (std::string(button->get_tooltip_text()) == "Refresh preview servers") refresh = button;
    ASSERT_TRUE(refresh);
    // A refresh already under way may have read the process while it lived;
    // the person presses again, as they would.
    ASSERT_TRUE(runMainLoopUntil([&] {
        // Each round clicks, then runs the loop for 300 ms on a condition that stays false, giving
        // the refresh time to finish before the entries are checked.
        g_signal_emit_by_name(refresh->gobj(), "clicked");
        (void)runMainLoopUntil([] { return false; }, std::chrono::milliseconds(300));
        return view.entries().empty();
    }));
    ASSERT_TRUE(runMainLoopUntil([&] { return shows(view, PreviewServersView::kEmptyText); }));
}

} // namespace
} // namespace morvex::test
