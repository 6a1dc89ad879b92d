/*
 * Reads a folder's font catalog, matches CSS font-family values against it and turns a font into
 * self-contained CSS with its files inlined as base64. Rows are decoded once, on first use. CSS is
 * cached by font id, filled either by a direct read or by a worker thread that posts its result to
 * a queue, where the waiting callbacks run. Preview faces are queued and handed to fontconfig one
 * per idle turn. Deferred work holds a weak pointer to the catalog's lifetime token, so it can
 * tell when the catalog is gone.
 */
#include "design/FontCatalog.h"

#include "platform/AtomicFile.h"
#include "platform/Base64.h"
#include "platform/JsonFields.h"
#include "platform/JsonWriter.h"
#include "platform/Logger.h"

#include <cstring>
#include <fontconfig/fontconfig.h>
#include <glib.h>

namespace morvex::fonts {

namespace {

// These limits count per file, not per font: four faces may add up to 4 x 16 = 64 MiB, and base64
// makes the inlined text a third larger again.
constexpr std::size_t kFontCatalogMaxBytes = 1024 * 1024;
constexpr std::size_t kFontCssMaxBytes = 1024 * 1024;
constexpr std::size_t kFontLicenceMaxBytes = 1024 * 1024;
constexpr std::size_t kFontFileMaxBytes = 16 * 1024 * 1024;

bool isFontUtf8Text(const std::string& text) {
    return g_utf8_validate_len(text.data(), text.size(), nullptr);
}

// Ids and file names become paths inside the catalog folder: only a plain name
// may, so a row can never reach a file outside its font's folder.
bool isPlainFontFileName(const std::string& name) {
    // "." and ".." would name the font's folder or its parent, and a NUL would cut the path short
    // once it reaches a C call.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

Result<std::string> fontFileNameField(const JsonFields& fields, std::string_view key) {
    std::string name = TRY(fields.string(key));
    if (!isPlainFontFileName(name)) return std::unexpected(fields.invalid(key, "is not a plain file name"));
    return name;
}

Result<BundledFont> decodeBundledFontRow(const nlohmann::json& value, const std::string& path) {
    JsonFields fields = TRY(JsonFields::of(value, path));
    BundledFont font;
    font.id = TRY(fontFileNameField(fields, "id"));
    font.family = TRY(fields.string("family"));
    font.category = TRY(fields.string("category"));
    for (auto [weight, weightPath] : TRY(fields.array("weights"))) {
        // A number written as 400.0 is a float to the parser and refuses the row, just as text
        // would.
        if (!weight->is_number_integer())
            return fail(weightPath + " is not an integer.", "fontCatalog.invalid");
        font.weights.push_back(weight->get<int>());
    }
    const nlohmann::json* italic = fields.find("italic");
    // The flag has no default: a row without "italic" is refused rather than read as upright.
    if (!italic) return fail(fields.pathOf("italic") + " is missing.", "fontCatalog.invalid");
    if (!italic->is_boolean()) return std::unexpected(fields.invalid("italic", "is not true or false"));
    font.italic = italic->get<bool>();
    for (auto [asset, assetPath] : TRY(fields.array("files"))) {
        JsonFields assetFields = TRY(JsonFields::of(*asset, assetPath));
        font.files.push_back({TRY(fontFileNameField(assetFields, "file"))});
    }
    font.previewFile = TRY(fontFileNameField(fields, "previewFile"));
    return font;
}

// The first family of a font-family value, without spaces or quotes around it.
std::string_view firstFontFamily(std::string_view value) {
    // Walks the comma-separated pieces and skips empty ones: both "Inter, serif" and ",Inter" give
    // Inter. A piece of only blanks or quotes ends the search with an empty name, which is
    // different from being skipped. When no piece has content, as for ",", the value comes back
    // unchanged.
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t end = value.find(',', start);
        if (end == std::string_view::npos) end = value.size();
        std::string_view piece = value.substr(start, end - start);
        if (!piece.empty()) {
            std::size_t first = piece.find_first_not_of(" \"'");
            if (first == std::string_view::npos) return {};
            std::size_t last = piece.find_last_not_of(" \"'");
            return piece.substr(first, last - first + 1);
        }
        start = end + 1;
    }
    return value;
}

bool fontFamiliesEqual(std::string_view left, std::string_view right) {
    // GLib reads up to a NUL when the length is -1 and a string_view need not end in one, hence
    // the copies. Case folding also covers letters outside ASCII.
    std::string leftText(left), rightText(right);
    g_autofree char* leftFolded = g_utf8_casefold(leftText.c_str(), -1);
    g_autofree char* rightFolded = g_utf8_casefold(rightText.c_str(), -1);
    return std::strcmp(leftFolded, rightFolded) == 0;
}

void replaceInFontText(std::string& text, std::string_view from, std::string_view to) {
    // An empty search text matches at every position, so the loop below would not end.
    if (from.empty()) return;
    // The search resumes behind the inserted text, so a replacement that contains the search text
    // is not replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A face the catalog names without carrying it: a file of the system's font
// packages, which fontconfig lists, found by its name. Only a file fontconfig
// already knows as a font can be reached this way.
std::optional<std::filesystem::path> installedFontFile(std::string_view fileName) {
    // An empty pattern matches every font of the current configuration, and the object set limits
    // the answer to file paths.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* fonts = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    std::optional<std::filesystem::path> found;
    for (int index = 0; fonts && index < fonts->nfont && !found; ++index) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[index], FC_FILE, 0, &file) != FcResultMatch) continue;
        // The string belongs to the font set, so it is copied into a path before the set is
        // destroyed below. The first file whose name matches exactly wins.
        std::filesystem::path path(reinterpret_cast<const char*>(file));
        if (path.filename() == fileName) found = path;
    }
    if (fonts) FcFontSetDestroy(fonts);
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    return found;
}

// What a data URL says of a font file. The catalog's own files are WOFF2;
// faces of the system's font packages are TrueType or OpenType.
std::string fontMediaType(std::string_view file) {
    if (file.ends_with(".ttf")) return "font/ttf";
    if (file.ends_with(".otf")) return "font/otf";
    // This does not catch ".woff2", whose last five characters are "woff2"; such names reach the
    // default below.
    if (file.ends_with(".woff")) return "font/woff";
    return "font/woff2";
}

std::string fontCatalogExecutableFolder() {
    g_autofree char* target = g_file_read_link("/proc/self/exe", nullptr);
    if (!target) return {};
    return std::filesystem::path(target).parent_path().string();
}

} // namespace

std::string BundledFont::cssFamily() const {
    std::string generic = category == "Serif" ? "serif" : category == "Mono" ? "monospace" : "sans-serif";
    return "\"" + family + "\", " + generic;
}

Result<std::vector<BundledFont>> decodeBundledFontCatalog(std::string_view json) {
    nlohmann::json root = TRY(parseJson(json));
    if (!root.is_array()) return fail("The font catalog is not a JSON array.", "fontCatalog.invalid");
    std::vector<BundledFont> fonts;
    for (std::size_t index = 0; index < root.size(); ++index) {
        // Built in steps: GCC 12 misreads the one-expression form as an overlapping copy.
        std::string rowPath = "[";
        rowPath += std::to_string(index);
        rowPath += ']';
        fonts.push_back(TRY(decodeBundledFontRow(root[index], rowPath)));
    }
    return fonts;
}

// The token holds a pointer to this catalog and the catalog keeps the owning reference. Idle
// callbacks and posted results take weak copies, and a failed lock tells them that the catalog has
// been destroyed.
BundledFontCatalog::BundledFontCatalog(std::filesystem::path folder)
    : m_folder(std::move(folder)), m_lifetime(std::make_shared<BundledFontCatalog*>(this)) {}

// The workers are joined before the members they report to go; what they
// posted finds the catalog gone and does nothing.
BundledFontCatalog::~BundledFontCatalog() {
    // Releasing the token first makes later locks fail. Clearing the workers then joins each
    // thread, so destruction waits for a read that is still in progress.
    m_lifetime.reset();
    m_workers.clear();
}

BundledFontCatalog& BundledFontCatalog::shared() {
    // Without a resource folder the path is empty, and the catalog then stays empty without
    // reporting an error.
    static BundledFontCatalog catalog(locateApplicationFolder().value_or(std::filesystem::path()));
    return catalog;
}

std::optional<std::filesystem::path> BundledFontCatalog::locateApplicationFolder() {
    std::vector<std::filesystem::path> candidates;
    if (std::string folder = fontCatalogExecutableFolder(); !folder.empty())
        candidates.push_back(std::filesystem::path(folder) / ".." / "share" / "morvex" / "BundledFonts");
    candidates.push_back(std::filesystem::path(MORVEX_SOURCE_RESOURCES_DIR) / "BundledFonts");
    for (const auto& candidate : candidates) {
        std::error_code error;
        // Normalising resolves the ".." in the text: /usr/bin/../share/morvex/BundledFonts becomes
        // /usr/share/morvex/BundledFonts. The installed folder is tried before the source tree's.
        if (std::filesystem::is_directory(candidate, error)) return candidate.lexically_normal();
    }
    return std::nullopt;
}

void BundledFontCatalog::loadIfNeeded() {
    if (m_loaded) return;
    // Set before reading, so a refused catalog is neither read nor logged again on the next call.
    m_loaded = true;
    if (m_folder.empty()) return;
    // A build without fonts ships no catalog: that is an empty one, not a fault.
    auto bytes = readFile(m_folder / "catalog.json", kFontCatalogMaxBytes);
    auto fonts = bytes ? decodeBundledFontCatalog(*bytes) : std::unexpected(bytes.error());
    if (fonts) {
        m_fonts = std::move(*fonts);
    } else if (fonts.error().code != "file.missing") {
        m_loadError =
            Error{"The font catalog could not be read: " + fonts.error().message, "fontCatalog.invalid"};
        logFault("fonts", m_loadError->message);
    }
}

const std::vector<BundledFont>& BundledFontCatalog::fonts() {
    loadIfNeeded();
    return m_fonts;
}

const std::optional<Error>& BundledFontCatalog::loadError() {
    loadIfNeeded();
    return m_loadError;
}

std::optional<BundledFont> findBundledFont(const std::vector<BundledFont>& fonts,
                                           std::string_view cssFontFamily) {
    std::string_view family = firstFontFamily(cssFontFamily);
    // With two rows of the same family the earlier one in the catalog wins. The result is a copy
    // and does not depend on the list's lifetime.
    for (const BundledFont& candidate : fonts)
        if (fontFamiliesEqual(candidate.family, family)) return candidate;
    return std::nullopt;
}

std::optional<BundledFont> BundledFontCatalog::font(std::string_view cssFontFamily) {
    return findBundledFont(fonts(), cssFontFamily);
}

std::optional<std::string> readEmbeddedFontCSS(const std::filesystem::path& catalogFolder,
                                               const BundledFont& font) {
    // The id is checked again because a BundledFont can be built by hand, without passing through
    // the catalog decoder.
    if (catalogFolder.empty() || !isPlainFontFileName(font.id)) return std::nullopt;
    std::filesystem::path fontFolder = catalogFolder / font.id;
    auto css = readFile(fontFolder / "font.css", kFontCssMaxBytes);
    if (!css || !isFontUtf8Text(*css)) return std::nullopt;
    for (const BundledFont::Asset& asset : font.files) {
        if (!isPlainFontFileName(asset.file)) return std::nullopt;
        auto bytes = readFile(fontFolder / asset.file, kFontFileMaxBytes);
        // Only a missing file sends the search to the system's fonts; a file that exists but
        // cannot be read fails the whole font.
        if (!bytes && bytes.error().code == "file.missing")
            if (auto installed = installedFontFile(asset.file))
                bytes = readFile(*installed, kFontFileMaxBytes);
        if (!bytes) return std::nullopt;
        // The CSS must name the file exactly as url(name): url(a.woff2) becomes
        // url(data:font/woff2;base64,...), while a quoted name would be left as it is.
        replaceInFontText(*css, "url(" + asset.file + ")",
                          "url(data:" + fontMediaType(asset.file) + ";base64," + base64Encode(*bytes) + ")");
    }
    std::string result;
    // The licence is optional: when it is missing or not valid UTF-8, the CSS is returned without
    // the comment.
    if (auto licence = readFile(fontFolder / "OFL.txt", kFontLicenceMaxBytes);
        licence && isFontUtf8Text(*licence)) {
        // A "*/" inside the licence would end the comment and turn the rest into CSS.
        replaceInFontText(*licence, "*/", "* /");
        result = "/* " + *licence + " */\n";
    }
    result += *css;
    return result;
}

std::optional<std::string> BundledFontCatalog::embeddedCSS(const BundledFont& font) {
    if (auto cached = cachedEmbeddedCSS(font)) return cached;
    auto css = readEmbeddedFontCSS(m_folder, font);
    // The id alone is the key, so two fonts sharing an id would also share the first one's CSS.
    if (css) m_cssCache.emplace(font.id, *css);
    return css;
}

std::optional<std::string> BundledFontCatalog::cachedEmbeddedCSS(const BundledFont& font) const {
    if (auto cached = m_cssCache.find(font.id); cached != m_cssCache.end()) return cached->second;
    return std::nullopt;
}

void BundledFontCatalog::loadEmbeddedCSS(const BundledFont& font, MainQueue& queue,
                                         std::function<void(std::optional<std::string>)> done) {
    if (auto cached = cachedEmbeddedCSS(font)) {
        queue.post([done = std::move(done), css = std::move(*cached)]() mutable { done(std::move(css)); });
        return;
    }
    // One reading per font at a time: later askers wait for the one under way.
    auto& waiting = m_cssReads[font.id];
    // The length of the list tells whether a read is running. The first asker brings it to 1 and
    // starts a worker; a second brings it to 2 and returns, to be answered along with the first.
    waiting.push_back(std::move(done));
    if (waiting.size() > 1) return;
    // Erasing a worker joins its thread. The flag is the last thing a worker sets, so joining the
    // ones dropped here takes next to no time.
    std::erase_if(m_workers, [](const Worker& worker) { return worker.finished->load(); });
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<BundledFontCatalog*> weak = m_lifetime;
    // The worker gets its own copies of the folder and the font and touches no member of the
    // catalog. The queue is held by reference, so it has to outlive the worker.
    m_workers.push_back({std::jthread([folder = m_folder, font, &queue, weak, finished] {
                             auto css = readEmbeddedFontCSS(folder, font);
                             queue.post([weak, id = font.id, css = std::move(css)] {
                                 // The lock keeps the token alive, not the catalog it points to.
                                 // This is sound only while the queue runs its tasks on the thread
                                 // that also destroys the catalog.
                                 if (auto self = weak.lock()) (*self)->finishCSSRead(id, css);
                             });
                             finished->store(true);
                         }),
                         finished});
}

void BundledFontCatalog::finishCSSRead(const std::string& id, const std::optional<std::string>& css) {
    // If a direct embeddedCSS() call cached the font in the meantime, emplace leaves that entry in
    // place. A failed read caches nothing, but its callers are still answered, with none.
    if (css) m_cssCache.emplace(id, *css);
    // The list leaves the map before any callback runs. A callback that asks for the same font
    // again therefore starts a fresh list instead of growing the one being walked.
    auto node = m_cssReads.extract(id);
    if (node.empty()) return;
    for (auto& done : node.mapped())
        done(css);
}

void BundledFontCatalog::registerNextFont() {
    // The flag keeps a single idle source alive at a time; files queued while it runs are picked
    // up by that source.
    if (m_registering || m_pendingRegistrations.empty()) return;
    m_registering = true;
    // One file per turn: reading a face's tables takes a few milliseconds,
    // never a whole frame, and the process's fonts change only on this thread.
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer data) -> gboolean {
            // The weak pointer lives on the heap and is freed by the destroy notification below,
            // whichever way the source ends.
            auto lifetime = static_cast<std::weak_ptr<BundledFontCatalog*>*>(data)->lock();
            if (!lifetime) return G_SOURCE_REMOVE;
            BundledFontCatalog& catalog = **lifetime;
            // The source ends one turn after the last file: with two files queued, two turns
            // register them and the third clears the flag, so the next request can add a new
            // source.
            if (catalog.m_pendingRegistrations.empty()) {
                catalog.m_registering = false;
                return G_SOURCE_REMOVE;
            }
            auto file = std::move(catalog.m_pendingRegistrations.front());
            catalog.m_pendingRegistrations.pop_front();
            FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str()));
            return G_SOURCE_CONTINUE;
        },
        new std::weak_ptr<BundledFontCatalog*>(m_lifetime),
        [](gpointer data) { delete static_cast<std::weak_ptr<BundledFontCatalog*>*>(data); });
}

std::string BundledFontCatalog::previewName(const BundledFont& font) {
    // Once a name is recorded the face is not queued again, so a font is registered at most once
    // per catalog.
    if (auto cached = m_previewNames.find(font.id); cached != m_previewNames.end()) return cached->second;
    if (!m_folder.empty() && isPlainFontFileName(font.id) && isPlainFontFileName(font.previewFile)) {
        std::filesystem::path file = m_folder / font.id / font.previewFile;
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error)) {
            // A failure (an earlier registration, a file it cannot read)
            // leaves the family to fall back.
            m_pendingRegistrations.push_back(file.string());
            registerNextFont();
        }
    }
    // Recorded even when the preview file was not found, so later calls do not look for it again.
    m_previewNames.emplace(font.id, font.family);
    return font.family;
}

} // namespace morvex::fonts
