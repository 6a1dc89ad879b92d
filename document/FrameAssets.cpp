/*
 * Keeps frame assets as files named by the SHA-256 of their bytes plus an extension, so equal
 * bytes with the same extension share one file and damage shows when a file is hashed again. Texts
 * point to them with kStoredPrefix and the name, and scanning items for that prefix tells which
 * assets a document needs. Bytes enter the folder through store or restore and leave it through
 * storedData, which the two manifest methods build on. The folder on disk is the only state these
 * methods share. Preparing a document restores the assets it carries, moves inline data into the
 * folder, then gathers a fresh manifest or drops it.
 */
#include "document/FrameAssets.h"

#include "document/DocumentCoding.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/Base64.h"
#include "platform/Sha256.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <type_traits>
#include <variant>

namespace morvex {

namespace {

// A SHA-256 digest is 32 bytes, so 64 hex digits. With the dot and the longest extension a stored
// name has at most 64 + 1 + 12 = 77 characters.
constexpr std::size_t kDigestLength = 64;
constexpr std::size_t kLongestExtension = 12;

// Capitals are refused so that one digest has one spelling and therefore one file.
bool isLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}
// Neither a dot nor a slash passes, so a valid name has at most one dot and stays a plain file
// name directly inside storage().
bool isExtensionCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
}

std::string_view stemOf(std::string_view name) {
    return name.substr(0, name.find('.'));
}

// The first characters of a name are enough for a person to tell assets apart.
std::string shortName(std::string_view name) {
    return std::string(name.substr(0, 12));
}

// The longest valid stored name at the start of `text`, or empty.
std::string_view storedNameAt(std::string_view text) {
    if (text.size() < kDigestLength) return {};
    for (std::size_t i = 0; i < kDigestLength; ++i)
        if (!isLowerHex(text[i])) return {};
    // The name may end in the middle of a text. 64 digits followed by `.png"` give 68 characters,
    // while 64 digits followed by a dot and a blank give 64, leaving the dot to the sentence
    // around it.
    std::size_t end = kDigestLength;
    if (end < text.size() && text[end] == '.') {
        std::size_t extension = 0;
        while (end + 1 + extension < text.size() && extension < kLongestExtension &&
               isExtensionCharacter(text[end + 1 + extension]))
            ++extension;
        if (extension > 0) end += 1 + extension;
    }
    return text.substr(0, end);
}

// The set drops repeats and keeps the names sorted. A prefix with no valid name behind it is
// passed over.
void collectNames(std::string_view text, std::set<std::string>& names) {
    for (auto at = text.find(FrameAssetHandler::kStoredPrefix); at != std::string_view::npos;
         at = text.find(FrameAssetHandler::kStoredPrefix, at + 1)) {
        auto name = storedNameAt(text.substr(at + FrameAssetHandler::kStoredPrefix.size()));
        if (!name.empty()) names.emplace(name);
    }
}

void collectOptionalNames(const std::optional<std::string>& text, std::set<std::string>& names) {
    if (text) collectNames(*text, names);
}

// Values only: a reference that appears only as a key refers to nothing.
void collectValueNames(const StringMap& map, std::set<std::string>& names) {
    for (const auto& [name, text] : map)
        collectNames(text, names);
}

// Every text an item's stored form holds as a value, read from the record
// itself: building the stored form of every item first took a good part of
// each save. Identifiers, kind names and the Base64 of page files cannot hold
// a reference, so they are not read.
void collectItemNames(const CanvasNode& item, std::set<std::string>& names) {
    collectNames(item.title, names);
    collectOptionalNames(item.designEdits, names);
    std::visit(
        [&](const auto& content) {
            using Content = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<Content, StoryArtboardContent>) {
                collectNames(content.baseURL, names);
                collectNames(content.storyID, names);
                collectValueNames(content.args, names);
                collectValueNames(content.globals, names);
                collectOptionalNames(content.viewport, names);
            } else if constexpr (std::is_same_v<Content, WebPageContent>) {
                collectNames(content.url, names);
            } else if constexpr (std::is_same_v<Content, HTMLArtboardContent>) {
                collectNames(content.html, names);
                collectNames(content.stylesheetPath, names);
            } else {
                collectNames(content.slug, names);
                collectNames(content.storyTitle, names);
                collectNames(content.storyID, names);
                collectNames(content.baseURL, names);
                collectNames(content.source, names);
                if (content.args) collectValueNames(*content.args, names);
                collectOptionalNames(content.viewport, names);
                collectOptionalNames(content.originStoryID, names);
                if (content.globals) collectValueNames(*content.globals, names);
            }
        },
        item.content);
}

// Leaves out ";" and ",", so a run of these characters stops where ";base64," has to begin.
bool isMimeCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '+' || c == '/' || c == '-';
}
bool isBase64Character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

} // namespace

// Parameters, blanks before them and letter case are ignored: "Image/PNG ; q=1" gives "png". None
// for an unknown type lets the caller choose its own fallback, such as the extension in an
// address.
std::optional<std::string> FrameAssetHandler::preferredExtension(std::string_view mimeType) {
    // Types that mean the same format share one extension, so the same bytes do not end up under
    // two names. An extension added here must fit isExtensionCharacter and kLongestExtension, or
    // store refuses it.
    static constexpr std::pair<std::string_view, std::string_view> kKnown[] = {
        {"image/png", "png"},
        {"image/jpeg", "jpeg"},
        {"image/jpg", "jpeg"},
        {"image/pjpeg", "jpeg"},
        {"image/gif", "gif"},
        {"image/webp", "webp"},
        {"image/svg+xml", "svg"},
        {"image/avif", "avif"},
        {"image/heic", "heic"},
        {"image/heif", "heif"},
        {"image/tiff", "tiff"},
        {"image/bmp", "bmp"},
        {"image/x-icon", "ico"},
        {"image/vnd.microsoft.icon", "ico"},
        {"font/woff", "woff"},
        {"font/woff2", "woff2"},
        {"font/ttf", "ttf"},
        {"font/otf", "otf"},
        {"application/font-woff", "woff"},
        {"application/pdf", "pdf"},
        {"text/css", "css"},
        {"text/plain", "txt"},
        {"video/mp4", "mp4"},
        {"audio/mpeg", "mp3"},
    };
    auto essence = mimeType.substr(0, mimeType.find(';'));
    while (!essence.empty() && (essence.back() == ' ' || essence.back() == '\t'))
        essence.remove_suffix(1);
    std::string lowered(essence);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [type, extension] : kKnown)
        if (lowered == type) return std::string(extension);
    return std::nullopt;
}

namespace {

// "bin" for a type we do not know.
std::string extensionForMimeType(std::string_view mimeType) {
    return FrameAssetHandler::preferredExtension(mimeType).value_or("bin");
}

// The size is compared first so that a file of another length is not read at all. The full
// comparison after it notices a damaged file of the right length, which the callers then write
// again.
bool holdsBytes(const std::filesystem::path& file, std::string_view bytes) {
    std::error_code error;
    // When the file is missing, file_size returns the largest value and sets the error, so either
    // half of the test ends in false.
    if (std::filesystem::file_size(file, error) != bytes.size() || error) return false;
    auto existing = readFile(file);
    return existing && *existing == bytes;
}

} // namespace

std::filesystem::path FrameAssetHandler::storage() {
    return AppPaths::applicationSupport() / "FrameAssets";
}

bool FrameAssetHandler::isValidStoredName(std::string_view name) {
    // storedNameAt stops at what it cannot accept, so equal lengths mean the whole name fits. A
    // 13-letter extension matches 77 of 78 characters and fails.
    return !name.empty() && storedNameAt(name).size() == name.size();
}

// Returns the name only once the file holds the bytes, so a caller may write the reference into a
// text right away. Storing the same bytes again costs a comparison and no write.
Result<std::string> FrameAssetHandler::store(std::string_view bytes, std::string_view extension) {
    std::string lowered(extension);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string name = sha256Hex(bytes) + "." + lowered;
    // Checked before the disk is touched. An empty extension leaves a trailing dot, of which
    // storedNameAt takes only the 64 digits, so it is refused like "svg+xml".
    if (!isValidStoredName(name))
        return fail("This asset has an unsupported file type.", "asset.unsupportedType");
    TRY_VOID(ensureDirectory(storage()));
    auto file = storage() / name;
    if (holdsBytes(file, bytes)) return name;
    TRY_VOID(writeFileAtomically(file, bytes));
    return name;
}

// The name is checked before it becomes part of a path. The bytes are hashed on each read, so a
// file changed on disk gives an error instead of wrong content.
Result<std::string> FrameAssetHandler::storedData(std::string_view name) {
    if (!isValidStoredName(name)) return fail("Invalid image asset reference.", "asset.invalidReference");
    auto bytes = readFile(storage() / std::string(name));
    if (!bytes)
        return fail("An image asset is missing (" + shortName(name) +
                        "). Reconnect to the workspace and retry before saving a local copy.",
                    "asset.missing");
    // The digest covers the bytes alone; the extension after the dot has no part in the
    // comparison.
    if (sha256Hex(*bytes) != stemOf(name))
        return fail("An image asset is damaged (" + shortName(name) +
                        "). Reconnect to the workspace to restore it.",
                    "asset.damaged");
    // *bytes is not a plain local variable, so without the move the whole asset would be copied
    // into the result.
    return std::move(*bytes);
}

// The names come out sorted and without repeats, however many items share an asset.
std::vector<std::string> FrameAssetHandler::storedNames(const std::vector<CanvasNode>& items) {
    std::set<std::string> names;
    for (const auto& item : items)
        collectItemNames(item, names);
    return {names.begin(), names.end()};
}

// Leaves out assets that are missing or damaged, so the result may hold fewer entries than
// storedNames lists. validatedManifest is the strict form.
BytesMap FrameAssetHandler::manifest(const std::vector<CanvasNode>& items) {
    BytesMap assets;
    for (const auto& name : storedNames(items))
        if (auto bytes = storedData(name)) assets.emplace(name, std::move(*bytes));
    return assets;
}

// Stops with the error of the first asset that cannot be read, so a result means that each
// referenced asset is in it.
Result<BytesMap> FrameAssetHandler::validatedManifest(const std::vector<CanvasNode>& items) {
    BytesMap assets;
    for (const auto& name : storedNames(items))
        assets.emplace(name, TRY(storedData(name)));
    return assets;
}

// Puts carried assets back into the folder as far as it can and reports nothing. An asset that
// could not be written shows up later, when storedData looks for it.
void FrameAssetHandler::restore(const BytesMap& manifest) {
    bool folderReady = false;
    for (const auto& [name, bytes] : manifest) {
        // An entry whose name does not match its bytes is skipped, so it cannot replace a good
        // file of that name.
        if (!isValidStoredName(name) || sha256Hex(bytes) != stemOf(name)) continue;
        // The folder is made only when an entry passes the check; if that fails, the next such
        // entry tries again.
        if (!folderReady) folderReady = ensureDirectory(storage()).has_value();
        auto file = storage() / name;
        if (holdsBytes(file, bytes)) continue;
        [[maybe_unused]] auto written = writeFileAtomically(file, bytes);
    }
}

// Unlike storeEmbeddedData, this has no length limit and asks for no attribute before the URL, so
// short data in any position is stored too. The matches are views into `text`, which is why the
// replacing is done on a copy.
Result<std::string> FrameAssetHandler::externalize(std::string_view text) {
    // Each match: "data:" <MIME type> ";base64," <payload>, anywhere in the text.
    struct Match {
        std::size_t start;
        std::size_t end;
        std::string_view mimeType;
        std::string_view payload;
    };
    constexpr std::string_view kData = "data:";
    constexpr std::string_view kBase64 = ";base64,";
    std::vector<Match> matches;
    for (std::size_t at = text.find(kData); at != std::string_view::npos; at = text.find(kData, at + 1)) {
        std::size_t typeEnd = at + kData.size();
        while (typeEnd < text.size() && isMimeCharacter(text[typeEnd]))
            ++typeEnd;
        if (typeEnd == at + kData.size() || text.substr(typeEnd, kBase64.size()) != kBase64) continue;
        // In "data:image/png;base64,iVBO" at 0 the type ends at 14, the payload starts at 22 and
        // the match ends at 26, where the next search begins.
        std::size_t payloadStart = typeEnd + kBase64.size();
        std::size_t end = payloadStart;
        while (end < text.size() && isBase64Character(text[end]))
            ++end;
        if (end == payloadStart) continue;
        matches.push_back({at, end, text.substr(at + kData.size(), typeEnd - at - kData.size()),
                           text.substr(payloadStart, end - payloadStart)});
        at = end - 1;
    }
    std::string result(text);
    // From the last to the first, so earlier positions stay valid.
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
        auto bytes = base64Decode(match->payload);
        // Data that does not decode, or decodes to nothing, stays in the text as it was.
        if (!bytes || bytes->empty()) continue;
        auto name = TRY(store(*bytes, extensionForMimeType(match->mimeType)));
        result.replace(match->start, match->end - match->start, std::string(kStoredPrefix) + name);
    }
    return result;
}

Result<MorvexDocument> FrameAssetHandler::externalized(const MorvexDocument& document,
                                                       bool requireCachedAssets) {
    MorvexDocument copy = document;
    // Must come before the manifest is gathered: validatedManifest reads from the folder, and an
    // asset that only this document carries would otherwise count as missing.
    restore(copy.frameAssets);
    for (auto& item : copy.items) {
        // Only an artboard's HTML and an item's design edits are searched for inline data; the
        // other texts are copied as they are. One failed store gives up the whole copy, and the
        // given document stays unchanged.
        if (auto* html = std::get_if<HTMLArtboardContent>(&item.content))
            html->html = TRY(externalize(html->html));
        if (item.designEdits) item.designEdits = TRY(externalize(*item.designEdits));
    }
    // With the flag the copy carries the bytes of each asset it names, or the call fails. Without
    // it the copy holds names only, and whoever opens it needs the assets from elsewhere.
    if (requireCachedAssets)
        copy.frameAssets = TRY(validatedManifest(copy.items));
    else
        copy.frameAssets.clear();
    return copy;
}

} // namespace morvex
