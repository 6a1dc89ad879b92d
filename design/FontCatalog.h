#pragma once

#include "platform/Error.h"
#include "platform/MainQueue.h"

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace morvex::fonts {

// One font the application carries among its resources, so a design renders
// the same on every machine and inside exported HTML. Its files live in the
// folder "<catalog folder>/<id>".
struct BundledFont {
    struct Asset {
        std::string file;
    };

    std::string id;
    std::string family;
    // "Serif", "Mono" or anything else (sans-serif).
    std::string category;
    std::vector<int> weights;
    bool italic = false;
    // The WOFF2 files the font's CSS refers to as url(<file>).
    std::vector<Asset> files;
    std::string previewFile;

    // The value to write into a style: "\"<family>\", <generic family>".
    std::string cssFamily() const;
};

// The rows of a catalog file, refusing the whole file for one bad row.
Result<std::vector<BundledFont>> decodeBundledFontCatalog(std::string_view json);

// The font of `fonts` named by the first family of a CSS font-family value,
// compared without letter case and without its quotes.
std::optional<BundledFont> findBundledFont(const std::vector<BundledFont>& fonts,
                                           std::string_view cssFontFamily);

// The font's CSS with every file inlined as a data URL and the licence in
// front as a comment, read from the font's folder of `catalogFolder`; none when
// a resource is missing or unreadable. Reads files: any thread, no caching.
std::optional<std::string> readEmbeddedFontCSS(const std::filesystem::path& catalogFolder,
                                               const BundledFont& font);

// The fonts of one "BundledFonts" folder: "catalog.json" (an array of rows)
// and one folder per font holding "font.css", the files it names, an optional
// "OFL.txt" licence and the preview face. A face file that is not in the
// folder is taken from the system's font packages, found through fontconfig
// by its file name (scripts/install-deps.sh installs the packages). Main
// thread only. The catalog is read on first use and kept; a missing or
// refused catalog is an empty one.
class BundledFontCatalog {
  public:
    explicit BundledFontCatalog(std::filesystem::path folder);
    ~BundledFontCatalog();
    BundledFontCatalog(const BundledFontCatalog&) = delete;
    BundledFontCatalog& operator=(const BundledFontCatalog&) = delete;

    // The catalog of the application's installed resources, for the life of the process.
    static BundledFontCatalog& shared();
    // "<prefix>/share/morvex/BundledFonts" of the installed executable, else the
    // source tree's one when running from a build folder.
    static std::optional<std::filesystem::path> locateApplicationFolder();

    const std::vector<BundledFont>& fonts();
    // Why the catalog is empty when it was refused; none when it was read or is missing.
    const std::optional<Error>& loadError();

    // The catalog font named by the first family of a CSS font-family value,
    // compared without letter case and without its quotes.
    std::optional<BundledFont> font(std::string_view cssFontFamily);
    // The font's CSS with every file inlined as a data URL and the licence in
    // front as a comment; none when a resource is missing or unreadable, and
    // then nothing is cached so a later call tries again.
    std::optional<std::string> embeddedCSS(const BundledFont& font);
    // The embedded CSS when an earlier read has cached it; reads nothing.
    std::optional<std::string> cachedEmbeddedCSS(const BundledFont& font) const;
    // The embedded CSS without waiting on the calling thread: the files are
    // read on a worker (once, however many ask meanwhile) and `done` runs on
    // `queue`, never during the call; not at all once the catalog is gone.
    void loadEmbeddedCSS(const BundledFont& font, MainQueue& queue,
                         std::function<void(std::optional<std::string>)> done);
    // The family name menus draw the font's entry in. The preview face is
    // registered with fontconfig for this process on a worker thread, so the
    // name resolves once that finishes; the family is the answer either way.
    std::string previewName(const BundledFont& font);

  private:
    struct Worker {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    void loadIfNeeded();
    void registerNextFont();
    void finishCSSRead(const std::string& id, const std::optional<std::string>& css);

    std::filesystem::path m_folder;
    bool m_loaded = false;
    std::vector<BundledFont> m_fonts;
    std::optional<Error> m_loadError;
    std::map<std::string, std::string, std::less<>> m_cssCache;
    std::map<std::string, std::string, std::less<>> m_previewNames;
    // Font files waiting to join the process's font configuration, one per
    // turn of the main loop: fontconfig's shared configuration is not safe
    // to change while another thread reads it.
    std::deque<std::string> m_pendingRegistrations;
    bool m_registering = false;
    // The callers waiting for each font whose CSS a worker is reading.
    std::map<std::string, std::vector<std::function<void(std::optional<std::string>)>>, std::less<>>
        m_cssReads;
    std::vector<Worker> m_workers;
    std::shared_ptr<BundledFontCatalog*> m_lifetime;
};

} // namespace morvex::fonts
