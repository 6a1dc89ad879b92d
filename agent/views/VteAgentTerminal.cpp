/*
 * Runs an agent's program in a VTE terminal widget and remembers how it ended. What is known about
 * the process sits in a shared record: the spawn callback stores the pid or the start error, and
 * the child-exited handler stores the wait status. The other methods read that record, or leave a
 * request in it when the pid is not known yet. One object launches at most one process.
 */
#include "agent/views/VteAgentTerminal.h"

#include "agent/AgentTerminalSession.h"

#include <csignal>
#include <gtkmm/widget.h>
#include <pango/pango.h>
#include <vte/vte.h>

namespace morvex {

namespace {

constexpr double kTerminalFontPoints = 11;

} // namespace

// Running means requested and not exited. A failed launch sets exited and startFailure but leaves
// exitStatus empty, which tells it from a process that ran and ended.
struct VteAgentTerminal::Process {
    bool requested = false;
    bool exited = false;
    bool terminateWhenStarted = false;
    GPid pid = -1;
    std::optional<int> exitStatus;
    std::optional<std::string> startFailure;

    void signalHangUp() const {
        // The pid stays ours until the terminal reaps it and reports the exit,
        // so it cannot name another program here.
        if (pid > 0 && !exited) kill(pid, SIGHUP);
    }
};

VteAgentTerminal::VteAgentTerminal() : m_process(std::make_shared<Process>()) {
    m_terminal = vte_terminal_new();
    // A new widget's reference is floating. Sinking it makes it this object's own, given back in
    // the destructor.
    g_object_ref_sink(m_terminal);
    auto* terminal = VTE_TERMINAL(m_terminal);

    PangoFontDescription* font = pango_font_description_from_string("Monospace");
    // Pango counts in 1/1024 point, so 11 pt becomes 11264.
    pango_font_description_set_size(font, static_cast<int>(kTerminalFontPoints * PANGO_SCALE));
    pango_font_description_set_weight(font, PANGO_WEIGHT_NORMAL);
    vte_terminal_set_font(terminal, font);
    pango_font_description_free(font);
    const GdkRGBA background{0.15f, 0.15f, 0.15f, 1.0f};
    const GdkRGBA foreground{0.9f, 0.9f, 0.9f, 1.0f};
    vte_terminal_set_colors(terminal, &foreground, &background, nullptr, 0);

    m_exitHandler =
        g_signal_connect(m_terminal, "child-exited", G_CALLBACK(+[](VteTerminal*, int status, gpointer data) {
                             auto* process = static_cast<Process*>(data);
                             process->exited = true;
                             process->exitStatus = status;
                         }),
                         m_process.get());
}

VteAgentTerminal::~VteAgentTerminal() {
    // The handler holds a bare pointer to the record, and the widget may outlive this object, so
    // it goes before the record can be freed.
    g_signal_handler_disconnect(m_terminal, m_exitHandler);
    if (isRunning()) terminate();
    // A host still showing the widget keeps it alive until it lets go.
    g_object_unref(m_terminal);
}

void VteAgentTerminal::installAsDefault() {
    AgentTerminalSession::setDefaultTerminalMaker([] { return std::make_unique<VteAgentTerminal>(); });
}

void VteAgentTerminal::start(const AgentTerminalLaunch& launch) {
    // The flag is never reset, so a later call does nothing, even after the process ended or
    // failed to start.
    if (m_process->requested) return;
    m_process->requested = true;

    std::vector<std::string> argumentTexts{launch.executable};
    argumentTexts.insert(argumentTexts.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings, so the list must be complete first: growing it could
    // move them.
    for (auto& argument : argumentTexts)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environmentTexts;
    for (const auto& [name, value] : launch.environment)
        environmentTexts.push_back(name + "=" + value);
    std::vector<char*> envv;
    for (auto& entry : environmentTexts)
        envv.push_back(entry.data());
    envv.push_back(nullptr);

    // The spawn may finish after this object is gone; the callback then only
    // reaches the shared process record.
    auto* pending = new std::shared_ptr<Process>(m_process);
    vte_terminal_spawn_async(
        VTE_TERMINAL(m_terminal), VTE_PTY_DEFAULT, nullptr, argv.data(), envv.data(), G_SPAWN_DEFAULT,
        nullptr, nullptr, nullptr, -1, nullptr,
        +[](VteTerminal*, GPid pid, GError* error, gpointer data) {
            // Takes over the heap-allocated share, so both the error path and the normal one free
            // it.
            std::unique_ptr<std::shared_ptr<Process>> owned(static_cast<std::shared_ptr<Process>*>(data));
            auto& process = **owned;
            if (error) {
                process.startFailure = error->message;
                process.exited = true;
                return;
            }
            process.pid = pid;
            // Delivers a hang-up asked for while the pid was still unknown.
            if (process.terminateWhenStarted) process.signalHangUp();
        },
        pending);
}

bool VteAgentTerminal::isRunning() const {
    return m_process->requested && !m_process->exited;
}

void VteAgentTerminal::terminate() {
    // Ending is only requested here: isRunning() stays true until the exit is reported.
    if (!isRunning()) return;
    if (m_process->pid > 0)
        m_process->signalHangUp();
    else
        m_process->terminateWhenStarted = true;
}

Gtk::Widget& VteAgentTerminal::widget() {
    return *Glib::wrap(m_terminal);
}

std::string VteAgentTerminal::text() const {
    char* text = vte_terminal_get_text(VTE_TERMINAL(m_terminal), nullptr, nullptr, nullptr);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

std::optional<int> VteAgentTerminal::exitStatus() const {
    // Still encoded as by waitpid: an exit code of 1 reads as 256.
    return m_process->exitStatus;
}

std::optional<std::string> VteAgentTerminal::startFailure() const {
    return m_process->startFailure;
}

} // namespace morvex
