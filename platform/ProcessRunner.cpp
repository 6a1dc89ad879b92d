/*
 * Starts child processes through GSubprocess, either to collect their output or to leave them
 * running with their output going to a file. A collected run spawns on a short-lived thread, hops
 * back to the caller's main context, and ends in runCommunicated, where a normal end and a
 * time-out meet. The blocking form is the same run driven by a private context. A launched child
 * is watched by an asynchronous wait that shares its state with the handle. Callbacks arrive only
 * while the context that was current at the start is being iterated.
 */
#include "platform/ProcessRunner.h"

#include <csignal>
#include <fcntl.h>
#include <gio/gio.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace morvex {

namespace {

// Runs in the child between fork and exec: a session of its own makes the
// child the leader of a new process group without a controlling terminal.
// The application ignores SIGPIPE for its own pipes, and an ignored signal
// survives exec: children get the default back, as a shell would give them.
void becomeSessionLeader(gpointer) {
    setsid();
    ::signal(SIGPIPE, SIG_DFL);
}

// Takes ownership of the error and frees it, so the caller must not touch it afterwards.
std::string takeMessage(GError* error) {
    std::string message = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return message;
}

// The caller owns the launcher and unrefs it once the spawn is done. TRUE lets a requested
// variable replace an inherited one of the same name.
GSubprocessLauncher* makeLauncher(const ProcessRequest& request, GSubprocessFlags flags) {
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(flags);
    if (request.workingDirectory) g_subprocess_launcher_set_cwd(launcher, request.workingDirectory->c_str());
    for (const auto& [name, value] : request.environment)
        g_subprocess_launcher_setenv(launcher, name.c_str(), value.c_str(), TRUE);
    g_subprocess_launcher_set_child_setup(launcher, becomeSessionLeader, nullptr, nullptr);
    return launcher;
}

// On success the caller owns the returned reference to the process.
Result<GSubprocess*> spawn(GSubprocessLauncher* launcher, const ProcessRequest& request) {
    if (!request.executable.is_absolute())
        return fail("A program must be named by its absolute path: " + request.executable.string(),
                    "process.launch");
    // The array only borrows the request's strings, so the request must stay unchanged until the
    // spawn returns.
    std::vector<const char*> argv;
    argv.push_back(request.executable.c_str());
    for (const auto& argument : request.arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
    if (!process) return fail(takeMessage(error), "process.launch");
    return process;
}

// GLib gives no identifier once it has seen the child end. The 0 returned then makes
// ProcessIdentity::of answer none.
int processID(GSubprocess* process) {
    const char* identifier = g_subprocess_get_identifier(process);
    return identifier ? std::atoi(identifier) : 0;
}

// Uses up the caller's reference; null gives empty text. The size is passed along, so output with
// zero bytes in it is kept whole.
std::string bytesText(GBytes* bytes) {
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data ? data : "", size);
    g_bytes_unref(bytes);
    return text;
}

// Runs `work` on a later turn of `context`, whichever thread asks.
void runLaterOn(GMainContext* context, std::function<void()> work) {
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    // The context holds its own reference from here on, and the source's destroy notice deletes
    // the copied function after it has run.
    g_source_attach(source, context);
    g_source_unref(source);
}

// What one collected run needs until its end. It is created in communicate, handed through the
// callbacks as a raw pointer, and deleted in runCommunicated, which lets go of the process and
// stops a timer still pending.
struct Run {
    GSubprocess* process = nullptr;
    GCancellable* cancellable = g_cancellable_new();
    GSource* timeout = nullptr;
    // None when the child had already ended at the lookup; the time-out then kills only through
    // GSubprocess.
    std::optional<ProcessIdentity> identity;
    bool timedOut = false;
    ProcessCompletion done;

    ~Run() {
        if (timeout) {
            g_source_destroy(timeout);
            g_source_unref(timeout);
        }
        g_object_unref(cancellable);
        g_object_unref(process);
    }
};

// Only marks, kills and cancels; it neither completes nor frees the run. The cancelled read still
// ends in runCommunicated, which reports the time-out, so `done` is called from one place.
gboolean runTimedOut(gpointer data) {
    auto* run = static_cast<Run*>(data);
    run->timedOut = true;
    // Whatever the child started may hold its pipes open; it goes too.
    if (run->identity) signalProcessGroup(*run->identity, SIGKILL);
    g_subprocess_force_exit(run->process);
    g_cancellable_cancel(run->cancellable);
    return G_SOURCE_REMOVE;
}

void runCommunicated(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Run> run(static_cast<Run*>(data));
    GBytes* standardOutput = nullptr;
    GBytes* standardError = nullptr;
    GError* error = nullptr;
    bool finished = g_subprocess_communicate_finish(G_SUBPROCESS(source), result, &standardOutput,
                                                    &standardError, &error);
    ProcessOutput output;
    output.standardOutput = bytesText(standardOutput);
    output.standardError = bytesText(standardError);
    // Asked before `finished`, because the cancel makes the read fail and that error would hide
    // the time-out.
    if (run->timedOut) {
        if (error) g_error_free(error);
        output.timedOut = true;
        run->done(std::move(output));
        return;
    }
    if (!finished) {
        run->done(fail(takeMessage(error), "process.read"));
        return;
    }
    // An exit status exists only for a child that exited by itself; after a signal the field stays
    // empty.
    if (g_subprocess_get_if_exited(run->process))
        output.exitStatus = g_subprocess_get_exit_status(run->process);
    run->done(std::move(output));
}

// Reads the spawned child's outputs on `context`, which runs `done` with them.
void communicate(GSubprocess* process, const ProcessRequest& request, ProcessCompletion done,
                 GMainContext* context) {
    auto* run = new Run;
    run->process = process;
    // Looked up before any waiting, while the child is most likely still there to give its start
    // time.
    run->identity = ProcessIdentity::of(processID(run->process));
    run->done = std::move(done);
    if (request.timeout) {
        // A negative limit counts as 0: -5 ms would otherwise turn into a huge unsigned wait.
        run->timeout =
            g_timeout_source_new(static_cast<guint>(std::max<long long>(0, request.timeout->count())));
        g_source_set_callback(run->timeout, runTimedOut, run, nullptr);
        g_source_attach(run->timeout, context);
    }
    g_subprocess_communicate_async(run->process, nullptr, run->cancellable, runCommunicated, run);
}

} // namespace

// The context is chosen here, on the calling thread, since the new thread has a different default.
void ProcessRunner::run(ProcessRequest request, ProcessCompletion done) {
    // Forking copies the page tables of this whole process, which for an
    // application holding hundreds of web views' worth of memory takes tens
    // of milliseconds: it happens on a thread of its own, and the child is
    // read from the calling thread's context as before.
    GMainContext* context = g_main_context_ref_thread_default();
    // This thread never calls `done`: a failed spawn is also carried back to the context, so the
    // caller sees both outcomes on the same thread.
    std::thread([request = std::move(request), done = std::move(done), context]() mutable {
        GSubprocessLauncher* launcher = makeLauncher(
            request, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE));
        auto spawned = spawn(launcher, request);
        g_object_unref(launcher);
        runLaterOn(context, [request = std::move(request), done = std::move(done),
                             spawned = std::move(spawned), context]() mutable {
            if (!spawned)
                done(std::unexpected(spawned.error()));
            else
                communicate(*spawned, request, std::move(done), context);
        });
        g_main_context_unref(context);
    }).detach();
}

// The private context must be the thread's default before run is called, for run picks its context
// from there. The completion writes to a local by reference, which holds because the loop doesn't
// leave before the result is set.
Result<ProcessOutput> ProcessRunner::runBlocking(ProcessRequest request) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    std::optional<Result<ProcessOutput>> result;
    run(std::move(request), [&result](Result<ProcessOutput> finished) { result = std::move(finished); });
    while (!result)
        g_main_context_iteration(context, TRUE);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return std::move(*result);
}

// Shared by the handle and the pending wait, so whichever lets go last releases the process
// object.
struct LaunchedProcess::State {
    GSubprocess* process = nullptr;
    GCancellable* cancellable = g_cancellable_new();
    bool running = true;
    std::function<void()> exitHandler;

    ~State() {
        g_object_unref(cancellable);
        g_object_unref(process);
    }
};

Result<std::unique_ptr<LaunchedProcess>> ProcessRunner::launch(ProcessRequest request,
                                                               const std::filesystem::path& outputFile) {
    // Without O_CREAT a missing file is an error. O_APPEND puts each write at the file's end, so
    // the child's two streams don't overwrite each other.
    int output = open(outputFile.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (output < 0) return fail("Could not open " + outputFile.string() + " for writing.", "process.output");
    // The launcher takes over and closes each descriptor it is given, so the two streams need one
    // each.
    int errors = fcntl(output, F_DUPFD_CLOEXEC, 0);
    if (errors < 0) {
        close(output);
        return fail("Could not open " + outputFile.string() + " for writing.", "process.output");
    }
    GSubprocessLauncher* launcher = makeLauncher(request, G_SUBPROCESS_FLAGS_NONE);
    g_subprocess_launcher_take_stdout_fd(launcher, output);
    g_subprocess_launcher_take_stderr_fd(launcher, errors);
    auto spawned = spawn(launcher, request);
    g_object_unref(launcher);
    if (!spawned) return std::unexpected(spawned.error());

    int pid = processID(*spawned);
    // A child that ended before the lookup gets start time 0, which terminate reads as "identity
    // not confirmed".
    auto identity = ProcessIdentity::of(pid).value_or(ProcessIdentity{pid, 0});
    return std::unique_ptr<LaunchedProcess>(new LaunchedProcess(*spawned, identity));
}

LaunchedProcess::LaunchedProcess(GSubprocess* process, ProcessIdentity identity)
    : m_identity(identity), m_state(std::make_shared<State>()) {
    m_state->process = process;
    g_subprocess_wait_async(
        process, m_state->cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // The wait holds its own share of the state, freed on each way out of this callback.
            std::unique_ptr<std::shared_ptr<State>> state(static_cast<std::shared_ptr<State>*>(data));
            GError* error = nullptr;
            bool waited = g_subprocess_wait_finish(G_SUBPROCESS(source), result, &error);
            // Cancelled means the handle was destroyed, not that the child ended, so nothing is
            // reported.
            if (!waited && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                g_error_free(error);
                return;
            }
            if (error) g_error_free(error);
            (*state)->running = false;
            // The handler is moved out before the call, so it may destroy the handle or set
            // another handler while it runs.
            if (auto handler = std::move((*state)->exitHandler)) handler();
        },
        new std::shared_ptr<State>(m_state));
}

LaunchedProcess::~LaunchedProcess() {
    // Cleared as well as cancelled: a wait that had already finished may still deliver its
    // callback, and must then find no handler.
    m_state->exitHandler = nullptr;
    g_cancellable_cancel(m_state->cancellable);
}

bool LaunchedProcess::isRunning() const {
    return m_state->running;
}

// Replaces an earlier handler. One set after the end was seen is not called, so check isRunning
// when setting it late.
void LaunchedProcess::setExitHandler(std::function<void()> handler) {
    m_state->exitHandler = std::move(handler);
}

void LaunchedProcess::terminate() {
    // The leader may be gone while what it started still runs; those are
    // found by their group and confirmed by their start time.
    if (m_identity.startTime != 0) signalProcessGroup(m_identity, SIGTERM);
    // Reaches the child even when its start time is unknown and the group was skipped.
    if (m_state->running) g_subprocess_send_signal(m_state->process, SIGTERM);
}

} // namespace morvex
