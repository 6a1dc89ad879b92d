/*
 * Obtains a page's design as HTML in one of two ways. The preferred way runs the bundled
 * extraction script in the page, hands the JSON text it answers to a Node.js process on a separate
 * thread and posts the resulting HTML to the queue. The other runs a script supplied by the caller
 * that answers with the HTML directly. capture() goes straight to the second way when the
 * extractor or Node.js is not found, and turns to it when the first way fails, except after a
 * cancellation.
 */
#include "designpages/AuthoredStyleCapture.h"

#include "platform/AtomicFile.h"
#include "platform/JsonWriter.h"
#include "platform/Uuid.h"

#include <array>
#include <cmath>
#include <gio/gio.h>
#include <glib.h>
#include <memory>
#include <thread>
#include <unistd.h>

namespace morvex::AuthoredStyleCapture {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFolderName = "CaptureRuntime";
constexpr std::string_view kExtractorName = "extract.js";
constexpr std::string_view kPrunerName = "prune.mjs";
// The extraction script is ours and small; anything larger is not it.
constexpr std::size_t kLargestExtractorBytes = 4 * 1024 * 1024;
constexpr std::array<std::string_view, 2> kSystemNodes = {"/usr/local/bin/node", "/usr/bin/node"};

Error corrupt() {
    return Error{"The captured design could not be read.", std::string(kCorruptCode)};
}

bool isExecutableFile(const fs::path& file) {
    std::error_code error;
    // A folder can carry the execute permission too, so the check for a regular file comes first.
    return fs::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
}

std::string executableFolder() {
    std::error_code error;
    auto self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

// Removes the folder with its contents on every way out of the owning function, early error
// returns included. Removal errors are dropped because a destructor must not throw.
struct TemporaryFolder {
    fs::path path;
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

// One Node.js run with exactly PATH and HOME in its environment and its
// output thrown away, killed when `timeLimit` passes. Its exit status, or
// none when it was killed or ended by a signal.
Result<std::optional<int>> runPruner(const fs::path& node, const std::vector<std::string>& arguments,
                                     const fs::path& home, std::chrono::milliseconds timeLimit) {
    // A context of its own, made the thread's default before the asynchronous wait starts,
    // delivers that wait's completion here. The function can therefore block on a worker thread
    // without relying on the application's main loop.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    std::string pathEntry = "PATH=/usr/bin:/bin";
    std::string homeEntry = "HOME=" + home.string();
    std::array<const char*, 3> environment = {pathEntry.c_str(), homeEntry.c_str(), nullptr};
    // This replaces the inherited environment instead of adding to it.
    g_subprocess_launcher_set_environ(launcher, const_cast<char**>(environment.data()));
    g_subprocess_launcher_set_cwd(launcher, home.c_str());
    g_subprocess_launcher_set_stdin_file_path(launcher, "/dev/null");
    std::vector<const char*> argv = {node.c_str()};
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
    g_object_unref(launcher);
    // Starts as a success holding no status, which is what remains when the process ends by a
    // signal.
    Result<std::optional<int>> outcome = std::optional<int>();
    if (!process) {
        outcome =
            fail(std::string("Node.js could not be started: ") + (error ? error->message : "unknown error"));
        g_clear_error(&error);
    } else {
        struct Wait {
            bool ended = false;
        } wait;
        // The callback writes to a variable on this stack frame, so the function must not leave
        // before it has run; the loop below makes sure of that.
        g_subprocess_wait_async(
            process, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                g_subprocess_wait_finish(G_SUBPROCESS(source), result, nullptr);
                static_cast<Wait*>(data)->ended = true;
            },
            &wait);
        GSource* watchdog = g_timeout_source_new(static_cast<guint>(timeLimit.count()));
        g_source_set_callback(
            watchdog,
            [](gpointer data) -> gboolean {
                // Killing the process does not end the loop by itself. Its end completes the
                // pending wait, and that sets the flag.
                g_subprocess_force_exit(G_SUBPROCESS(data));
                return G_SOURCE_REMOVE;
            },
            process, nullptr);
        g_source_attach(watchdog, context);
        while (!wait.ended)
            g_main_context_iteration(context, TRUE);
        // After a normal end the timer is still pending, so it is removed before the process it
        // points to is released.
        g_source_destroy(watchdog);
        g_source_unref(watchdog);
        if (g_subprocess_get_if_exited(process))
            outcome = std::optional<int>(g_subprocess_get_exit_status(process));
        g_object_unref(process);
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return outcome;
}

// The settled value of a page run when it is a non-empty string.
std::optional<std::string> nonEmptyText(const std::string& json) {
    auto value = parseJson(json);
    if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) return std::nullopt;
    return value->get<std::string>();
}

bool isCancellation(const Error& error) {
    return error.code == kCancelledCode;
}

} // namespace

std::optional<fs::path> resources() {
    std::vector<fs::path> candidates;
    if (auto folder = executableFolder(); !folder.empty())
        candidates.push_back(fs::path(folder) / ".." / "share" / "morvex" / kFolderName);
    candidates.push_back(fs::path(MORVEX_SOURCE_RESOURCES_DIR) / kFolderName);
    for (const auto& candidate : candidates) {
        std::error_code error;
        if (fs::is_directory(candidate, error)) return candidate.lexically_normal();
    }
    return std::nullopt;
}

std::optional<fs::path> nodeExecutable(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string_view::npos) end = path.size();
        // Empty entries are skipped instead of standing for the current folder: "/a::/b" tries
        // /a/node, then /b/node, and after those the fixed system locations.
        if (end > start) {
            fs::path candidate = fs::path(std::string(path.substr(start, end - start))) / "node";
            if (isExecutableFile(candidate)) return candidate;
        }
        start = end + 1;
    }
    for (auto candidate : kSystemNodes)
        if (isExecutableFile(candidate)) return fs::path(candidate);
    return std::nullopt;
}

std::optional<fs::path> nodeExecutable() {
    const char* path = g_getenv("PATH");
    // An unset PATH counts as an empty one, which leaves just the system locations.
    return nodeExecutable(path ? std::string_view(path) : std::string_view());
}

std::optional<std::string> extractor() {
    auto folder = resources();
    if (!folder) return std::nullopt;
    auto text = readFile(*folder / kExtractorName, kLargestExtractorBytes);
    if (!text) return std::nullopt;
    return std::move(*text);
}

Result<std::string> pruneBlocking(const std::string& json, const fs::path& node, const fs::path& pruneScript,
                                  std::chrono::milliseconds timeLimit) {
    // The random name keeps simultaneous runs apart. The folder holds the input and the output and
    // also serves as the process's home and working folder.
    TemporaryFolder work{fs::path(g_get_tmp_dir()) / ("morvex-capture-" + Uuid::random().toString())};
    TRY_VOID(ensureDirectory(work.path));
    const fs::path input = work.path / "input.json";
    const fs::path output = work.path / "output.html";
    TRY_VOID(writeFileAtomically(input, json));
    auto status =
        TRY(runPruner(node, {pruneScript.string(), input.string(), output.string()}, work.path, timeLimit));
    // An empty status compares unequal to 0, so a run that was killed is reported the same way as
    // one with a failing exit status.
    if (status != 0) return std::unexpected(corrupt());
    auto html = TRY(readFile(output, kLargestOutputBytes));
    // An exit status of 0 is not enough: the output must contain both markers to be accepted.
    if (html.find(kDesignRootMarker) == std::string::npos ||
        html.find(kAuthoredCSSMarker) == std::string::npos)
        return std::unexpected(corrupt());
    return html;
}

void prune(std::string json, fs::path node, MainQueue& queue, std::function<void(Result<std::string>)> done) {
    auto folder = resources();
    std::error_code error;
    // In this case `done` runs during the call, on the calling thread; otherwise it arrives
    // through the queue.
    if (!folder || !fs::is_regular_file(*folder / kPrunerName, error))
        return done(fail("The capture runtime's pruning script is missing.", "file.missing"));
    // Nothing joins this thread, so the queue it refers to must still exist when the run finishes.
    std::thread([json = std::move(json), node = std::move(node), script = *folder / kPrunerName, &queue,
                 done = std::move(done)]() mutable {
        auto html = pruneBlocking(json, node, script);
        queue.post([html = std::move(html), done = std::move(done)]() mutable { done(std::move(html)); });
    }).detach();
}

void fallback(const AuthoredStyleCapturePage& page, const std::string& fallbackBody,
              std::function<void(Result<std::string>)> done) {
    double zoom = std::isfinite(page.pageZoom) ? page.pageZoom : 1;
    // Script calls here take no arguments, so the zoom is written into the
    // body, as JSON so that no locale's decimal comma reaches the script.
    std::string body = "const capturePageZoom = " + nlohmann::json(zoom).dump() + ";\n" + fallbackBody;
    page.runAsync(std::move(body), [done = std::move(done)](Result<std::string> answer) {
        if (!answer) return done(std::unexpected(std::move(answer).error()));
        auto text = nonEmptyText(*answer);
        if (!text) return done(std::unexpected(corrupt()));
        done(std::move(*text));
    });
}

void capture(AuthoredStyleCapturePage page, std::string fallbackBody, MainQueue& queue,
             std::function<void(Result<std::string>)> done) {
    auto script = extractor();
    auto node = nodeExecutable();
    if (!script || !node) return fallback(page, fallbackBody, std::move(done));
    // The page is needed for the extraction and perhaps again for the fallback, long after this
    // function has returned, so the callbacks share ownership of it.
    auto shared = std::make_shared<AuthoredStyleCapturePage>(std::move(page));
    // The completion callback is passed in at the moment of failure instead of being captured,
    // because the success path needs to hold it as well. Each path hands it on once.
    auto onFailure = [shared, fallbackBody = std::move(fallbackBody)](
                         std::function<void(Result<std::string>)> finish, const Error& failure) {
        if (isCancellation(failure)) return finish(std::unexpected(failure));
        fallback(*shared, fallbackBody, std::move(finish));
    };
    shared->runAsync(std::move(*script), [&queue, node = std::move(*node), onFailure = std::move(onFailure),
                                          done = std::move(done)](Result<std::string> answer) mutable {
        if (!answer) return onFailure(std::move(done), answer.error());
        auto value = parseJson(*answer);
        // The extractor's answer is JSON text inside a JSON string: "{\"a\":1}" is unwrapped to
        // {"a":1} before it goes to the pruner. Any other type counts as a failed extraction.
        if (!value || !value->is_string()) return onFailure(std::move(done), corrupt());
        prune(value->get<std::string>(), std::move(node), queue,
              [onFailure = std::move(onFailure), done = std::move(done)](Result<std::string> html) mutable {
                  if (html) return done(std::move(html));
                  // A failed prune also leads back to the page, where the fallback script runs as
                  // a second, independent attempt.
                  onFailure(std::move(done), html.error());
              });
    });
}

} // namespace morvex::AuthoredStyleCapture
