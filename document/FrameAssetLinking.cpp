/*
 * Rewrites HTML so that its files come from the project folder or the asset store instead of long
 * inline data or a local development server. The text passes through two steps: long embedded
 * Base64 data is stored first, then each distinct reference left is looked up as a project file
 * and, failing that, downloaded. An address that cannot be parsed or whose host is not local stays
 * as written, while a failed download or store ends the whole call with an error. One
 * ReferenceLinker lives for one call and carries the running total of downloaded bytes.
 */
#include "document/FrameAssets.h"
#include "document/FrameDiagnostics.h"
#include "platform/Base64.h"
#include "platform/BlockingDownload.h"
#include "platform/OutsidePaths.h"

#include <algorithm>
#include <chrono>
#include <glib.h>
#include <map>

namespace morvex {

namespace {

namespace fs = std::filesystem;

// A local server that does not answer within this long is taken as gone.
constexpr std::chrono::seconds kLinkDownloadIdle{10};
// Bounds the download as a whole, since a server that keeps sending a little at a time would never
// reach the idle limit.
constexpr std::chrono::seconds kLinkDownloadDeadline{120};

// Compares exact spellings, with the IPv6 loopback both bare and in brackets. A host outside this
// list, such as a name on the local network, leaves its reference untouched.
bool isLocalDevelopmentHost(std::string_view host) {
    return host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]";
}

// Padding is accepted at any position, so this only finds where a run ends; whether the run
// decodes is left to base64Decode.
bool isBase64Payload(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

bool isHtmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Counts from UTF-8 without decoding: continuation bytes add nothing, and a lead byte from 0xF0 up
// stands for a character beyond the basic plane, which takes a surrogate pair. "é" (C3 A9) gives
// 1, a four-byte emoji gives 2.
std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) == 0x80) continue;
        units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

// The views point into the searched text, which must outlive them. Only start to end is replaced;
// matchStart serves to measure the length with its prefix.
struct AttributeDataURL {
    std::size_t matchStart = 0; // where the attribute prefix begins
    std::size_t start = 0;      // where "data:" begins
    std::size_t end = 0;
    std::string_view mimeType;
    std::string_view payload;
};

// Where the attribute prefix before a value starting at `valueStart` begins:
// `url(` with optional blanks and quote, or `src`/`href` with blanks, "=" and a
// quote. None when no such prefix stands there.
std::optional<std::size_t> attributePrefixStart(std::string_view text, std::size_t valueStart) {
    // Works backwards from the value. In `<img src="data:` the value starts at 10 and the quote is
    // at 9; the "=" is at 8, and the three characters before it are "src", so the result is 5.
    std::size_t quote = valueStart;
    bool quoted = quote > 0 && (text[quote - 1] == '"' || text[quote - 1] == '\'');
    if (quoted) --quote;
    auto skipBlanksBack = [&](std::size_t at) {
        while (at > 0 && isHtmlSpace(text[at - 1]))
            --at;
        return at;
    };
    std::size_t at = skipBlanksBack(quote);
    if (at >= 4 && text.substr(at - 4, 4) == "url(") return at - 4;
    // Only url( may go without a quote; an unquoted src or href value is not matched.
    if (!quoted || at == 0 || text[at - 1] != '=') return std::nullopt;
    at = skipBlanksBack(at - 1);
    for (std::string_view name : {std::string_view("href"), std::string_view("src")})
        if (at >= name.size() && text.substr(at - name.size(), name.size()) == name) return at - name.size();
    return std::nullopt;
}

// Base64 data URLs standing as a src, href or url() value, in text order.
std::vector<AttributeDataURL> attributeDataURLs(std::string_view text) {
    constexpr std::string_view kData = "data:";
    constexpr std::string_view kBase64 = ";base64,";
    std::vector<AttributeDataURL> found;
    for (auto at = text.find(kData); at != std::string_view::npos; at = text.find(kData, at + 1)) {
        auto prefix = attributePrefixStart(text, at);
        if (!prefix) continue;
        // The type ends at the first ";" or ",", and ";base64," must follow at once. A URL with a
        // parameter in between, such as ";charset=utf-8;base64,", is therefore passed over.
        std::size_t typeEnd = at + kData.size();
        while (typeEnd < text.size() && text[typeEnd] != ';' && text[typeEnd] != ',')
            ++typeEnd;
        if (typeEnd == at + kData.size() || text.substr(typeEnd, kBase64.size()) != kBase64) continue;
        std::size_t payloadStart = typeEnd + kBase64.size();
        std::size_t end = payloadStart;
        while (end < text.size() && isBase64Payload(text[end]))
            ++end;
        if (end == payloadStart) continue;
        found.push_back({*prefix, at, end, text.substr(at + kData.size(), typeEnd - at - kData.size()),
                         text.substr(payloadStart, end - payloadStart)});
        // The loop adds one, so the next search begins right at the end of this payload.
        at = end - 1;
    }
    return found;
}

// Every whole occurrence of `from`: one that continues with more payload is
// another data URL, left alone.
std::string replacedDataURL(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    result.reserve(text.size());
    std::size_t copied = 0;
    // A skipped occurrence leaves `copied` where it was, so its text goes into the result with the
    // next piece or with the tail.
    for (auto at = text.find(from); at != std::string_view::npos; at = text.find(from, at + from.size())) {
        std::size_t after = at + from.size();
        if (after < text.size() && isBase64Payload(text[after])) continue;
        result.append(text.substr(copied, at - copied));
        result.append(to);
        copied = after;
    }
    result.append(text.substr(copied));
    return result;
}

// The matches are views into `html`, not into `text`, so they stay valid while `text` is replaced
// again and again. When the same data URL stands twice, the first round replaces both places and
// the second finds nothing left to change.
Result<std::string> storeEmbeddedData(std::string_view html) {
    std::string text(html);
    for (const auto& match : attributeDataURLs(html)) {
        // The limit is compared in UTF-16 units and includes the attribute prefix, so `src="` adds
        // 5 to the length of the URL.
        if (utf16Length(html.substr(match.matchStart, match.end - match.matchStart)) <
            FrameAssetHandler::kInlineDataURLLimit)
            continue;
        auto bytes = base64Decode(match.payload);
        // Data that does not decode stays inline, but a failure to store ends the whole call.
        if (!bytes) continue;
        auto name = TRY(FrameAssetHandler::store(
            *bytes, FrameAssetHandler::preferredExtension(match.mimeType).value_or("bin")));
        text = replacedDataURL(text, html.substr(match.start, match.end - match.start),
                               std::string(FrameAssetHandler::kStoredPrefix) + name);
    }
    return text;
}

// The host is empty when the address has none, which isLocalDevelopmentHost then refuses. The
// fragment stays optional so that "no fragment" differs from an empty one after "#".
struct ParsedReference {
    std::string scheme;
    std::string host;
    std::string path; // still escaped
    std::optional<std::string> fragment;
};

// g_uri_parse takes absolute addresses only, so a relative reference such as "img/a.png" gives
// none and is kept by the linker. The encoded flag leaves percent escapes as they were, which lets
// the fragment be appended again unchanged.
std::optional<ParsedReference> parseReference(const std::string& address) {
    GError* error = nullptr;
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_ENCODED, &error);
    if (!uri) {
        g_clear_error(&error);
        return std::nullopt;
    }
    ParsedReference parsed;
    parsed.scheme = g_uri_get_scheme(uri);
    // GLib returns null for a missing host or fragment, and a std::string must not be built from
    // null; the scheme and path of a parsed address are always there.
    if (const char* host = g_uri_get_host(uri)) parsed.host = host;
    parsed.path = g_uri_get_path(uri);
    if (const char* fragment = g_uri_get_fragment(uri)) parsed.fragment = fragment;
    g_uri_unref(uri);
    return parsed;
}

std::string lowered(std::string_view text) {
    std::string result(text);
    std::ranges::transform(result, result.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
    return result;
}

// Undoes the one escape that HTML puts into query strings: "?x=1&amp;y=2" becomes "?x=1&y=2". It
// is a single pass, so "&amp;amp;" becomes "&amp;" and no further.
std::string withAmpersandsPlain(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (text.substr(at, 5) == "&amp;") {
            plain += '&';
            at += 5;
        } else {
            plain += text[at++];
        }
    }
    return plain;
}

// Only extensions that stored names can carry; anything else is kept as "bin".
std::string storableExtension(std::string_view candidate) {
    // The 12 matches kLongestExtension in FrameAssets.cpp; a longer extension let through here
    // would make store refuse the file.
    auto extension = lowered(candidate);
    bool valid = !extension.empty() && extension.size() <= 12 && std::ranges::all_of(extension, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
    return valid ? extension : "bin";
}

std::string pathExtension(std::string_view escapedPath) {
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole text is the name.
    // "/fonts/a.b.woff2" gives "woff2".
    auto name = escapedPath.substr(escapedPath.rfind('/') + 1);
    auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

std::unexpected<Error> downloadFailure(const std::string& url, const DownloadFailure& failure) {
    std::string reason;
    switch (failure.kind) {
    case DownloadFailure::Kind::invalidAddress:
        reason = "not a valid address";
        break;
    case DownloadFailure::Kind::transport:
        reason = failure.detail;
        break;
    case DownloadFailure::Kind::status:
        reason = "HTTP " + std::to_string(failure.status);
        break;
    case DownloadFailure::Kind::timedOut:
        reason = "it took too long";
        break;
    case DownloadFailure::Kind::tooLarge:
        // Returns at once because size has its own error code; the other kinds share
        // "asset.download" and differ only in the reason.
        return fail("A file of the story is larger than 50 MB: " + url, "asset.tooLarge");
    }
    return fail("A file of the story couldn’t be downloaded (" + reason + "): " + url, "asset.download");
}

// Slashes stay while blanks and non-ASCII bytes are escaped: "icons/my logo.svg" ends in
// "icons/my%20logo.svg". The fragment comes from parseReference still escaped, so escaping it here
// would do so twice.
std::string projectAssetURL(const fs::path& relative, const std::optional<std::string>& fragment) {
    char* escaped =
        g_uri_escape_string(relative.generic_string().c_str(), G_URI_RESERVED_CHARS_ALLOWED_IN_PATH, FALSE);
    std::string url = "morvex-asset://project/" + std::string(escaped);
    g_free(escaped);
    if (fragment) url += "#" + *fragment;
    return url;
}

class ReferenceLinker {
  public:
    ReferenceLinker(const std::optional<fs::path>& root, const std::optional<fs::path>& storybookRoot)
        : m_root(root), m_storybookRoot(storybookRoot) {}

    // The reference's linked form, or none to keep it.
    Result<std::optional<std::string>> linked(const std::string& reference) {
        // The replacement is looked up by the text as it stands in the HTML, but the address must
        // be unescaped before it is parsed or requested.
        auto address = withAmpersandsPlain(reference);
        auto parsed = parseReference(address);
        // References already in the app's own scheme are finished and stay as they are.
        if (!parsed || lowered(parsed->scheme) == "morvex-asset") return std::nullopt;
        if (m_root) {
            if (auto file = FrameAssetHandler::projectFile(address, *m_root, m_storybookRoot)) {
                std::error_code fileError, rootError;
                // Both sides are resolved, since a symbolic link in only one of them would make
                // the relative path climb out with "..". If either cannot be resolved, the
                // download below is tried instead.
                auto resolved = fs::canonical(*file, fileError);
                auto root = fs::canonical(*m_root, rootError);
                if (!fileError && !rootError)
                    return projectAssetURL(resolved.lexically_relative(root), parsed->fragment);
            }
        }
        if (!isLocalDevelopmentHost(parsed->host)) return std::nullopt;
        // The fragment is no part of what a server is asked for; it is put back on the stored URL
        // below.
        auto request = address.substr(0, address.find('#'));
        auto downloaded = downloadBlocking(request, {.maxBytes = FrameAssetHandler::kLinkedFileBytes,
                                                     .idleTimeout = kLinkDownloadIdle,
                                                     .deadline = kLinkDownloadDeadline});
        if (!downloaded) return downloadFailure(request, downloaded.error());
        // The total runs over all references of one link call and is checked before storing, so
        // the file that crosses the limit is not stored.
        m_downloadedBytes += downloaded->bytes.size();
        if (m_downloadedBytes > FrameAssetHandler::kLinkedTotalBytes)
            return fail("The story’s files are larger than 200 MB, too large to copy into a frame.",
                        "asset.tooLarge");
        // The content type decides first and the path's extension only when the type is unknown,
        // so "/style?v=2" served as text/css is stored as "css".
        auto extension = FrameAssetHandler::preferredExtension(downloaded->contentType)
                             .value_or(storableExtension(pathExtension(parsed->path)));
        auto name = TRY(FrameAssetHandler::store(downloaded->bytes, extension));
        std::string url = std::string(FrameAssetHandler::kStoredPrefix) + name;
        if (parsed->fragment) url += "#" + *parsed->fragment;
        return url;
    }

  private:
    std::optional<fs::path> m_root;
    std::optional<fs::path> m_storybookRoot;
    std::size_t m_downloadedBytes = 0;
};

// Replaces each reference where it stands, each distinct one worked out once.
Result<std::string> linkReferences(std::string_view html, ReferenceLinker& linker) {
    // std::less<> lets the lookup below take a string_view without building a string. The map must
    // not change once replacing starts, as the callback hands out pointers into it.
    std::map<std::string, std::optional<std::string>, std::less<>> replacements;
    auto spans = assetReferenceSpans(html);
    for (auto span : spans)
        replacements.try_emplace(std::string(html.substr(span.offset, span.length)));
    for (auto& [reference, replacement] : replacements)
        replacement = TRY(linker.linked(reference));
    return replaceAssetReferenceSpans(html, spans, [&](std::string_view reference) {
        const auto& replacement = replacements.find(reference)->second;
        return replacement ? &*replacement : nullptr;
    });
}

std::string unescapedPath(const std::string& path) {
    char* plain = g_uri_unescape_string(path.c_str(), nullptr);
    // GLib gives null for a malformed escape such as "%zz"; the path is then used as written.
    if (!plain) return path;
    std::string result = plain;
    g_free(plain);
    return result;
}

} // namespace

std::optional<fs::path> FrameAssetHandler::projectFile(std::string_view url, const fs::path& root,
                                                       const std::optional<fs::path>& storybookRoot) {
    auto parsed = parseReference(std::string(url));
    if (!parsed || !isLocalDevelopmentHost(parsed->host)) return std::nullopt;
    std::string path = unescapedPath(parsed->path);
    // A path of slashes alone gives npos, which min turns into the length, so `relative` is empty
    // and the folder candidates are skipped.
    std::string relative = path.substr(std::min(path.find_first_not_of('/'), path.size()));
    // Each a folder and a path below it, as the development server may mean it.
    std::vector<std::pair<fs::path, std::string>> candidates;
    // substr(4) keeps the slash that makes the path absolute. With root "/work/app",
    // "/@fs/work/app/src/a.png" becomes "src/a.png" below root.
    if (path.starts_with("/@fs/"))
        candidates.emplace_back(root, fs::path(path.substr(4)).lexically_relative(root));
    // The order decides when several files fit: the Storybook folder comes before the root, and
    // each folder before its "public" subfolder.
    for (const auto* folder : {storybookRoot ? &*storybookRoot : nullptr, &root}) {
        if (!folder || relative.empty()) continue;
        candidates.emplace_back(*folder, relative);
        candidates.emplace_back(*folder / "public", relative);
    }
    for (const auto& [folder, below] : candidates)
        // Served through the frame's scheme, so only what it serves: no hidden name (".git", ".env").
        if (!below.empty() && confinedProjectFile(root, folder, below)) return folder / below;
    return std::nullopt;
}

Result<std::string> FrameAssetHandler::link(std::string_view html, const std::optional<fs::path>& root,
                                            const std::optional<fs::path>& storybookRoot) {
    // Embedded data goes first, so that long data URLs are already short stored names when the
    // references are collected.
    auto text = TRY(storeEmbeddedData(html));
    ReferenceLinker linker(root, storybookRoot);
    return linkReferences(text, linker);
}

} // namespace morvex
