/*
 * Makes frame HTML self-contained by replacing linked assets with base64 data URLs. One shared
 * rewriter finds the references, asks a callback for each distinct one, and checks the projected
 * size before building the result. The portable form embeds only the app's own asset scheme; the
 * full snapshot starts from that form and then downloads the http and https references left in it.
 * Any asset that cannot be embedded fails the whole rewrite. Downloads block the calling thread.
 */
#include "preview/FrameAssetSnapshot.h"

#include "document/FrameDiagnostics.h"
#include "platform/AtomicFile.h"
#include "platform/Base64.h"
#include "platform/BlockingDownload.h"
#include "platform/HttpClient.h"
#include "preview/FrameAssetRequest.h"

#include <algorithm>
#include <functional>
#include <glib.h>
#include <map>
#include <memory>

namespace morvex {

namespace {

struct EmbeddedSnapshotAsset {
    std::string mimeType;
    std::string bytes;
};

// The text after the first "#", with it; empty when there is none.
std::string_view referenceFragment(std::string_view reference) {
    auto hash = reference.find('#');
    return hash == std::string_view::npos ? std::string_view() : reference.substr(hash);
}

bool referenceHasScheme(std::string_view reference, std::string_view scheme) {
    // The length check comes first so that reading the character after the scheme stays in bounds.
    if (reference.size() <= scheme.size() || reference[scheme.size()] != ':') return false;
    // Only the reference is lowered, so `scheme` must be passed in lower case. "MORVEX-ASSET:"
    // then matches as well.
    return std::ranges::equal(reference.substr(0, scheme.size()), scheme,
                              [](char a, char b) { return g_ascii_tolower(a) == b; });
}

// Markup escapes "&" in a query; the server expects it plain.
std::string withAmpersandsDecoded(std::string_view text) {
    constexpr std::string_view kEscaped = "&amp;";
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        // Each escape is decoded once and its result is not scanned again: "&amp;amp;" becomes
        // "&amp;", not "&".
        if (text.substr(at, kEscaped.size()) == kEscaped) {
            plain += '&';
            at += kEscaped.size();
        } else {
            plain += text[at++];
        }
    }
    return plain;
}

std::string embeddedDataURL(const EmbeddedSnapshotAsset& asset, std::string_view fragment) {
    // The fragment goes after the data, so a link to "sprite.svg#icon" still points at that part
    // of the embedded image.
    return "data:" + asset.mimeType + ";base64," + base64Encode(asset.bytes) + std::string(fragment);
}

// Replaces each reference for which `embed` answers a replacement, at the
// places the references stand, each distinct reference embedded once, in
// ascending order. `embed` answers none for a reference it keeps.
Result<std::string> rewriteAssetReferences(
    std::string_view html,
    const std::function<Result<std::optional<std::string>>(const std::string& reference)>& embed) {
    struct Rewrite {
        std::size_t occurrences = 0;
        std::optional<std::string> replacement;
    };
    // The transparent comparator lets the lookup below use a string_view without making a string.
    // The sorted order also decides which failing asset is reported first.
    std::map<std::string, Rewrite, std::less<>> rewrites;
    auto spans = assetReferenceSpans(html);
    for (auto span : spans)
        ++rewrites[std::string(html.substr(span.offset, span.length))].occurrences;
    // Tracks the size the result will have. With 1000 bytes of HTML, a 30-byte reference used
    // twice and a 500-byte replacement, it becomes 1000 + 1000 - 60 = 1940. Repeats count in full
    // because each place gets its own copy of the data. Checking inside the loop stops before
    // further assets are read or downloaded.
    std::size_t size = html.size();
    for (auto& [reference, rewrite] : rewrites) {
        rewrite.replacement = TRY(embed(reference));
        if (!rewrite.replacement) continue;
        size += rewrite.occurrences * rewrite.replacement->size();
        size -= rewrite.occurrences * reference.size();
        if (size > FrameAssetSnapshot::kMaximumSnapshotBytes)
            return fail("This frame’s linked assets make it larger than 200 MB, too large to export.",
                        "snapshot.tooLarge");
    }
    // The pointers lead into the map, which no longer changes, so they stay valid during the
    // replacement. A null pointer marks a reference to keep.
    return replaceAssetReferenceSpans(html, spans, [&](std::string_view reference) {
        const auto& replacement = rewrites.find(reference)->second.replacement;
        return replacement ? &*replacement : nullptr;
    });
}

Result<EmbeddedSnapshotAsset> readLinkedLocalAsset(const std::string& reference,
                                                   const std::optional<std::filesystem::path>& root) {
    auto missing = [&] {
        return fail("A linked frame asset is missing (" + reference +
                        "). Reconnect the project or restore the asset.",
                    "asset.missing");
    };
    // The reference may still carry its fragment; splitting the URL sets that apart, so it does
    // not become part of the file name.
    auto file = frameAssetFile(reference, root);
    std::error_code error;
    // A stored file may not exist, and a folder or FIFO must not reach the read. The error
    // argument makes a failed check count as missing instead of throwing.
    if (!file || !std::filesystem::is_regular_file(*file, error)) return missing();
    auto bytes = readFile(*file, FrameAssetSnapshot::kMaximumAssetBytes);
    // Only the size limit gets its own message, since restoring the file would not help there.
    // Other read failures are reported as missing.
    if (!bytes && bytes.error().code == "file.tooLarge")
        return fail("A linked frame asset is larger than 50 MB (" + reference + ").", "asset.tooLarge");
    if (!bytes) return missing();
    return EmbeddedSnapshotAsset{frameAssetMimeType(*file), std::move(*bytes)};
}

std::unexpected<Error> assetDownloadFailure(const std::string& url, std::string_view reason) {
    return fail("A linked asset couldn’t be downloaded (" + std::string(reason) + "): " + url,
                "asset.download");
}

// The body of a 200 answer to a GET of `url`, cut off as soon as it passes the limit.
Result<EmbeddedSnapshotAsset> downloadLinkedAsset(const std::string& url) {
    auto downloaded = downloadBlocking(url, {.maxBytes = FrameAssetSnapshot::kMaximumAssetBytes,
                                             .idleTimeout = FrameAssetSnapshot::kDownloadTimeout,
                                             .deadline = FrameAssetSnapshot::kDownloadDeadline});
    if (!downloaded) {
        const auto& failure = downloaded.error();
        switch (failure.kind) {
        case DownloadFailure::Kind::invalidAddress:
            return assetDownloadFailure(url, "not a valid address");
        case DownloadFailure::Kind::transport:
            return assetDownloadFailure(url, failure.detail);
        case DownloadFailure::Kind::status:
            return assetDownloadFailure(url, "HTTP " + std::to_string(failure.status));
        case DownloadFailure::Kind::timedOut:
            return assetDownloadFailure(url, "it took too long");
        // Leaves the switch for the return below, which uses a separate error code from the other
        // download failures.
        case DownloadFailure::Kind::tooLarge:
            break;
        }
        return fail("A linked asset is larger than 50 MB: " + url, "asset.tooLarge");
    }
    auto& type = downloaded->contentType;
    // A data URL without a type is read as plain text, so an answer that names none is marked as
    // generic binary.
    return EmbeddedSnapshotAsset{type.empty() ? "application/octet-stream" : std::move(type),
                                 std::move(downloaded->bytes)};
}

} // namespace

Result<std::string> FrameAssetSnapshot::portable(std::string_view html,
                                                 const std::optional<std::filesystem::path>& root) {
    return rewriteAssetReferences(
        html, [&](const std::string& reference) -> Result<std::optional<std::string>> {
            if (!referenceHasScheme(reference, "morvex-asset")) return std::nullopt;
            return embeddedDataURL(TRY(readLinkedLocalAsset(reference, root)), referenceFragment(reference));
        });
}

Result<std::string> FrameAssetSnapshot::snapshot(std::string_view html,
                                                 const std::optional<std::filesystem::path>& root) {
    // Local assets go first, so a missing one fails the snapshot before anything is downloaded.
    // The second pass measures from the already embedded HTML, which makes the size limit cover
    // both kinds together. The data URLs from the first pass are not http references and stay as
    // they are.
    auto portableHTML = TRY(portable(html, root));
    return rewriteAssetReferences(portableHTML,
                                  [](const std::string& reference) -> Result<std::optional<std::string>> {
                                      auto address = withAmpersandsDecoded(reference);
                                      if (!address.starts_with("http://") && !address.starts_with("https://"))
                                          return std::nullopt;
                                      auto fragment = referenceFragment(address);
                                      // The fragment is cut from the request and put back on the
                                      // data URL: "i.svg?a=1&amp;b=2#f" is fetched as
                                      // "i.svg?a=1&b=2", and "#f" ends the replacement.
                                      auto request = address.substr(0, address.size() - fragment.size());
                                      if (!isHttpURL(request)) return std::nullopt;
                                      return embeddedDataURL(TRY(downloadLinkedAsset(request)), fragment);
                                  });
}

} // namespace morvex
