/*
 * Turns a document's project connection from this machine's form into a portable one and back. On
 * the way out, `shared` replaces a local preview address, makes the root relative and rewrites
 * absolute imports in design pages; on the way in, `local` rebuilds the root and the address but
 * leaves rewritten imports as they are. The two meet in the settings store: `remember` saves the
 * machine's own values under a key made from the document's path, and `local` looks them up under
 * the same key. The import rewriting is plain text scanning, in which one pass finds comments and
 * strings, another finds specifiers, and the replacements follow.
 */
#include "document/DocumentPortability.h"

#include "document/DocumentPaths.h"
#include "document/RecordRanges.h"
#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "platform/Logger.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace morvex {

namespace {

namespace fs = std::filesystem;

using Range = std::pair<std::size_t, std::size_t>; // [first, last)

// The machine-local settings remembered per document location.
struct LocalSettings {
    std::string repositoryRoot;
    std::string storybookURL;
};

// Reading and writing both build their key here, so a document's settings are found again as long
// as its standardized path stays the same.
std::string settingsKey(const fs::path& url) {
    return std::string(DocumentPortability::kSettingsKeyPrefix) + standardizedPath(url).string();
}

std::optional<LocalSettings> rememberedSettings(const fs::path& url) {
    auto value = Defaults::shared().value(settingsKey(url));
    if (!value || !value->is_object()) return std::nullopt;
    auto root = value->find("repositoryRoot");
    auto address = value->find("storybookURL");
    // The two settings count as remembered together or not at all: a record lacking either string,
    // or holding another type there, is treated as absent.
    if (root == value->end() || address == value->end() || !root->is_string() || !address->is_string())
        return std::nullopt;
    return LocalSettings{root->get<std::string>(), address->get<std::string>()};
}

std::string lowercased(std::string_view text) {
    std::string lowered(text);
    // The lambda takes an unsigned char because `std::tolower` is undefined for negative values,
    // which bytes above 127 become where char is signed.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

// A story or design-page item served from `from` is served from `to` instead.
void rewritePreview(CanvasNode& item, const std::string& from, const std::string& to) {
    // The comparisons below are exact, so an item whose base URL differs from `from` even by a
    // trailing slash keeps its own address.
    if (from == to) return;
    if (auto* story = std::get_if<StoryArtboardContent>(&item.content); story && story->baseURL == from)
        story->baseURL = to;
    else if (auto* page = std::get_if<LiveDesignPageContent>(&item.content); page && page->baseURL == from)
        page->baseURL = to;
}

bool startsInside(const fs::path& path, const fs::path& folder) {
    const auto& text = path.native();
    const auto& prefix = folder.native();
    // The slash after the prefix keeps "/work/app2" from counting as inside "/work/app". The size
    // test also shuts out the folder itself, and guards the index that follows. Both paths are
    // compared as text, so they must be standardized first.
    return text.size() > prefix.size() + 1 && text.starts_with(prefix) && text[prefix.size()] == '/';
}

// ".", "..", "../.." ... for a document at or below the repository; empty outside it.
std::string portableRoot(const fs::path& repository, const fs::path& documentFolder) {
    // With the repository at "/work/app", a document folder "/work/app/docs/ui" is "docs/ui"
    // relative to it, two components, and gives "../..". `local` later joins that to the
    // document's folder to get back to the repository.
    if (documentFolder == repository) return ".";
    if (!startsInside(documentFolder, repository)) return "";
    std::string root;
    for ([[maybe_unused]] const auto& component : documentFolder.lexically_relative(repository)) {
        if (!root.empty()) root += "/";
        root += "..";
    }
    return root;
}

// ---- Import specifiers

bool isWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Comments and string literals, where an import-like text is not an import.
std::vector<Range> nonCodeRanges(std::string_view text, bool lineComments) {
    std::vector<Range> ranges;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '"' || c == '\'' || c == '`') {
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != c)
                j += text[j] == '\\' ? 2 : 1;
            // An escape skips two characters, so a backslash at the very end can carry `j` past
            // the text; the minimum brings the range back inside it.
            std::size_t end = std::min(j + 1, text.size());
            ranges.emplace_back(i, end);
            i = end;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            auto close = text.find("*/", i + 2);
            std::size_t end = close == std::string_view::npos ? text.size() : close + 2;
            ranges.emplace_back(i, end);
            i = end;
        } else if (lineComments && c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            // Without a final newline `find` returns npos, the largest value, and the minimum
            // turns that into the text's length.
            auto end = std::min(text.find('\n', i), text.size());
            ranges.emplace_back(i, end);
            i = end;
        } else {
            ++i;
        }
    }
    return ranges;
}

// Byte offsets into the scanned text, good only while everything before them is unchanged.
struct ImportMatch {
    std::size_t start;          // where the keyword begins
    std::size_t specifierStart; // after the opening quote
    std::size_t specifierLength;
};

std::size_t skipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return at;
}

bool keywordAt(std::string_view text, std::size_t at, std::string_view keyword, bool wordBoundary) {
    if (text.substr(at, keyword.size()) != keyword) return false;
    // Only the character before the keyword is tested. A longer word such as "importance" passes
    // here and is dropped later, because no quote follows.
    return !wordBoundary || at == 0 || !isWordCharacter(text[at - 1]);
}

// Where a quoted specifier may begin after a keyword at `at`, or none. The
// keywords: "from", "import" (optionally "import("), "require(", "@import", "url(".
std::optional<std::size_t> quoteAfterKeyword(std::string_view text, std::size_t at) {
    // The position returned may be the end of the text or hold something other than a quote;
    // `importMatches` checks both.
    if (keywordAt(text, at, "from", true)) return skipBlanks(text, at + 4);
    if (keywordAt(text, at, "import", true)) {
        auto next = skipBlanks(text, at + 6);
        if (next < text.size() && text[next] == '(') next = skipBlanks(text, next + 1);
        return next;
    }
    if (keywordAt(text, at, "require", true)) {
        auto next = skipBlanks(text, at + 7);
        if (next >= text.size() || text[next] != '(') return std::nullopt;
        return skipBlanks(text, next + 1);
    }
    if (keywordAt(text, at, "@import", false)) return skipBlanks(text, at + 7);
    if (keywordAt(text, at, "url(", false)) return skipBlanks(text, at + 4);
    return std::nullopt;
}

// The quoted specifier of every import, require, @import and url(), left to
// right; a specifier never spans lines or holds a quote.
std::vector<ImportMatch> importMatches(std::string_view text) {
    std::vector<ImportMatch> matches;
    std::size_t at = 0;
    while (at < text.size()) {
        auto quote = quoteAfterKeyword(text, at);
        if (quote && *quote < text.size() && (text[*quote] == '"' || text[*quote] == '\'')) {
            std::size_t first = *quote + 1;
            auto end = text.find_first_of("'\"\n", first);
            // The specifier must be closed by the same quote that opened it, and an empty one is
            // no match.
            if (end != std::string_view::npos && end > first && text[end] == text[*quote]) {
                matches.push_back({at, first, end - first});
                // Scanning resumes behind the closing quote, so matches are in ascending order and
                // do not overlap.
                at = end + 1;
                continue;
            }
        }
        // After a failed try the scan moves a single byte, so a later keyword of the same
        // statement gets its turn: in `import Button from "x"` the word after "import" is no
        // quote, and "from" then matches. In the same way `@import url("x")` matches at "url(".
        ++at;
    }
    return matches;
}

bool inAnyRange(std::size_t position, const std::vector<Range>& ranges) {
    // Finds the first range that starts after the position, so the one before it is the only
    // candidate. With [5, 12) and [20, 30), position 22 falls in the second, while 15 is checked
    // against the first and lies past its end.
    auto after = std::upper_bound(ranges.begin(), ranges.end(), position,
                                  [](std::size_t p, const Range& r) { return p < r.first; });
    return after != ranges.begin() && position < std::prev(after)->second;
}

// "@morvex/project/" and the target's path from the Storybook folder.
std::string aliasFor(const fs::path& target, const fs::path& storybookFolder) {
    std::string relative;
    auto append = [&](const std::string& part) {
        if (!relative.empty()) relative += "/";
        relative += part;
    };
    // Whole path components are compared, not characters. From the Storybook folder
    // "/work/app/web", the target "/work/app/src/Button.tsx" shares "/work/app", climbs once for
    // "web" and becomes "../src/Button.tsx" behind the alias.
    auto t = target.begin();
    auto s = storybookFolder.begin();
    while (t != target.end() && s != storybookFolder.end() && *t == *s)
        ++t, ++s;
    for (; s != storybookFolder.end(); ++s)
        append("..");
    for (; t != target.end(); ++t)
        append(t->string());
    return std::string(DocumentPortability::kProjectAlias) + relative;
}

std::string rewriteImports(std::string text, bool lineComments, const fs::path& repository,
                           const fs::path& storybookFolder) {
    // Ranges and matches are both taken from the unchanged text, so their positions agree.
    // Replacing from the back keeps the earlier ones true for both lists.
    auto skipped = nonCodeRanges(text, lineComments);
    auto matches = importMatches(text);
    // From the last to the first, so every replacement leaves earlier positions valid.
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
        // The keyword's position is tested, not the specifier's, since the specifier is itself
        // inside a string range and would always be skipped.
        if (inAnyRange(match->start, skipped)) continue;
        std::string_view specifier(text.data() + match->specifierStart, match->specifierLength);
        // Relative paths, package names and specifiers already rewritten to the alias do not start
        // with a slash, so a second pass leaves them alone.
        if (!specifier.starts_with('/')) continue;
        auto split = specifier.find_first_of("?#");
        auto pathPart = specifier.substr(0, split);
        // A query or fragment is no part of the path and is put back unchanged:
        // "/work/app/logo.svg?raw" is split into the path and "?raw".
        auto suffix = split == std::string_view::npos ? std::string_view{} : specifier.substr(split);
        auto target = standardizedPath(fs::path(std::string(pathPart)));
        if (!startsInside(target, repository)) continue;
        // The replacement is a string of its own, as the views above point into `text` and must
        // not be used once it is changed.
        auto replacement = aliasFor(target, storybookFolder) + std::string(suffix);
        text.replace(match->specifierStart, match->specifierLength, replacement);
    }
    return text;
}

// Expects the extension in lower case and without its dot.
bool isTextSource(const std::string& extension) {
    static constexpr std::array<std::string_view, 10> kExtensions = {"tsx", "ts",  "jsx",  "js",   "mjs",
                                                                     "cjs", "css", "scss", "sass", "less"};
    return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

} // namespace

bool DocumentPortability::isLocalPreview(std::string_view address) {
    auto separator = address.find("://");
    // An empty scheme has to be turned away here, because `scheme.front()` below needs a
    // character.
    if (separator == std::string_view::npos || separator == 0) return false;
    auto scheme = address.substr(0, separator);
    if (!std::isalpha(static_cast<unsigned char>(scheme.front())) ||
        !std::all_of(scheme.begin(), scheme.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        }))
        return false;
    auto authority = address.substr(separator + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // What stands before the last "@" is user information, so a user named "localhost" does not
    // make the address local.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    std::string_view host;
    // A bracketed IPv6 host contains colons itself, so it is cut at the bracket and not at the
    // first colon, which would otherwise mark the port.
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(0, close + 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    auto lowered = lowercased(host);
    return lowered == "localhost" || lowered == "127.0.0.1" || lowered == "::1" || lowered == "[::1]";
}

std::optional<fs::path> DocumentPortability::enclosingRepository(const fs::path& url) {
    auto folder = standardizedPath(url).parent_path();
    while (!folder.empty() && folder != folder.root_path()) {
        std::error_code error;
        // `symlink_status` looks at the entry itself, so a ".git" that is a plain file or a
        // dangling link counts as well as a folder. The error code keeps a failed lookup from
        // throwing.
        if (fs::exists(fs::symlink_status(folder / ".git", error))) return folder;
        folder = folder.parent_path();
    }
    return std::nullopt;
}

namespace {

// The folders an import is made portable against, worked out once per document.
struct ImportFolders {
    fs::path repository;
    fs::path storybookFolder;
};

// Gives nothing for a root that is not absolute, such as one already made portable; callers then
// leave the imports untouched.
std::optional<ImportFolders> importFolders(const std::optional<WorkspaceConnection>& workspace) {
    if (!workspace || !workspace->repositoryRoot.starts_with('/')) return std::nullopt;
    auto repository = standardizedPath(workspace->repositoryRoot);
    auto storybookFolder = standardizedPath(repository / workspace->storybookRelativePath);
    return ImportFolders{std::move(repository), std::move(storybookFolder)};
}

void makePortable(LiveDesignPageContent& page, const ImportFolders& folders) {
    page.source = rewriteImports(std::move(page.source), true, folders.repository, folders.storybookFolder);
    if (!page.files) return;
    for (auto& [name, bytes] : *page.files) {
        auto extension = lowercased(fs::path(name).extension().string());
        if (!extension.empty()) extension.erase(0, 1);
        // Images, fonts and text that is not valid UTF-8 keep their exact bytes. A name without an
        // extension gives an empty string, which is not in the list.
        if (!isTextSource(extension) || !isValidUtf8(bytes)) continue;
        // Plain CSS has no "//" comments; treating them as such would hide the rest of a line, for
        // instance after a URL that contains "//".
        bytes =
            rewriteImports(std::move(bytes), extension != "css", folders.repository, folders.storybookFolder);
    }
}

} // namespace

LiveDesignPageContent DocumentPortability::portablePage(LiveDesignPageContent page,
                                                        const std::optional<WorkspaceConnection>& workspace) {
    if (auto folders = importFolders(workspace)) makePortable(page, *folders);
    return page;
}

// Works on its own copy, so the caller's document keeps its machine form. A root that does not
// enclose the document becomes empty, which `local` takes as a sign to look for the repository
// elsewhere.
MorvexDocument DocumentPortability::shared(MorvexDocument document, const fs::path& url) {
    if (!document.workspace) return document;
    auto& connection = *document.workspace;
    // The pages' imports are made portable against the root as it stands,
    // before the root itself is.
    const auto folders = importFolders(connection);
    // This is a copy because the next line may replace the field, while the items must still be
    // compared with the old address. An address on another host is left alone, and
    // `rewritePreview` then returns at once.
    const auto storedAddress = connection.storybookURL;
    if (isLocalPreview(storedAddress)) connection.storybookURL = std::string(kDefaultPreviewAddress);
    auto& items = document.items;
    // Rewriting the imports of a thousand design pages one after another was
    // a third of an explicit save.
    runInRanges(items.size(), recordRangeCount(), kRecordsPerRange,
                [&](std::size_t, std::size_t begin, std::size_t end) {
                    // A range changes only its own items and reads folders and addresses settled
                    // beforehand, so no range depends on another's result.
                    for (std::size_t i = begin; i < end; ++i) {
                        if (auto* page = std::get_if<LiveDesignPageContent>(&items[i].content);
                            page && folders)
                            makePortable(*page, *folders);
                        rewritePreview(items[i], storedAddress, connection.storybookURL);
                    }
                });

    // A root that is not absolute names no folder of this machine and stays as it is.
    if (connection.repositoryRoot.starts_with('/'))
        connection.repositoryRoot =
            portableRoot(standardizedPath(connection.repositoryRoot), standardizedPath(url).parent_path());
    return document;
}

// The root is chosen in order: a relative one is resolved against the document's folder, then
// comes the remembered root if it still exists on disk, then the nearest enclosing repository. If
// none applies, the stored root stays.
MorvexDocument DocumentPortability::local(MorvexDocument document, const fs::path& url) {
    if (!document.workspace) return document;
    auto& connection = *document.workspace;
    auto remembered = rememberedSettings(url);

    // Refers to the very field the branches overwrite, so it must not be read as the old value
    // after them.
    const auto& storedRoot = connection.repositoryRoot;
    std::error_code error;
    if (!storedRoot.empty() && !storedRoot.starts_with('/')) {
        connection.repositoryRoot =
            standardizedPath(standardizedPath(url).parent_path() / storedRoot).string();
    } else if (remembered && !remembered->repositoryRoot.empty() &&
               fs::exists(fs::symlink_status(remembered->repositoryRoot, error))) {
        connection.repositoryRoot = remembered->repositoryRoot;
    } else if (auto repository = enclosingRepository(url)) {
        connection.repositoryRoot = repository->string();
    }

    auto storedAddress = connection.storybookURL;
    // Both addresses must be local: a preview on another host is never replaced by this machine's.
    // A document stored with port 6006 thus opens with the remembered port, and items on the
    // stored address follow in the loop below.
    if (isLocalPreview(storedAddress) && remembered && isLocalPreview(remembered->storybookURL))
        connection.storybookURL = remembered->storybookURL;
    for (auto& item : document.items)
        rewritePreview(item, storedAddress, connection.storybookURL);
    return document;
}

void DocumentPortability::remember(const std::optional<WorkspaceConnection>& connection,
                                   const fs::path& url) {
    if (!connection) return;
    // `rememberedSettings` looks for these two names and needs both as strings, so they must
    // change together.
    nlohmann::json settings = {{"repositoryRoot", connection->repositoryRoot},
                               {"storybookURL", connection->storybookURL}};
    // A failure is logged and not passed on, so the caller carries on and the document simply has
    // no newly remembered settings.
    if (auto stored = Defaults::shared().set(settingsKey(url), std::move(settings)); !stored)
        logFault("portability",
                 "The project settings of a document could not be kept: " + stored.error().message);
}

std::filesystem::path DocumentPortability::remoteSettingsURL(const Uuid& documentID) {
    return AppPaths::applicationSupport() / "Cloud" / (documentID.toString() + ".morvex");
}

} // namespace morvex
