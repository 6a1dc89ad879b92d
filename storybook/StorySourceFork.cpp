/*
 * Copies a story's source file and the local files it imports, and writes a page module that shows
 * the story from those copies. A boundary folder is settled first, and no file outside it is
 * copied. The walk then goes depth first from the story file: a text file is scanned for import
 * specifiers, and each local one is resolved on disk, copied in turn and rewritten as a relative
 * path. Copies keep their place below the boundary under "fork/", so those paths hold between
 * them. The first failure ends the whole fork.
 */
#include "storybook/StorySourceFork.h"

#include "platform/AtomicFile.h"
#include "platform/JsonWriter.h"
#include "platform/Utf8.h"
#include "storybook/StoryControlValue.h"
#include "storybook/StorySourceResolver.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <system_error>
#include <vector>

namespace morvex {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNoLocalSource =
    "This story needs a connected local source file before it can be explored as a design.";
constexpr std::string_view kOutsideWorkspace =
    "This story's source is outside the connected workspace. Connect its repository before exploring it.";
constexpr std::string_view kTooLarge =
    "This story's local source dependencies are too large to copy into a design page.";

// Only files with these extensions are searched for imports; others, such as ".json", are copied
// byte for byte.
constexpr std::string_view kTextExtensions[] = {"tsx", "ts",  "jsx",  "js",   "mjs",
                                                "cjs", "css", "scss", "sass", "less"};
// Tried in this order, each added to the end of the path. "./Button" gives Button.tsx before
// Button/index.tsx when both are there, and "./Button.stories" gives Button.stories.tsx because
// nothing is cut off first.
constexpr std::string_view kResolutionSuffixes[] = {
    "",      ".tsx", ".ts",        ".jsx",      ".js",        ".mjs",     ".cjs",
    ".json", ".css", "/index.tsx", "/index.ts", "/index.jsx", "/index.js"};

// A half-open range of byte offsets. Quotes, comment marks and the import
// keywords are all ASCII, so byte offsets find what UTF-16 offsets would.
struct TextRange {
    std::size_t begin;
    std::size_t end;
};

bool isWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool startsWordAt(std::string_view text, std::size_t at) {
    return at == 0 || !isWordCharacter(text[at - 1]);
}

// Passes line feeds too, so a specifier may stand on the line after its keyword. Gives text.size()
// when nothing is left, so callers check before they read.
std::size_t skipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return at;
}

// Comments and string literals (template literals whole), which hold no imports.
std::vector<TextRange> nonCodeRanges(std::string_view text, bool lineComments) {
    std::vector<TextRange> ranges;
    std::size_t at = 0;
    while (at < text.size()) {
        char c = text[at];
        if (c == '"' || c == '\'' || c == '`') {
            std::size_t end = at + 1;
            while (end < text.size()) {
                if (text[end] == '\\') {
                    // Skips the escaped character, so an escaped quote does not close the literal.
                    // A backslash as the last byte takes `end` past the text, which the min below
                    // puts right.
                    end += 2;
                    continue;
                }
                if (text[end++] == c) break;
            }
            end = std::min(end, text.size());
            ranges.push_back({at, end});
            at = end;
        } else if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
            auto close = text.find("*/", at + 2);
            std::size_t end = close == std::string_view::npos ? text.size() : close + 2;
            ranges.push_back({at, end});
            at = end;
        } else if (lineComments && c == '/' && at + 1 < text.size() && text[at + 1] == '/') {
            auto lineFeed = text.find('\n', at + 2);
            std::size_t end = lineFeed == std::string_view::npos ? text.size() : lineFeed;
            ranges.push_back({at, end});
            at = end;
        } else {
            ++at;
        }
    }
    return ranges;
}

// One import specifier: where its statement starts and the specifier's text between its quotes.
struct ImportMatch {
    std::size_t begin;
    TextRange specifier;
    std::size_t end;
};

// A quoted specifier at `at`: one quote, then at least one character that is
// no quote and no line feed, then the same quote.
std::optional<ImportMatch> quotedSpecifier(std::string_view text, std::size_t begin, std::size_t at) {
    if (at >= text.size() || (text[at] != '\'' && text[at] != '"')) return std::nullopt;
    char quote = text[at];
    std::size_t end = at + 1;
    while (end < text.size() && text[end] != '\'' && text[end] != '"' && text[end] != '\n')
        ++end;
    if (end == at + 1 || end >= text.size() || text[end] != quote) return std::nullopt;
    // For "from './a'" at 0 the quote is at 5, the specifier is {6, 9} and the end is 10, just
    // past the closing quote.
    return ImportMatch{begin, {at + 1, end}, end + 1};
}

// A specifier after "from", a bare or dynamic "import", "require(", a style
// sheet "@import" or inside "url(", starting exactly at `at`.
std::optional<ImportMatch> importAt(std::string_view text, std::size_t at) {
    auto rest = text.substr(at);
    bool wordStart = startsWordAt(text, at);
    if (wordStart && rest.starts_with("from")) return quotedSpecifier(text, at, skipBlanks(text, at + 4));
    // "import { a } from './a'" gives nothing here, because a brace follows; the scan goes on and
    // finds the specifier at "from".
    if (wordStart && rest.starts_with("import")) {
        std::size_t after = skipBlanks(text, at + 6);
        if (after < text.size() && text[after] == '(')
            return quotedSpecifier(text, at, skipBlanks(text, after + 1));
        return quotedSpecifier(text, at, after);
    }
    if (wordStart && rest.starts_with("require")) {
        std::size_t after = skipBlanks(text, at + 7);
        if (after >= text.size() || text[after] != '(') return std::nullopt;
        return quotedSpecifier(text, at, skipBlanks(text, after + 1));
    }
    if (rest.starts_with("@import")) return quotedSpecifier(text, at, skipBlanks(text, at + 7));
    if (rest.starts_with("url(")) return quotedSpecifier(text, at, skipBlanks(text, at + 4));
    return std::nullopt;
}

std::vector<ImportMatch> importMatches(std::string_view text) {
    std::vector<ImportMatch> matches;
    std::size_t at = 0;
    while (at < text.size()) {
        if (auto match = importAt(text, at)) {
            matches.push_back(*match);
            // Goes on behind the closing quote, so matches do not overlap and stay in text order,
            // which the backward replacing in `rewritten` relies on.
            at = match->end;
        } else {
            ++at;
        }
    }
    return matches;
}

// "import type … from '…'" or "export type … from '…'" starting at `at`: the
// whole statement up to its closing quote, found before any ";".
std::optional<TextRange> typeOnlyImportAt(std::string_view text, std::size_t at) {
    if (!startsWordAt(text, at)) return std::nullopt;
    auto rest = text.substr(at);
    if (!rest.starts_with("import") && !rest.starts_with("export")) return std::nullopt;
    std::size_t after = at + 6;
    if (after >= text.size() || !isBlank(text[after])) return std::nullopt;
    after = skipBlanks(text, after);
    if (text.substr(after, 4) != "type") return std::nullopt;
    after += 4;
    if (after < text.size() && isWordCharacter(text[after])) return std::nullopt;
    for (std::size_t from = after; from < text.size() && text[from] != ';'; ++from) {
        if (!startsWordAt(text, from) || text.substr(from, 4) != "from") continue;
        std::size_t quote = skipBlanks(text, from + 4);
        if (quote >= text.size() || (text[quote] != '\'' && text[quote] != '"')) continue;
        std::size_t end = quote + 1;
        while (end < text.size() && text[end] != '\'' && text[end] != '"')
            ++end;
        if (end > quote + 1 && end < text.size() && text[end] == text[quote]) return TextRange{at, end + 1};
    }
    return std::nullopt;
}

// The specifiers in these statements stay as written and their files are not copied on their
// account: type imports are erased when TypeScript is compiled.
std::vector<TextRange> typeOnlyImports(std::string_view text) {
    std::vector<TextRange> ranges;
    std::size_t at = 0;
    while (at < text.size()) {
        if (auto range = typeOnlyImportAt(text, at)) {
            ranges.push_back(*range);
            at = range->end;
        } else {
            ++at;
        }
    }
    return ranges;
}

bool insideAny(const std::vector<TextRange>& ranges, std::size_t at) {
    return std::ranges::any_of(ranges,
                               [at](const TextRange& range) { return at >= range.begin && at < range.end; });
}

std::string lowercasedExtension(const fs::path& file) {
    auto extension = file.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return extension;
}

bool isTextSource(const std::string& extension) {
    return std::ranges::find(kTextExtensions, extension) != std::end(kTextExtensions);
}

// Compares text, so both paths must be normalized and `folder` must not end in a slash. The added
// slash keeps /repo2/a.ts out of /repo; the folder itself does not count as inside.
bool isInside(const fs::path& file, const fs::path& folder) {
    return file.string().starts_with(folder.string() + "/");
}

// A relative import from `folder` to `target`, "./" in front unless it climbs.
std::string relativeImport(const fs::path& folder, const fs::path& target) {
    std::vector<std::string> from, to;
    for (const auto& part : folder)
        if (part != "/" && !part.empty()) from.push_back(part.string());
    for (const auto& part : target)
        if (part != "/" && !part.empty()) to.push_back(part.string());
    // Whole path parts are compared. From /r/src/ui to /r/lib/a.ts only "r" is shared, so two
    // folders are climbed and the result is "../../lib/a.ts"; to /r/src/ui/b.ts it is "./b.ts".
    std::size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common])
        ++common;
    std::string path;
    for (std::size_t index = common; index < from.size(); ++index)
        path += "../";
    for (std::size_t index = common; index < to.size(); ++index) {
        path += to[index];
        if (index + 1 < to.size()) path += '/';
    }
    return path.starts_with("../") ? path : "./" + path;
}

Result<std::string> jsonText(const nlohmann::json& value) {
    return writeJson(value, {.escapeSlashes = true});
}

// One fork's walk through the story's local imports.
class ForkCopy {
  public:
    ForkCopy(fs::path root, fs::path boundary) : m_root(std::move(root)), m_boundary(std::move(boundary)) {
        std::error_code error;
        // Links in the boundary's own path are resolved too, since `resolvesInside` compares it
        // with resolved files. The boundary stays as given when it cannot be resolved.
        m_resolvedBoundary = fs::canonical(m_boundary, error);
        if (error) m_resolvedBoundary = m_boundary;
    }

    Result<void> copy(const fs::path& given) {
        auto file = given.lexically_normal();
        // Entered before the file is read, so files that import each other end here the second
        // time round. The early return is a success: the file is copied already or is being copied
        // further up.
        if (!m_visited.insert(file.string()).second) return {};
        // The path as written must be inside too, because `relativeToBoundary` cuts it by length.
        // Installed packages are turned down even when a relative import reaches them.
        if (!isInside(file, m_boundary) || file.string().find("/node_modules/") != std::string::npos ||
            !resolvesInside(file))
            return fail(
                "A local dependency is outside the connected repository: " + file.filename().string() + ".");
        std::error_code error;
        auto size = fs::file_size(file, error);
        // On an error the size is the largest value of its type, and adding it would wrap the
        // total round.
        if (!error) m_totalBytes += size;
        if (m_visited.size() > StorySourceFork::kMaxFiles || m_totalBytes > StorySourceFork::kMaxTotalBytes)
            return fail(std::string(kTooLarge));
        auto bytes = TRY(readFile(file, StorySourceFork::kMaxTotalBytes));
        auto key = "fork/" + relativeToBoundary(file);
        auto extension = lowercasedExtension(file);
        if (!isTextSource(extension) || !isValidUtf8(bytes)) {
            m_files[key] = std::move(bytes);
            return {};
        }
        // Plain CSS has no "//" comments, so there two slashes must not hide the rest of the line.
        // Sass and Less do have them.
        m_files[key] = TRY(rewritten(file, std::move(bytes), extension != "css"));
        return {};
    }

    std::string relativeToBoundary(const fs::path& file) const {
        // Needs a file for which `isInside` holds: with boundary /r, /r/src/a.tsx loses 2 + 1
        // characters and "src/a.tsx" is left.
        return file.string().substr(m_boundary.string().size() + 1);
    }

    BytesMap takeFiles() { return std::move(m_files); }

  private:
    // Links inside the repository may point anywhere; what is copied into a
    // document must really lie inside it.
    bool resolvesInside(const fs::path& file) const {
        std::error_code error;
        auto resolved = fs::canonical(file, error);
        return !error && isInside(resolved, m_resolvedBoundary);
    }

    Result<std::string> rewritten(const fs::path& file, std::string text, bool lineComments) {
        auto skipped = nonCodeRanges(text, lineComments);
        auto typeOnly = typeOnlyImports(text);
        skipped.insert(skipped.end(), typeOnly.begin(), typeOnly.end());
        std::vector<ImportMatch> kept;
        // A specifier is itself a string literal and lies in a skipped range, so the test uses
        // where the match begins, its keyword. An import written in a comment or a string begins
        // inside a range and is dropped.
        for (const auto& match : importMatches(text))
            if (!insideAny(skipped, match.begin)) kept.push_back(match);
        auto folder = file.parent_path();
        // From the last match to the first, because a replacement changes the text's length and
        // would move the offsets of the matches behind it.
        for (auto match = kept.rbegin(); match != kept.rend(); ++match) {
            auto specifier =
                text.substr(match->specifier.begin, match->specifier.end - match->specifier.begin);
            // A query stays with the import: "./a.svg?raw" is looked up as "./a.svg" and gets
            // "?raw" back at the end.
            auto question = specifier.find('?');
            auto base = specifier.substr(0, question);
            auto suffix = question == std::string::npos ? std::string() : specifier.substr(question);
            // "@/" and "~/" mean the `src` folder of the root, not of the boundary: with root
            // /r/app, "@/ui/B" looks at /r/app/src/ui/B. Package names such as "react" give no
            // location and stay as written.
            std::optional<fs::path> location;
            if (base.starts_with('.'))
                location = folder / base;
            else if (base.starts_with("@/") || base.starts_with("~/"))
                location = m_root / "src" / base.substr(2);
            if (!location) continue;
            auto resolved = resolve(*location);
            if (!resolved)
                return fail("Could not copy the local dependency " + specifier + " from " +
                            file.filename().string() + ".");
            TRY_VOID(copy(*resolved));
            text.replace(match->specifier.begin, match->specifier.end - match->specifier.begin,
                         relativeImport(folder, *resolved) + suffix);
        }
        return text;
    }

    static std::optional<fs::path> resolve(const fs::path& location) {
        for (auto suffix : kResolutionSuffixes) {
            fs::path candidate = (location.string() + std::string(suffix));
            candidate = candidate.lexically_normal();
            std::error_code error;
            // A folder does not count as found, so "./ui" can go on to ui/index.tsx.
            if (fs::exists(candidate, error) && !fs::is_directory(candidate, error)) return candidate;
        }
        return std::nullopt;
    }

    fs::path m_root;
    fs::path m_boundary;
    fs::path m_resolvedBoundary;
    std::set<std::string> m_visited;
    std::uint64_t m_totalBytes = 0;
    BytesMap m_files;
};

// Writes the page's own code, which imports the story file from the "fork/" folder beside it.
// `storyPath` must be relative to the boundary, as the keys of the copied files are.
Result<std::string> pageModule(const StoryRef& story, const StoryArtboardContent& content,
                               const std::string& storyPath) {
    nlohmann::json args = nlohmann::json::object();
    for (const auto& [name, value] : StoryControlValue::typed(content.args))
        args[name] = value;
    auto modulePath = TRY(jsonText("./fork/" + storyPath));
    auto title = TRY(jsonText(story.title));
    auto id = TRY(jsonText(story.id));
    auto explorationArgs = TRY(jsonText(args));
    // The module gets the index's title in place of its own, and the story is found among the
    // composed ones by the index's id, not by its export name. Without a match Page throws when it
    // is rendered.
    std::vector<std::string> lines = {
        "import * as React from 'react'",
        "import { composeStories } from '@storybook/react'",
        "import * as originalStories from " + modulePath,
        "",
        "// This module and its local imports are private copies saved in the Morvex document.",
        "// Edit these files to explore; the library component remains untouched.",
        "const stories = composeStories({ ...originalStories, default: { ...originalStories.default, "
        "title: " +
            title + " } } as any)",
        "const Story = Object.values(stories).find((story: any) => story.id === " + id +
            ") as React.ComponentType<any> | undefined",
        "const explorationArgs = " + explorationArgs,
        "export function Page() {",
        "  if (!Story) throw new Error('The copied story could not be found')",
        "  return <Story {...explorationArgs} />",
        "}",
    };
    std::string text;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index) text += '\n';
        text += lines[index];
    }
    return text;
}

} // namespace

// Looks in `from` itself first and then climbs, so the nearest repository wins when one lies
// inside another. ".git" may be a folder or a file, as in a linked worktree. The top folder "/" is
// not looked at.
std::optional<fs::path> StorySourceFork::repositoryRoot(const fs::path& from) {
    auto folder = from.lexically_normal();
    while (folder.has_relative_path()) {
        std::error_code error;
        if (fs::exists(folder / ".git", error)) return folder;
        auto parent = folder.parent_path();
        if (parent == folder) break;
        folder = parent;
    }
    return std::nullopt;
}

Result<StorySourceFork> StorySourceFork::create(const StoryRef& story, const StoryArtboardContent& content,
                                                const fs::path& root) {
    if (!story.importPath) return fail(std::string(kNoLocalSource));
    // The boundary first, from the path as the index names it; the file is
    // then taken only where the index's paths may lead inside it.
    auto named = StorySourceResolver::namedPath(root, *story.importPath);
    auto boundary = root.lexically_normal();
    // `isInside` adds its own slash, so a root that ends in one would seem to hold nothing.
    if (boundary.string().size() > 1 && boundary.string().ends_with('/')) boundary = boundary.parent_path();
    // Climbs to the nearest folder that holds both the root and the story: root /r/apps/web and a
    // story at /r/lib/B.tsx give /r. When they share only "/", the fork fails below.
    while (boundary.has_relative_path() && !isInside(named, boundary))
        boundary = boundary.parent_path();
    if (!boundary.has_relative_path()) return fail(std::string(kOutsideWorkspace));
    // A repository around the root replaces the climbed folder, whether wider or narrower. A story
    // file outside it is then turned down by `copy`.
    if (auto repository = repositoryRoot(root)) boundary = *repository;
    auto storyFile = StorySourceResolver::fileURL({root, boundary}, *story.importPath);
    if (!storyFile) return fail(std::string(kNoLocalSource));
    auto file = storyFile->lexically_normal();

    ForkCopy copy(root.lexically_normal(), boundary);
    TRY_VOID(copy.copy(file));
    StorySourceFork fork;
    fork.source = TRY(pageModule(story, content, copy.relativeToBoundary(file)));
    fork.files = copy.takeFiles();
    return fork;
}

} // namespace morvex
