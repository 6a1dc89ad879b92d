/*
 * Writes a page's forked files below its folder and adapts relative imports so they resolve from
 * where the text ends up. materializeFiles has every key checked by fileTargets before the first
 * write, completes imports in scripts, and last links the project's package folders into the fork.
 * previewSource treats the page's own source in a similar way but only returns the text. Both rest
 * on importSpecifiers, a plain text scan and not a parser, so import-like text in comments or
 * strings is matched too.
 */
#include "designpages/DesignPageForkFiles.h"

#include "designpages/DesignPageFileWrites.h"
#include "designpages/DesignPageMaterializer.h"
#include "document/DesignPageSupport.h"
#include "platform/AtomicFile.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace morvex::DesignPageForkFiles {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kForkPrefix = "fork/";
// The order decides: when both a.ts and a/index.ts exist, "./a" becomes "./a.ts".
constexpr std::array<std::string_view, 10> kSourceSuffixes = {
    ".tsx", ".ts", ".jsx", ".js", ".mjs", ".cjs", "/index.tsx", "/index.ts", "/index.jsx", "/index.js"};
// The empty suffix comes first, so a file or folder that exists under the name as written counts.
constexpr std::array<std::string_view, 9> kProbeSuffixes = {
    "", ".tsx", ".ts", ".jsx", ".js", "/index.tsx", "/index.ts", "/index.jsx", "/index.js"};
constexpr std::array<std::string_view, 6> kScriptExtensions = {"tsx", "ts", "jsx", "js", "mjs", "cjs"};

bool isWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::size_t skipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    return at;
}

// One `from '<specifier>'`, `import '<specifier>'` or `import('<specifier>'`
// at `at`; the end of the match, or npos.
std::size_t matchImportAt(std::string_view text, std::size_t at, bool withAbsolute, ImportSpecifier& found) {
    // Keeps a longer word such as "xfrom" from matching.
    if (at > 0 && isWordCharacter(text[at - 1])) return std::string_view::npos;
    std::size_t next;
    if (text.substr(at).starts_with("from")) {
        next = skipBlanks(text, at + 4);
    } else if (text.substr(at).starts_with("import")) {
        next = skipBlanks(text, at + 6);
        if (next < text.size() && text[next] == '(') next = skipBlanks(text, next + 1);
    } else {
        return std::string_view::npos;
    }
    if (next >= text.size() || (text[next] != '\'' && text[next] != '"')) return std::string_view::npos;
    char quote = text[next];
    std::size_t start = next + 1;
    std::string_view rest = text.substr(start);
    // A bare package name such as "react" has none of these prefixes and is never matched.
    std::size_t prefix = 0;
    if (withAbsolute && rest.starts_with("/"))
        prefix = 1;
    else if (rest.starts_with("./"))
        prefix = 2;
    else if (rest.starts_with("../"))
        prefix = 3;
    else
        return std::string_view::npos;
    // Something must follow the prefix, and the first quote of either kind must be the opening
    // one. For `from './a'` at 0 the specifier starts at 6 and ends at 9, so found is {6, 3} and
    // the answer is 10.
    std::size_t end = text.find_first_of("'\"", start + prefix);
    if (end == std::string_view::npos || end == start + prefix || text[end] != quote)
        return std::string_view::npos;
    found = {start, end - start};
    return end + 1;
}

bool hasExtension(std::string_view specifier) {
    // Any dot after the first character of the last name counts: "./Button.styles" has an
    // extension and is left as written.
    return !fs::path(specifier).filename().extension().empty();
}

bool isFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool existsWithProbeSuffix(const fs::path& base) {
    std::error_code error;
    for (auto suffix : kProbeSuffixes)
        if (fs::exists(base.string() + std::string(suffix), error)) return true;
    return false;
}

// Replaces each found specifier by what `replace` answers, last to first so
// earlier offsets stay valid; none leaves it as written.
template <typename Replace>
std::string rewriteSpecifiers(std::string_view source, bool withAbsolute, Replace replace) {
    // The offsets refer to `source`, which stays untouched while `out` changes.
    std::string out(source);
    auto found = importSpecifiers(source, withAbsolute);
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        auto replacement = replace(std::string_view(source).substr(it->offset, it->length));
        if (replacement) out.replace(it->offset, it->length, *replacement);
    }
    return out;
}

// Strictly below: `base` itself does not count.
bool isBelow(const fs::path& folder, const fs::path& base) {
    // Against /p, the folder /p/a gives "a" and counts, /p gives "." and /q gives "../q", which do
    // not.
    auto relative = folder.lexically_relative(base);
    return !relative.empty() && *relative.begin() != ".." && relative != "." && relative != "./";
}

// Package lookup climbs from a file through its parent folders, so each node_modules on the way
// from a forked file's original place up to the project base gets a link at the same place in the
// fork. With base /p, the key fork/src/a.tsx and an existing /p/src/node_modules, the link is
// fork/src/node_modules in the page's folder.
Result<void> linkPackages(const LiveDesignPageContent& page, const fs::path& pageFolder,
                          const fs::path& componentRoot) {
    const fs::path base = projectBase(componentRoot);
    std::set<fs::path> seen;
    for (const auto& [key, bytes] : *page.files) {
        // Cutting the prefix relies on fileTargets having accepted each key.
        fs::path folder = (base / key.substr(kForkPrefix.size())).parent_path().lexically_normal();
        while (folder == base || isBelow(folder, base)) {
            // A folder seen before has had its parents visited too, so the climb can stop.
            if (!seen.insert(folder).second) break;
            std::error_code error;
            fs::path packages = folder / "node_modules";
            if (fs::exists(fs::symlink_status(packages, error))) {
                fs::path relative = folder == base ? fs::path() : folder.lexically_relative(base);
                fs::path link = (pageFolder / "fork" / relative / "node_modules").lexically_normal();
                // The link's folder is checked like any written path; the link
                // itself is the one node_modules the fork may hold.
                TRY_VOID(requirePlainPathBelow(pageFolder, link.parent_path() / "package-link"));
                TRY_VOID(ensureDirectory(link.parent_path()));
                std::error_code linkError;
                // A link that already points to the right folder is kept, so a repeated run does
                // not touch it.
                bool current = fs::is_symlink(fs::symlink_status(link, linkError)) &&
                               fs::read_symlink(link, linkError) == packages && !linkError;
                if (!current) {
                    std::error_code ignored;
                    // The name must be free for the new link. Removing an old link leaves its
                    // target alone, and a failure here shows up when the link is created.
                    fs::remove_all(link, ignored);
                    fs::create_directory_symlink(packages, link, error);
                    if (error)
                        return fail("Could not link “" + packages.string() +
                                        "” into the design page: " + error.message(),
                                    "file.unwritable");
                }
            }
            if (folder == base) break;
            folder = folder.parent_path();
        }
    }
    return {};
}

} // namespace

// Answers matches in ascending order without overlap, which rewriteSpecifiers needs to replace
// from the back.
std::vector<ImportSpecifier> importSpecifiers(std::string_view source, bool withAbsolute) {
    std::vector<ImportSpecifier> found;
    std::size_t at = 0;
    while (at < source.size()) {
        // Both keywords start with one of these letters; after a failed match the search resumes
        // one character later.
        std::size_t keyword = source.find_first_of("fi", at);
        if (keyword == std::string_view::npos) break;
        ImportSpecifier specifier;
        std::size_t end = matchImportAt(source, keyword, withAbsolute, specifier);
        if (end == std::string_view::npos) {
            at = keyword + 1;
            continue;
        }
        found.push_back(specifier);
        at = end;
    }
    return found;
}

// `knownPaths` names files about to be written, so forked files that import each other resolve
// whatever order they are written in.
std::string resolveSourceImports(std::string_view source, const fs::path& directory,
                                 const std::set<std::string>& knownPaths) {
    return rewriteSpecifiers(source, true, [&](std::string_view specifier) -> std::optional<std::string> {
        // A specifier with a query or fragment, or with an extension, stays as written.
        if (specifier.find_first_of("?#") != std::string_view::npos || hasExtension(specifier))
            return std::nullopt;
        fs::path base =
            specifier.starts_with('/') ? fs::path(specifier) : (directory / specifier).lexically_normal();
        for (auto suffix : kSourceSuffixes) {
            std::string candidate = base.string() + std::string(suffix);
            // The suffix is added to the specifier as written, not to the resolved path:
            // "./Button" becomes "./Button/index.tsx" when that file is the first found.
            if (knownPaths.contains(candidate) || isFile(candidate))
                return std::string(specifier) + std::string(suffix);
        }
        return std::nullopt;
    });
}

std::string previewSource(const LiveDesignPageContent& page, const fs::path& root,
                          const std::optional<fs::path>& componentRoot) {
    std::string source = designPageEditableSource(page);
    fs::path folder = DesignPageMaterializer::pagesFolder(root) / page.slug;
    if (componentRoot) {
        fs::path projectFolder = DesignPageMaterializer::pagesFolder(*componentRoot) / page.slug;
        // Imports written for the page's place inside the project keep
        // pointing there when the page itself is written elsewhere.
        source =
            rewriteSpecifiers(source, false, [&](std::string_view specifier) -> std::optional<std::string> {
                // A file beside the page's own folder wins over one in the project.
                if (existsWithProbeSuffix((folder / specifier).lexically_normal())) return std::nullopt;
                fs::path inProject = (projectFolder / specifier).lexically_normal();
                // The absolute path may still lack its extension; the call of resolveSourceImports
                // below accepts absolute specifiers and completes it.
                if (existsWithProbeSuffix(inProject)) return inProject.string();
                return std::nullopt;
            });
    }
    return resolveSourceImports(source, folder, {});
}

// Answers one target per file in the order of page.files, which materializeFiles relies on to pair
// them by index. One bad key refuses the whole page.
Result<std::vector<fs::path>> fileTargets(const LiveDesignPageContent& page, const fs::path& pageFolder) {
    std::vector<fs::path> targets;
    if (!page.files) return targets;
    const fs::path fork = (pageFolder / "fork").lexically_normal();
    for (const auto& [key, bytes] : *page.files) {
        fs::path target = (pageFolder / key).lexically_normal();
        // The prefix alone is not enough: "fork/../x" has it but normalizes to a place outside the
        // fork. A NUL would cut the path short in system calls.
        if (!key.starts_with(kForkPrefix) || !isBelow(target, fork) || !isValidUtf8(key) ||
            key.find('\0') != std::string::npos)
            return std::unexpected(invalidDesignSourcePath(key));
        if (!requirePlainPathBelow(pageFolder, target)) return std::unexpected(invalidDesignSourcePath(key));
        targets.push_back(std::move(target));
    }
    return targets;
}

Result<void> materializeFiles(const LiveDesignPageContent& page, const fs::path& pageFolder,
                              const std::optional<fs::path>& componentRoot) {
    auto targets = TRY(fileTargets(page, pageFolder));
    // Past this point page.files holds a value, as the loop below and linkPackages require.
    if (targets.empty()) return {};
    std::set<std::string> knownPaths;
    for (const auto& target : targets)
        knownPaths.insert(target.string());
    std::size_t index = 0;
    for (const auto& [key, bytes] : *page.files) {
        const fs::path& target = targets[index++];
        TRY_VOID(ensureDirectory(target.parent_path()));
        std::string extension = target.extension().string();
        bool script = extension.size() > 1 &&
                      std::find(kScriptExtensions.begin(), kScriptExtensions.end(),
                                std::string_view(extension).substr(1)) != kScriptExtensions.end();
        // Imports are rewritten only in scripts that are valid UTF-8; other files keep their bytes
        // exactly.
        if (script && isValidUtf8(bytes))
            TRY_VOID(
                writeFileIfChanged(target, resolveSourceImports(bytes, target.parent_path(), knownPaths)));
        else
            TRY_VOID(writeFileIfChanged(target, bytes));
    }
    if (componentRoot) TRY_VOID(linkPackages(page, pageFolder, *componentRoot));
    return {};
}

// Finds the nearest folder, from `folder` upwards, that holds a ".git" entry, be it a file or a
// folder; without one, `folder` itself is the base.
fs::path projectBase(const fs::path& folder) {
    fs::path normal = folder.lexically_normal();
    // A trailing slash leaves an empty last name: "/p/a/" becomes "/p/a", so that the climb starts
    // at the folder itself.
    if (normal.has_filename() == false && normal.has_parent_path()) normal = normal.parent_path();
    std::error_code error;
    for (fs::path at = normal;; at = at.parent_path()) {
        if (fs::exists(at / ".git", error)) return at;
        // The root is its own parent, which ends the climb.
        if (at == at.parent_path()) break;
    }
    return normal;
}

} // namespace morvex::DesignPageForkFiles
