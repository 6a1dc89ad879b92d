/*
 * Starts a program through GLib's subprocess launcher and then signals it or waits for it. spawn()
 * checks the path, fills in missing descriptors, hands environment, folder, descriptors and
 * arguments to the launcher, and wraps the resulting GSubprocess. From then on the object holds
 * just that one reference, which the destructor gives back.
 */
#include "agent/ChildProcess.h"

#include <csignal>
#include <fcntl.h>
#include <gio/gio.h>

namespace morvex {

namespace {

// Runs in the child before exec. The application ignores SIGPIPE for its own
// pipes; the programs it starts expect the default.
void restoreSignals(gpointer) {
    ::signal(SIGPIPE, SIG_DFL);
}

// O_CLOEXEC keeps the descriptor from leaking into other programs started meanwhile; the launcher
// duplicates it onto the child's standard stream.
UniqueFd nullDevice(int flags) {
    return UniqueFd(::open("/dev/null", flags | O_CLOEXEC));
}

} // namespace

Environment currentEnvironment() {
    Environment environment;
    gchar** variables = g_get_environ();
    for (gchar** variable = variables; variable && *variable; ++variable) {
        std::string text = *variable;
        // Splits at the first equals sign, since values may hold more: "A=b=c" gives the name "A"
        // and the value "b=c".
        auto equals = text.find('=');
        if (equals == std::string::npos) continue;
        environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    g_strfreev(variables);
    return environment;
}

Result<std::unique_ptr<ChildProcess>> ChildProcess::spawn(const ChildProcessRequest& request, UniqueFd input,
                                                          UniqueFd output, UniqueFd errors) {
    if (!request.executable.is_absolute())
        return fail("A program must be named by its absolute path: " + request.executable.string(),
                    "process");
    // Filled in explicitly because, with no flags set, GLib would let the child inherit this
    // process's output and error.
    if (!input) input = nullDevice(O_RDONLY);
    if (!output) output = nullDevice(O_WRONLY);
    if (!errors) errors = nullDevice(O_WRONLY);

    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    std::vector<std::string> variables;
    for (const auto& [name, value] : request.environment)
        variables.push_back(name + "=" + value);
    // These pointers borrow from `variables`, so that vector must be complete first: growing it
    // could move the strings and leave the pointers dangling.
    std::vector<const char*> environment;
    for (const auto& variable : variables)
        environment.push_back(variable.c_str());
    environment.push_back(nullptr);
    g_subprocess_launcher_set_environ(launcher, const_cast<gchar**>(environment.data()));
    if (!request.workingDirectory.empty())
        g_subprocess_launcher_set_cwd(launcher, request.workingDirectory.c_str());
    // release() gives up ownership as the launcher takes it; keeping it here as well would close
    // the descriptors twice.
    g_subprocess_launcher_take_stdin_fd(launcher, input.release());
    g_subprocess_launcher_take_stdout_fd(launcher, output.release());
    g_subprocess_launcher_take_stderr_fd(launcher, errors.release());
    g_subprocess_launcher_set_child_setup(launcher, restoreSignals, nullptr, nullptr);

    std::vector<const char*> argv;
    argv.push_back(request.executable.c_str());
    for (const auto& argument : request.arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
    // Freeing the launcher closes this process's copies of the child's ends.
    g_object_unref(launcher);
    if (!process) {
        std::string message = error ? error->message : "The program could not be started.";
        if (error) g_error_free(error);
        return fail(message, "process");
    }
    return std::unique_ptr<ChildProcess>(new ChildProcess(process));
}

ChildProcess::~ChildProcess() {
    g_object_unref(m_process);
}

void ChildProcess::terminate() {
    g_subprocess_send_signal(m_process, SIGTERM);
}

// Sends SIGKILL, which the child cannot catch or put off, unlike the SIGTERM of terminate().
void ChildProcess::kill() {
    g_subprocess_force_exit(m_process);
}

int ChildProcess::waitBlocking() {
    // The exit queries below are valid only after the wait has returned.
    g_subprocess_wait(m_process, nullptr, nullptr);
    if (g_subprocess_get_if_exited(m_process)) return g_subprocess_get_exit_status(m_process);
    if (g_subprocess_get_if_signaled(m_process)) return g_subprocess_get_term_sig(m_process);
    return -1;
}

} // namespace morvex
