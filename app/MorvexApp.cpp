#include "app/MorvexApp.h"

#include "agent/AgentSetup.h"
#include "agent/views/VteAgentTerminal.h"
#include "app/AppCommands.h"
#include "app/AppDelegate.h"
#include "app/DocumentType.h"
#include "app/SettingsWindow.h"
#include "app/ShellStyle.h"
#include "app/WebColorScheme.h"
#include "document/RecentDocuments.h"
#include "platform/Defaults.h"
#include "platform/GLibMainQueue.h"
#include "platform/Logger.h"
#include "workspace/client/WorkspaceHub.h"

#include <gtkmm.h>

namespace morvex {

namespace {

constexpr std::string_view kAppLog = "application";

// The desktop's own list of recently used files hears of ours; clearing ours
// takes back only what we put there.
void connectSystemRecents(RecentDocuments& recents) {
    recents.onNoteSystemRecent = [](const std::filesystem::path& path) {
        Gtk::RecentManager::Data data;
        data.mime_type = kDocumentMimeType;
        data.app_name = "Morvex";
        data.app_exec = "morvex %u";
        Gtk::RecentManager::get_default()->add_item(Glib::filename_to_uri(path.string()), data);
    };
    recents.onClearSystemRecents = [](const std::vector<std::filesystem::path>& paths) {
        for (const auto& path : paths) {
            try {
                Gtk::RecentManager::get_default()->remove_item(Glib::filename_to_uri(path.string()));
            } catch (const Glib::Error& error) {
                logDebug(kAppLog,
                         "A recent file was not in the desktop's list: " + std::string(error.what()));
            }
        }
    };
}

} // namespace

struct MorvexApp::Impl {
    // Workers let go on their own hand their results to this queue whenever
    // they finish, possibly after the application has ended: it is closed
    // then rather than destroyed, so a late result is dropped instead of
    // written into freed memory.
    GLibMainQueue& queue = *new GLibMainQueue();
    Glib::RefPtr<Gtk::Application> application;
    std::unique_ptr<AppCommands> commands;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<WebColorScheme> colorScheme;
    std::unique_ptr<SettingsWindow> settings;
    unsigned short mcpPort = 7357;

    void startUp() {
        installShellStyle();
        auto& recents = RecentDocuments::shared();
        // The settings may have moved (another HOME) since the list was first read.
        recents.reload();
        connectSystemRecents(recents);
        commands = std::make_unique<AppCommands>(*application, queue);
        delegate = std::make_unique<AppDelegate>(*application, queue, commands->menuBar(), mcpPort);
        commands->attach(*delegate);
        colorScheme = std::make_unique<WebColorScheme>(*delegate);
        // Every tab's agent shell runs in the desktop's terminal emulator.
        VteAgentTerminal::installAsDefault();
        settings = std::make_unique<SettingsWindow>(
            *application, WorkspaceHub::shared(), AgentSetup::shared(),
            [this] { return delegate ? delegate->documentWindow() : nullptr; });
        // The application stays when its last window goes; only "Quit" ends it.
        application->hold();
    }

    void open(const std::vector<Glib::RefPtr<Gio::File>>& files) {
        if (!delegate->hasLaunched()) delegate->applicationDidFinishLaunching();
        std::vector<std::string> uris;
        for (const auto& file : files)
            uris.push_back(file->get_uri());
        delegate->open(uris);
    }
};

MorvexApp::MorvexApp(MorvexAppOptions options) : m_impl(std::make_unique<Impl>()) {
    m_impl->mcpPort = options.mcpPort;
    m_impl->application =
        Gtk::Application::create(options.applicationID, Gio::Application::Flags::HANDLES_OPEN);
    Gtk::Application& application = *m_impl->application;
    application.signal_startup().connect([this] { m_impl->startUp(); });
    application.signal_activate().connect([this] { m_impl->delegate->reopen(); });
    application.signal_open().connect(
        [this](const Gio::Application::type_vec_files& files, const Glib::ustring&) { m_impl->open(files); });
}

MorvexApp::~MorvexApp() {
    // Windows go before the application, which would otherwise keep them alive.
    m_impl->settings.reset();
    m_impl->colorScheme.reset();
    m_impl->delegate.reset();
    m_impl->commands.reset();
    RecentDocuments::shared().onNoteSystemRecent = nullptr;
    RecentDocuments::shared().onClearSystemRecents = nullptr;
    // Settings are written on a worker; what was set before quitting is kept.
    if (auto written = Defaults::shared().flush(); !written)
        logFault("app", "Settings changed before quitting were not saved: " + written.error().message);
    m_impl->queue.close();
}

int MorvexApp::run(int argc, char** argv) {
    return m_impl->application->run(argc, argv);
}

void MorvexApp::quit() {
    if (m_impl->delegate) m_impl->delegate->requestQuit();
}

Gtk::Application& MorvexApp::gtkApplication() {
    return *m_impl->application;
}

AppDelegate* MorvexApp::delegate() {
    return m_impl->delegate.get();
}

} // namespace morvex
