#pragma once

#include "document/CanvasRecords.h"
#include "document/MorvexDocument.h"
#include "platform/Error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// The content-addressed store of images that frames show. A stored name is
// the SHA-256 of the bytes in lower-case hexadecimal, optionally followed by
// "." and a short extension; items refer to one as
// "morvex-asset://stored/<name>". A name fixes its bytes, so the store only
// grows and an entry is never replaced by different content.
struct FrameAssetHandler {
    static constexpr std::string_view kStoredPrefix = "morvex-asset://stored/";

    // AppPaths::applicationSupport()/FrameAssets; made when first written to.
    static std::filesystem::path storage();
    // 64 lower-case hex digits, then optionally "." and 1 to 12 of a-z, 0-9.
    static bool isValidStoredName(std::string_view name);

    // Keeps the bytes and returns their stored name; the extension is lower-cased.
    static Result<std::string> store(std::string_view bytes, std::string_view extension);
    // The bytes of a stored name, checked against the name.
    static Result<std::string> storedData(std::string_view name);
    // Every stored name the items refer to, anywhere in their stored form,
    // each once, ascending.
    static std::vector<std::string> storedNames(const std::vector<CanvasNode>& items);
    // The referenced images that can be read and check out; the rest are left out.
    static BytesMap manifest(const std::vector<CanvasNode>& items);
    // Every referenced image, or the error of the first (by name) that fails.
    static Result<BytesMap> validatedManifest(const std::vector<CanvasNode>& items);
    // Stores the entries whose name is valid and whose bytes match it; the
    // others, and write failures, are dropped without a word.
    static void restore(const BytesMap& manifest);

    // The usual file extension of a MIME type (parameters ignored), or none
    // for a type we do not know.
    static std::optional<std::string> preferredExtension(std::string_view mimeType);

    // Captured markup of a rendered story turned into what a frame keeps:
    // data URLs from kInlineDataURLLimit on move into the store; references
    // to a local development server become "morvex-asset://project/" URLs
    // when they serve a file of the repository at `root`, and are downloaded
    // into the store otherwise; other references stay. A failed download or
    // store write fails the whole: no partly linked markup comes back.
    // Reads, writes and downloads block: run it on a worker, never the main loop.
    static Result<std::string> link(std::string_view html, const std::optional<std::filesystem::path>& root,
                                    const std::optional<std::filesystem::path>& storybookRoot);
    // The file below `root` that a development-server address (on this
    // computer's loopback host) serves: a "/@fs/" path, or the path below the
    // Storybook folder or the root, directly or under "public". Only a file
    // that exists inside the repository once links are resolved, and that
    // passes through no hidden name, counts; it is answered as built.
    static std::optional<std::filesystem::path>
    projectFile(std::string_view url, const std::filesystem::path& root,
                const std::optional<std::filesystem::path>& storybookRoot);

    // A data URL in a src, href or url() value stays inline below this many
    // UTF-16 code units, counting the attribute before it.
    static constexpr std::size_t kInlineDataURLLimit = 2049;
    // One file a link downloads, and all of them together.
    static constexpr std::size_t kLinkedFileBytes = 50'000'000;
    static constexpr std::size_t kLinkedTotalBytes = 200'000'000;

    // Moves every inline base64 "data:" URL of `text` into the store and puts
    // its stored reference in its place; a payload that does not decode, or
    // decodes to nothing, stays as it is.
    static Result<std::string> externalize(std::string_view text);
    // A copy of the document as it travels without embedded images: its own
    // frame assets written to the store, inline images of HTML items and of
    // design edits moved there, and `frameAssets` either the validated
    // manifest of what the items refer to (`requireCachedAssets`) or empty.
    // Fails whole, with the first store failure.
    static Result<MorvexDocument> externalized(const MorvexDocument& document, bool requireCachedAssets);
};

} // namespace morvex
