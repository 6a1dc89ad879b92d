#pragma once

#include "platform/Error.h"
#include "platform/MainQueue.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// The rendered story a capture reads: a way to run an async function body
// in the page's own script world (its settled value answered as JSON), and
// the view's page zoom.
struct AuthoredStyleCapturePage {
    using Answer = std::function<void(Result<std::string> json)>;
    std::function<void(std::string body, Answer done)> runAsync;
    double pageZoom = 1;
};

// Turns a rendered story into a standalone design document that keeps the
// CSS the project's authors wrote. The preferred road runs the extraction
// script (CaptureRuntime/extract.js) in the page and hands its JSON to the
// pruning script (CaptureRuntime/prune.mjs) run by Node.js in a fresh
// temporary folder, with nothing of this process's environment but a plain
// PATH and that folder as HOME, for at most 15 seconds. When a script or
// Node.js is missing, or that road fails in any way but cancellation, the
// built-in capture freezes the page's computed styles instead.
namespace AuthoredStyleCapture {

inline constexpr std::string_view kDesignRootMarker = "data-morvex-design-root";
inline constexpr std::string_view kAuthoredCSSMarker = "data-morvex-authored-css";
// The error of a page run that was cancelled: it ends the capture, with no fallback.
inline constexpr std::string_view kCancelledCode = "cancelled";
// A result that is not a design document.
inline constexpr std::string_view kCorruptCode = "file.corrupt";
inline constexpr std::chrono::milliseconds kPruneTimeLimit{15'000};
// The largest design document read back from the pruning script.
inline constexpr std::size_t kLargestOutputBytes = 128 * 1024 * 1024;

// The folder of the two scripts: beside the installed program
// ("share/morvex/CaptureRuntime"), else in the source tree of this build.
std::optional<std::filesystem::path> resources();

// The first executable "node" in a folder of `path` (":"-separated, empty
// entries skipped), else in the usual system folders.
std::optional<std::filesystem::path> nodeExecutable(std::string_view path);
// With this process's PATH.
std::optional<std::filesystem::path> nodeExecutable();

// The extraction script's text; none when the folder, the file or the read is missing.
std::optional<std::string> extractor();

// Runs `pruneScript` with Node.js on `json` as the preferred road does and
// answers its HTML; for workers, as it blocks until the child has ended.
Result<std::string> pruneBlocking(const std::string& json, const std::filesystem::path& node,
                                  const std::filesystem::path& pruneScript,
                                  std::chrono::milliseconds timeLimit = kPruneTimeLimit);

// The pruning road on a worker with the installed script; `done` runs on `queue`.
void prune(std::string json, std::filesystem::path node, MainQueue& queue,
           std::function<void(Result<std::string>)> done);

// The fallback road alone: runs `fallbackBody` in the page with
// `capturePageZoom` declared as the page's zoom; its answer must be a
// non-empty string, else the capture is corrupt.
void fallback(const AuthoredStyleCapturePage& page, const std::string& fallbackBody,
              std::function<void(Result<std::string>)> done);

// Captures the page: the preferred road, else `fallbackBody`, an async
// function body that may read `capturePageZoom` and answers the document as
// a string. `done` runs once, on `queue`, which outlives the capture.
void capture(AuthoredStyleCapturePage page, std::string fallbackBody, MainQueue& queue,
             std::function<void(Result<std::string>)> done);

} // namespace AuthoredStyleCapture

} // namespace morvex
