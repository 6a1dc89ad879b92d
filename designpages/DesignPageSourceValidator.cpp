/*
 * Checks the syntax of a page's source and its script files by running a small Node.js script that
 * borrows the project's own TypeScript or esbuild. The sources go to the script as one JSON object
 * on standard input, and one JSON reply comes back. A clean reply yields the name of the compiler
 * used; syntax errors and an unfinished check both become errors with the same code, told apart by
 * message. When Node.js or both compilers are absent, the result is a success that reads
 * "unavailable", so callers must not take success alone as proof that anything was checked.
 */
#include "designpages/DesignPageSourceValidator.h"

#include "designpages/BoundedProcessRun.h"
#include "platform/JsonWriter.h"
#include "storybook/DeveloperPath.h"

#include <algorithm>
#include <array>
#include <thread>

namespace morvex {

namespace {

// Loads the compilers as the project would (from its Storybook folder), reads
// the whole request before writing, and prints one line of JSON. Any failure
// other than a missing compiler prints nothing and exits with 1.
constexpr std::string_view kCheckScript = R"JS(
const { createRequire } = require("node:module");
const path = require("node:path");
const projectRequire = createRequire(path.join(process.argv[1], "package.json"));
const missing = (error, name) =>
  error && error.code === "MODULE_NOT_FOUND" && String(error.message).includes(`'${name}'`);
const reply = (value) => process.stdout.write(JSON.stringify(value) + "\n");
const chunks = [];
process.stdin.on("data", (chunk) => chunks.push(chunk));
process.stdin.on("end", () => {
  try {
    const request = JSON.parse(Buffer.concat(chunks).toString("utf8"));
    const names = Object.keys(request);
    let ts;
    try {
      ts = projectRequire("typescript");
    } catch (error) {
      if (!missing(error, "typescript")) throw error;
    }
    // TypeScript 7's package exports no compiler interface to Node.js; such a
    // project is checked with esbuild, as one without TypeScript.
    if (typeof ts?.transpileModule === "function") {
      const errors = [];
      for (const name of names) {
        const result = ts.transpileModule(request[name], {
          fileName: name,
          reportDiagnostics: true,
          compilerOptions: {
            jsx: ts.JsxEmit.Preserve,
            target: ts.ScriptTarget.ESNext,
            module: ts.ModuleKind.ESNext,
          },
        });
        for (const diagnostic of result.diagnostics ?? []) {
          if (diagnostic.category !== ts.DiagnosticCategory.Error) continue;
          let line = 1;
          let column = 1;
          if (diagnostic.file && diagnostic.start !== undefined) {
            const at = diagnostic.file.getLineAndCharacterOfPosition(diagnostic.start);
            line = at.line + 1;
            column = at.character + 1;
          }
          const message = ts.flattenDiagnosticMessageText(diagnostic.messageText, "\n");
          errors.push(`${name}:${line}:${column}: ${message}`);
        }
      }
      return reply({ compiler: "typescript", errors });
    }
    let esbuild;
    try {
      esbuild = projectRequire("esbuild");
    } catch (error) {
      if (!missing(error, "esbuild")) throw error;
      return reply({ compiler: "unavailable" });
    }
    const errors = [];
    for (const name of names) {
      try {
        esbuild.transformSync(request[name], { loader: name.split(".").pop(), sourcefile: name });
      } catch (failure) {
        for (const error of failure.errors ?? []) {
          const line = error.location?.line ?? 1;
          const column = error.location ? error.location.column + 1 : 1;
          errors.push(`${name}:${line}:${column}: ${error.text}`);
        }
      }
    }
    reply({ compiler: "esbuild", errors });
  } catch {
    process.exit(1);
  }
});
)JS";

Error sourceCheckError(std::string message) {
    return Error{std::move(message), std::string(DesignPageSourceValidator::kErrorCode)};
}

// Decides by the last extension of the file name: "fork/lib/util.ts" is checked, while
// "types.d.ts", "notes.css" and "util.mjs" are not. The comparison is case-sensitive, so "A.TSX"
// is left out too.
bool isCheckedScriptName(std::string_view name) {
    if (name.ends_with(".d.ts")) return false;
    // Cut down to the base name first, so that a point in a folder name, as in "v1.ts/readme", is
    // not taken for the start of an extension.
    auto base = name.substr(name.rfind('/') == std::string_view::npos ? 0 : name.rfind('/') + 1);
    auto point = base.rfind('.');
    if (point == std::string_view::npos) return false;
    auto extension = base.substr(point + 1);
    static constexpr std::array<std::string_view, 4> kExtensions{"tsx", "ts", "jsx", "js"};
    return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

} // namespace

nlohmann::json DesignPageSourceValidator::requestObject(std::string_view source,
                                                        const std::map<std::string, std::string>& files) {
    nlohmann::json request = nlohmann::json::object();
    for (const auto& [name, text] : files)
        if (isCheckedScriptName(name)) request[name] = text;
    // Set after the loop, so the page's source wins over an entry in `files` with the same name.
    // The names used as keys come back in the error lines.
    request["Page.tsx"] = std::string(source);
    return request;
}

// Turns the script's exit status and output into the final result. It touches no process, so it
// can be called with any status and text.
Result<std::string> DesignPageSourceValidator::interpretReply(std::optional<int> exitStatus,
                                                              std::string_view output) {
    // A missing exit status also differs from 0, so a process that gave none counts as an
    // unfinished check.
    if (exitStatus != 0) return std::unexpected(sourceCheckError(std::string(kIncompleteMessage)));
    auto reply = parseJson(output);
    if (!reply || !reply->is_object())
        return std::unexpected(sourceCheckError(std::string(kIncompleteMessage)));
    auto errors = reply->find("errors");
    if (errors != reply->end() && errors->is_array() && !errors->empty()) {
        std::string message(kSyntaxErrorsLead);
        bool first = true;
        for (const auto& error : *errors) {
            // Entries that are not text are passed over. `first` stays true until one text entry
            // is added, so it also tells whether there is anything to report.
            if (!error.is_string()) continue;
            if (!first) message += '\n';
            message += error.get<std::string>();
            first = false;
        }
        // Two errors give the lead text followed by both, with one line break between them. A list
        // without any text entry falls through to the compiler name.
        if (!first) return std::unexpected(sourceCheckError(std::move(message)));
    }
    auto compiler = reply->find("compiler");
    if (compiler != reply->end() && compiler->is_string()) return compiler->get<std::string>();
    // A well-formed reply that names no compiler is treated like one that found none.
    return std::string("unavailable");
}

// Blocks the calling thread while it finds Node.js and waits for the process; use `check` from the
// main loop.
Result<std::string> DesignPageSourceValidator::validate(const Request& request, const Options& options) {
    const std::string path =
        options.developerPath ? *options.developerPath : DeveloperPath::resolvedBlocking();
    auto node = DeveloperPath::resolveExecutable("node", path, std::nullopt);
    // No Node.js is an answer, not an error, so a machine without it does not have its pages
    // refused.
    if (!node) return std::string("unavailable");

    auto body = writeJson(requestObject(request.source, request.files));
    if (!body) return std::unexpected(body.error());

    BoundedProcessInput input;
    input.request.executable = *node;
    // With "-e" there is no script file, so the root is the script's process.argv[1], the folder
    // from which it resolves the compilers.
    input.request.arguments = {"-e", std::string(kCheckScript), request.root.string()};
    input.request.workingDirectory = request.root;
    // The child gets the same search path that was used to find Node.js.
    input.request.environment["PATH"] = path;
    input.request.timeout = options.timeLimit;
    // Sources travel on standard input because a command line has a length limit that page files
    // could exceed.
    input.standardInput = std::move(*body);
    input.outputLimit = options.outputLimit;
    auto output = TRY(runBoundedProcess(std::move(input)));
    // Tested before the output is read, since a run cut short by time or size may have left only
    // part of a reply.
    if (output.timedOut || output.outputTooLarge)
        return std::unexpected(sourceCheckError(std::string(kIncompleteMessage)));
    return interpretReply(output.exitStatus, output.standardOutput);
}

// Each call starts its own thread, so overlapping checks may answer in a different order from the
// one asked. `queue` is held by reference and must outlive the check; `done` is handed to it and
// is not called from the worker.
void DesignPageSourceValidator::check(Request request, MainQueue& queue,
                                      std::function<void(Result<std::string>)> done, Options options) {
    std::thread([request = std::move(request), options = std::move(options), &queue,
                 done = std::move(done)]() mutable {
        auto result = validate(request, options);
        queue.post(
            [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    }).detach();
}

} // namespace morvex
