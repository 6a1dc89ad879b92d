/*
 * Walks a folder tree for Storybook main configs, and reads a host's "storybook" script to work
 * out its start command and address. The recursive walk and the child listing share one test for a
 * host, the presence of a main config. The start command and the address share one script lookup,
 * which reads package.json again on each call. Nothing is cached between calls.
 */
#include "storybook/StorybookDiscovery.h"

#include "platform/AtomicFile.h"
#include "platform/JsonWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <nlohmann/json.hpp>
#include <regex>

namespace morvex {

namespace fs = std::filesystem;

namespace {

struct Entry {
    fs::path path;
    std::string name;
};

// Adds a folder before descending into it, so a host nested inside another host is found too and
// listed after it.
void visit(const fs::path& folder, int depth, std::vector<fs::path>& found) {
    // The root is depth 0, so a folder at depth 8 is still tested while its children return here
    // at once.
    if (depth > StorybookDiscovery::kMaximumDepth) return;
    if (StorybookDiscovery::hostsStorybook(folder)) found.push_back(folder);

    std::vector<Entry> entries;
    std::error_code error;
    fs::directory_iterator iterator(folder, error);
    if (error) return;
    for (; !error && iterator != fs::directory_iterator(); iterator.increment(error)) {
        std::string name = iterator->path().filename().string();
        // Hidden folders are not walked; a ".storybook" folder has already been looked into
        // through its parent.
        if (name.empty() || name[0] == '.') continue;
        entries.push_back({iterator->path(), std::move(name)});
    }
    // Directory iteration has no defined order, so sorting by path makes the result repeatable.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.path.native() < b.path.native(); });

    for (const auto& entry : entries) {
        if (StorybookDiscovery::isSkippedFolder(entry.name)) continue;
        std::error_code statusError;
        // Reads the entry itself, not a link's target, so a linked folder cannot lead the walk
        // into a cycle.
        auto status = fs::symlink_status(entry.path, statusError);
        if (statusError) continue;
        if (fs::is_directory(status) && !fs::is_symlink(status)) visit(entry.path, depth + 1, found);
    }
}

} // namespace

std::optional<fs::path> StorybookDiscovery::configURL(const fs::path& storybookRoot) {
    static constexpr std::array<std::string_view, 6> extensions{"ts", "tsx", "js", "jsx", "mjs", "cjs"};
    for (auto extension : extensions) {
        auto candidate = storybookRoot / ".storybook" / ("main." + std::string(extension));
        std::error_code error;
        // A lookup error counts as absent, and the next extension is tried.
        if (fs::exists(candidate, error)) return candidate;
    }
    return std::nullopt;
}

std::vector<fs::path> StorybookDiscovery::candidates(const fs::path& root) {
    std::vector<fs::path> found;
    visit(root, 0, found);
    return found;
}

bool StorybookDiscovery::isSkippedFolder(std::string_view name) {
    static constexpr std::array<std::string_view, 5> skipped{"node_modules", "vendor", "dist", "build",
                                                             "worktrees"};
    return std::find(skipped.begin(), skipped.end(), name) != skipped.end();
}

std::optional<std::string> StorybookDiscovery::scriptNamed(std::string_view name, const fs::path& folder) {
    auto text = readFile(folder / "package.json");
    if (!text) return std::nullopt;
    auto parsed = parseJson(*text);
    // Malformed JSON, or a member of the wrong type further down, gives the same empty answer as a
    // missing script.
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto& package = *parsed;
    auto scripts = package.find("scripts");
    if (scripts == package.end() || !scripts->is_object()) return std::nullopt;
    auto script = scripts->find(std::string(name));
    if (script == scripts->end() || !script->is_string()) return std::nullopt;
    return script->get<std::string>();
}

std::optional<std::vector<std::string>> StorybookDiscovery::startCommand(const fs::path& storybookRoot) {
    if (!scriptNamed("storybook", storybookRoot)) return std::nullopt;
    std::error_code error;
    // When both lock files exist, pnpm wins because it is tested first; with neither, npm is used.
    if (fs::exists(storybookRoot / "pnpm-lock.yaml", error))
        return std::vector<std::string>{"pnpm", "storybook", "--no-open"};
    if (fs::exists(storybookRoot / "yarn.lock", error))
        return std::vector<std::string>{"yarn", "storybook", "--no-open"};
    // npm would take "--no-open" as its own option without the separating "--".
    return std::vector<std::string>{"npm", "run", "storybook", "--", "--no-open"};
}

std::optional<int> StorybookDiscovery::port(std::string_view script) {
    // The order of the patterns decides, not the position in the text: "--port=7007 -p 6006" gives
    // 6006.
    static const std::array<std::regex, 4> patterns{
        std::regex(R"(-p\s+(\d{2,5}))"),
        std::regex(R"(--port\s+(\d{2,5}))"),
        std::regex(R"(-p=(\d{2,5}))"),
        std::regex(R"(--port=(\d{2,5}))"),
    };
    std::string text(script);
    for (const auto& pattern : patterns) {
        std::smatch match;
        if (!std::regex_search(text, match, pattern) || match[1].length() == 0) continue;
        std::string digits = match[1].str();
        int value = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // A number out of range moves on to the next pattern: "-p 70000 --port 6007" gives 6007.
        if (error == std::errc() && end == digits.data() + digits.size() && value >= 1 && value <= 65535)
            return value;
    }
    return std::nullopt;
}

std::string StorybookDiscovery::storybookURL(const fs::path& storybookRoot) {
    auto found = port(scriptNamed("storybook", storybookRoot).value_or(""));
    // A missing script and a script without a usable port both end at the default address.
    if (!found) return std::string(kDefaultURL);
    return "http://127.0.0.1:" + std::to_string(*found);
}

// Looks one level down only and does not test the folder itself. Unlike the walk, it does not
// consult isSkippedFolder, so a child named "build" counts if it holds a main config.
std::vector<fs::path> StorybookDiscovery::childStorybookRoots(const fs::path& folder) {
    std::vector<fs::path> roots;
    std::error_code error;
    fs::directory_iterator iterator(folder, error);
    for (; !error && iterator != fs::directory_iterator(); iterator.increment(error)) {
        std::string name = iterator->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code statusError;
        // Like the walk above, a symbolic link is not taken for a folder.
        auto status = iterator->symlink_status(statusError);
        if (!statusError && fs::is_directory(status) && hostsStorybook(iterator->path()))
            roots.push_back(iterator->path());
    }
    return roots;
}

} // namespace morvex
