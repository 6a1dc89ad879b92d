#pragma once

#include "platform/Error.h"
#include "platform/MainQueue.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

struct DesignPageSourceRequest {
    std::string source;
    // The page's private files by relative name ("fork/Card.tsx").
    std::map<std::string, std::string> files;
    // The project's Storybook folder: the compilers load from there.
    std::filesystem::path root;
};

// Bounds on the check's child: a project's compiler that hangs or floods its
// output ends the check as incomplete instead of holding the save.
struct DesignPageSourceCheckOptions {
    // The developer PATH when the caller has it; else it is worked out on the worker.
    std::optional<std::string> developerPath = std::nullopt;
    std::chrono::milliseconds timeLimit{30'000};
    std::size_t outputLimit = 1024 * 1024;
};

// The syntax check a design page's source passes before it is saved: the
// compiler the project itself carries (its "typescript", else its "esbuild")
// transpiles the page and each of its script files on its own, in a Node.js
// child run in the project's Storybook folder. Type errors and unresolved
// imports are not its business, and nothing is executed or written. Without
// Node.js or either compiler the check is skipped ("unavailable"): a save
// never waits for tools the person has not installed.
struct DesignPageSourceValidator {
    static constexpr std::string_view kErrorCode = "designPageRender";
    static constexpr std::string_view kIncompleteMessage =
        "The project compiler could not complete the source syntax check; source was not saved.";
    static constexpr std::string_view kSyntaxErrorsLead = "Source syntax check failed before saving:\n";

    using Request = DesignPageSourceRequest;
    using Options = DesignPageSourceCheckOptions;

    // Runs validate() on a worker and hands its answer to `done` on `queue`,
    // which must outlive the check. Never blocks the calling thread.
    static void check(Request request, MainQueue& queue, std::function<void(Result<std::string>)> done,
                      Options options = {});

    // The check itself, blocking until the child has ended: for workers.
    // Answers the compiler's name, "typescript", "esbuild" or "unavailable".
    static Result<std::string> validate(const Request& request, const Options& options = {});

    // What the child is sent: the page as "Page.tsx" and the private script
    // files (".tsx", ".ts", ".jsx", ".js", but no ".d.ts").
    static nlohmann::json requestObject(std::string_view source,
                                        const std::map<std::string, std::string>& files);

    // The compiler's name from the child's reply, or the refusal it carries.
    static Result<std::string> interpretReply(std::optional<int> exitStatus, std::string_view output);
};

} // namespace morvex
