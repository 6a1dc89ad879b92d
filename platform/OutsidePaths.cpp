/*
 * Judges path text in two stages. The text alone is checked first, byte by byte and segment by
 * segment, without touching the disk; the resolving functions then follow symbolic links and
 * compare canonical paths, since a link can lead where the text does not show. Refusals quote the
 * path through printablePath(), so control characters in it appear escaped. No state is kept
 * between calls.
 */
#include "platform/OutsidePaths.h"

#include <cstdio>
#include <system_error>

namespace morvex {

namespace fs = std::filesystem;

namespace {

bool isC0OrDelete(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

// U+0080 to U+009F, which UTF-8 writes as 0xC2 followed by 0x80 to 0x9F.
bool startsC1Control(std::string_view text, std::size_t at) {
    // The bounds test comes before the second byte is read, so a 0xC2 ending the text is not taken
    // for a control. U+00A0 (0xC2 0xA0) lies just past the range and passes.
    return static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size() &&
           static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

std::string escapedByte(unsigned char byte) {
    // Exactly a backslash, "x", two hex digits and the terminating NUL.
    char buffer[5];
    std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
    return buffer;
}

std::string quoted(std::string_view text) {
    return "“" + printablePath(text) + "”";
}

// The text as a path below a folder: no "/" at either end, no leading "./".
std::string_view relativeText(std::string_view text) {
    while (text.starts_with('/'))
        text.remove_prefix(1);
    while (text.ends_with('/'))
        text.remove_suffix(1);
    if (text.starts_with("./")) text.remove_prefix(2);
    return text;
}

// "." and ".." are not hidden names, but "..." is. In "a/.git/x" the second segment matches.
bool namesHiddenSegment(std::string_view relative) {
    while (!relative.empty()) {
        auto end = relative.find('/');
        auto segment = relative.substr(0, end);
        if (segment.starts_with('.') && segment != "." && segment != "..") return true;
        if (end == std::string_view::npos) break;
        relative.remove_prefix(end + 1);
    }
    return false;
}

// Whether ".." segments take the text above the folder it starts from.
bool climbsAbove(std::string_view relative) {
    // Depth is tested after each segment, not at the end: "../a" finishes at 0 yet has already
    // left the folder. "a/../b" goes 1, 0, 1 and stays inside; "a/../../b" goes 1, 0, -1 and
    // climbs out.
    int depth = 0;
    while (!relative.empty()) {
        auto end = relative.find('/');
        auto segment = relative.substr(0, end);
        if (segment == "..")
            --depth;
        else if (!segment.empty() && segment != ".")
            ++depth;
        if (depth < 0) return true;
        if (end == std::string_view::npos) break;
        relative.remove_prefix(end + 1);
    }
    return false;
}

bool liesBelow(const fs::path& path, const fs::path& folder) {
    std::string prefix = folder.string();
    // Without the closing slash, "/repo" would also match "/repo-old/x". The root already ends in
    // one.
    if (!prefix.ends_with('/')) prefix += '/';
    const std::string& text = path.string();
    // The strict size comparison keeps the folder itself from counting as below itself.
    return text.size() > prefix.size() && text.starts_with(prefix);
}

} // namespace

bool holdsControlCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (isC0OrDelete(static_cast<unsigned char>(text[i])) || startsC1Control(text, i)) return true;
    return false;
}

std::string printablePath(std::string_view text) {
    std::string printable;
    printable.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (startsC1Control(text, i)) {
            // Both bytes are written and the index moves past the second, so U+0085 becomes
            // "\xC2\x85".
            printable += escapedByte(byte) + escapedByte(static_cast<unsigned char>(text[++i]));
        } else if (isC0OrDelete(byte)) {
            printable += escapedByte(byte);
        } else {
            printable += text[i];
        }
    }
    return printable;
}

Result<void> checkPathText(std::string_view text, std::string_view what) {
    if (!holdsControlCharacter(text)) return {};
    return fail(std::string(what) + " " + quoted(text) +
                    " holds a control character; paths with control characters are refused.",
                "path.control");
}

std::optional<fs::path> containedPath(const fs::path& base, std::string_view relative) {
    if (base.empty() || holdsControlCharacter(relative)) return std::nullopt;
    std::error_code error;
    // weakly_canonical() resolves the part that exists and normalises the rest, so a path not yet
    // created can still be judged.
    fs::path canonicalBase = fs::weakly_canonical(base, error);
    if (error) return std::nullopt;
    // Joining an absolute path with "/" would replace the base entirely, so leading slashes go
    // first.
    while (!relative.empty() && relative.front() == '/')
        relative.remove_prefix(1);
    fs::path candidate = fs::weakly_canonical(canonicalBase / relative, error);
    if (error || !liesBelow(candidate, canonicalBase)) return std::nullopt;
    return candidate;
}

// Expects `contained` in canonical form. If `base` cannot be resolved, the answer is true, which
// makes callers refuse.
bool passesThroughHiddenName(const fs::path& base, const fs::path& contained) {
    std::error_code error;
    fs::path canonicalBase = fs::weakly_canonical(base, error);
    if (error) return true;
    for (const auto& part : contained.lexically_relative(canonicalBase))
        if (part.string().starts_with('.')) return true;
    return false;
}

Result<void> checkProjectPathText(std::string_view relative, std::string_view what) {
    TRY_VOID(checkPathText(relative, what));
    auto text = relativeText(relative);
    // Hidden names are tested before climbing, so "../.git" is answered with "path.hidden".
    if (namesHiddenSegment(text))
        return fail(std::string(what) + " " + quoted(relative) +
                        " names a hidden file or folder of the project.",
                    "path.hidden");
    if (climbsAbove(text))
        return fail(std::string(what) + " " + quoted(relative) + " leads out of the project.",
                    "path.outside");
    return {};
}

Result<fs::path> confinedProjectFile(const fs::path& boundary, const fs::path& from,
                                     std::string_view relative) {
    TRY_VOID(checkPathText(relative, "The path"));
    auto text = relativeText(relative);
    if (namesHiddenSegment(text))
        return fail(quoted(relative) + " names a hidden file or folder of the project.", "path.hidden");
    std::error_code error;
    fs::path canonicalBoundary = fs::weakly_canonical(boundary, error);
    // The second resolution runs only if the first succeeded, so its error code cannot overwrite
    // an earlier failure.
    fs::path file = error ? fs::path() : fs::weakly_canonical(from / text, error);
    // A link may lead elsewhere in the project, never out of it.
    if (error || text.empty() || !liesBelow(file, canonicalBoundary))
        return fail(quoted(relative) + " leads out of the project.", "path.outside");
    // Repeated on the resolved path because a link with a visible name may point into a hidden
    // folder, and `from` may itself lie below one.
    if (passesThroughHiddenName(canonicalBoundary, file))
        return fail(quoted(relative) + " names a hidden file or folder of the project.", "path.hidden");
    // The overload taking an error code does not throw on a failed lookup.
    auto status = fs::status(file, error);
    if (!fs::exists(status)) return fail(quoted(relative) + " names no file of the project.", "path.missing");
    if (!fs::is_regular_file(status))
        return fail(quoted(relative) + " is not a plain file of the project.", "path.notRegular");
    return file;
}

} // namespace morvex
