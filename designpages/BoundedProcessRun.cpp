/*
 * Runs one child with GLib's asynchronous streams on a main context of the calling thread's own,
 * so that feeding input, reading output, waiting for the end and the time limit share one loop.
 * runBoundedProcess starts a write, a read and a wait, whose callbacks each set a done flag in a
 * shared BoundedRun, and the loop turns until all three are set. A time-out or too much output
 * calls kill, which only hastens those callbacks and never skips them. The context must be the
 * thread's default before the operations start, as that decides where their callbacks run.
 */
#include "designpages/BoundedProcessRun.h"

#include "platform/ProcessIdentity.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <gio/gio.h>
#include <gio/gunixoutputstream.h>
#include <glib-unix.h>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace morvex {

namespace {

// The output limit is checked after each chunk, so the buffer can pass it by at most this much
// before it is cut back.
constexpr gsize kBoundedReadChunk = 64 * 1024;

// A session of its own lets the whole tree the child starts be killed with
// it; SIGPIPE goes back to its default, as a shell would give it.
void leadOwnSession(gpointer) {
    // Makes the child the leader of a new process group, which kill() later signals as a whole.
    // This runs between fork and exec, and an ignored signal stays ignored across exec, so without
    // the next line the child would inherit this process's ignored SIGPIPE.
    setsid();
    ::signal(SIGPIPE, SIG_DFL);
}

// The state shared by the callbacks. They all run on the thread that turns the loop, so it needs
// no lock. It owns its GLib objects and releases them at the end.
struct BoundedRun {
    GSubprocess* process = nullptr;
    GCancellable* cancellable = g_cancellable_new();
    // None when the child was already gone at the start; kill() then reaches for the child alone.
    std::optional<ProcessIdentity> identity;
    // The asynchronous write reads from these bytes without copying them, so they must live until
    // it has finished.
    GBytes* input = nullptr;
    std::size_t outputLimit = 0;
    BoundedProcessOutput output;
    bool writingDone = false;
    bool readingDone = false;
    bool waitDone = false;

    bool finished() const { return writingDone && readingDone && waitDone; }

    ~BoundedRun() {
        if (input) g_bytes_unref(input);
        g_object_unref(cancellable);
        if (process) g_object_unref(process);
    }

    // The group goes first, to take the child's descendants along; the forced exit also covers a
    // run without an identity. Cancelling ends a pending read or write even if a process outside
    // the group still holds a pipe open.
    void kill() {
        if (identity) signalProcessGroup(*identity, SIGKILL);
        g_subprocess_force_exit(process);
        g_cancellable_cancel(cancellable);
    }
};

void readMoreOutput(BoundedRun* run);

void outputChunkRead(GObject* source, GAsyncResult* result, gpointer data) {
    auto* run = static_cast<BoundedRun*>(data);
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr);
    // The end of the stream gives empty bytes, an error or a cancelled read gives null; both end
    // the reading and keep what came before.
    gsize size = bytes ? g_bytes_get_size(bytes) : 0;
    if (size == 0) {
        if (bytes) g_bytes_unref(bytes);
        run->readingDone = true;
        return;
    }
    const auto* start = static_cast<const char*>(g_bytes_get_data(bytes, nullptr));
    run->output.standardOutput.append(start, size);
    g_bytes_unref(bytes);
    // With a limit of 100, a total of exactly 100 bytes passes, while 101 bytes are cut to 100 and
    // the child is killed.
    if (run->output.standardOutput.size() > run->outputLimit) {
        run->output.outputTooLarge = true;
        run->output.standardOutput.resize(run->outputLimit);
        run->kill();
        run->readingDone = true;
        return;
    }
    // The next read starts only after this chunk is appended, so one read is pending at a time and
    // the output keeps its order.
    readMoreOutput(run);
}

void readMoreOutput(BoundedRun* run) {
    g_input_stream_read_bytes_async(g_subprocess_get_stdout_pipe(run->process), kBoundedReadChunk,
                                    G_PRIORITY_DEFAULT, run->cancellable, outputChunkRead, run);
}

void boundedInputWritten(GObject* source, GAsyncResult* result, gpointer data) {
    auto* run = static_cast<BoundedRun*>(data);
    // A child that stops reading early gets a broken pipe here; its output
    // and exit status tell what happened.
    g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr);
    // Closing gives the child the end of its input; a child that reads to the end would otherwise
    // wait until the time limit. It happens after a failed write too.
    g_output_stream_close(G_OUTPUT_STREAM(source), nullptr, nullptr);
    run->writingDone = true;
}

void boundedProcessEnded(GObject* source, GAsyncResult* result, gpointer data) {
    auto* run = static_cast<BoundedRun*>(data);
    g_subprocess_wait_finish(G_SUBPROCESS(source), result, nullptr);
    run->waitDone = true;
}

gboolean boundedRunTimedOut(gpointer data) {
    auto* run = static_cast<BoundedRun*>(data);
    run->output.timedOut = true;
    run->kill();
    return G_SOURCE_REMOVE;
}

// A child that ends before reading all of its input must not end this
// process: the write then fails with EPIPE instead of raising SIGPIPE.
void ignoreBrokenPipes() {
    static std::once_flag once;
    // The setting holds for the whole process, and concurrent callers wait here until it is in
    // place.
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        sigaction(SIGPIPE, &action, nullptr);
    });
}

} // namespace

Result<BoundedProcessOutput> runBoundedProcess(BoundedProcessInput input) {
    ignoreBrokenPipes();
    const auto& request = input.request;
    // Neither PATH nor the working directory may choose which program runs.
    if (!request.executable.is_absolute())
        return fail("A program must be named by its absolute path: " + request.executable.string(),
                    "process.launch");

    GSubprocessLauncher* launcher = g_subprocess_launcher_new(GSubprocessFlags(
        G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    if (request.workingDirectory) g_subprocess_launcher_set_cwd(launcher, request.workingDirectory->c_str());
    for (const auto& [name, value] : request.environment)
        g_subprocess_launcher_setenv(launcher, name.c_str(), value.c_str(), TRUE);
    g_subprocess_launcher_set_child_setup(launcher, leadOwnSession, nullptr, nullptr);
    // These pointers borrow from `input`, which lives for the whole call. The list starts with the
    // program itself and must end with a null.
    std::vector<const char*> argv{request.executable.c_str()};
    for (const auto& argument : request.arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
    g_object_unref(launcher);
    if (!process) {
        std::string message = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        return fail(message, "process.launch");
    }

    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    BoundedProcessOutput output;
    {
        // Every callback below holds `run`: it lives until all of them have run.
        BoundedRun run;
        run.process = process;
        if (const char* identifier = g_subprocess_get_identifier(process))
            run.identity = ProcessIdentity::of(std::atoi(identifier));
        run.outputLimit = input.outputLimit;
        run.input = g_bytes_new(input.standardInput.data(), input.standardInput.size());

        GSource* timeout = nullptr;
        if (request.timeout) {
            // A negative time-out counts as zero and so expires at once.
            timeout =
                g_timeout_source_new(static_cast<guint>(std::max<long long>(0, request.timeout->count())));
            g_source_set_callback(timeout, boundedRunTimedOut, &run, nullptr);
            g_source_attach(timeout, context);
        }
        // A blocking pipe would let one large write hold this loop, and with
        // it the time limit, until the child reads everything.
        GOutputStream* standardInput = g_subprocess_get_stdin_pipe(process);
        if (G_IS_UNIX_OUTPUT_STREAM(standardInput))
            g_unix_set_fd_nonblocking(g_unix_output_stream_get_fd(G_UNIX_OUTPUT_STREAM(standardInput)), TRUE,
                                      nullptr);
        // Empty input takes the same way: its callback closes the pipe and sets writingDone.
        gsize inputSize = 0;
        const void* inputData = g_bytes_get_data(run.input, &inputSize);
        g_output_stream_write_all_async(standardInput, inputData, inputSize, G_PRIORITY_DEFAULT,
                                        run.cancellable, boundedInputWritten, &run);
        readMoreOutput(&run);
        // Never cancelled: a killed child still has to be reaped.
        g_subprocess_wait_async(process, nullptr, boundedProcessEnded, &run);
        // The child's end alone is not enough, as output may still wait in the pipe.
        while (!run.finished())
            g_main_context_iteration(context, TRUE);
        // Destroyed before `run` goes, because the source holds a pointer to it.
        if (timeout) {
            g_source_destroy(timeout);
            g_source_unref(timeout);
        }
        // A child that exits just as a bound is passed still gets no exit status.
        if (!run.output.timedOut && !run.output.outputTooLarge && g_subprocess_get_if_exited(process))
            run.output.exitStatus = g_subprocess_get_exit_status(process);
        output = std::move(run.output);
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return output;
}

} // namespace morvex
