#pragma once

#include "platform/ObserverList.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace morvex {

class Defaults;

// The document files opened or saved most recently, most recent first: the
// "Open Recent" menu, the Home tab's files and the fallback document at
// launch. Kept in the user's settings as plain paths.
//
// A file is known by its standardised path, compared as text. Files that no
// longer exist drop out whenever the list is read again. Main thread only.
class RecentDocuments {
  public:
    static constexpr std::string_view kDefaultsKey = "morvex.recentDocuments";
    // The older plain list of paths, read once when no current list is stored.
    static constexpr std::string_view kLegacyPathsKey = "morvex.recentDocumentPaths";
    static constexpr std::size_t kLimit = 12;

    // Over Defaults::shared(); read when first used.
    static RecentDocuments& shared();
    explicit RecentDocuments(Defaults& defaults);
    RecentDocuments(const RecentDocuments&) = delete;
    RecentDocuments& operator=(const RecentDocuments&) = delete;

    const std::vector<std::filesystem::path>& urls() const { return m_urls; }
    std::optional<std::filesystem::path> mostRecent() const;

    // Puts the file first, once, and keeps at most kLimit. A file already
    // first is only passed on to the desktop's list.
    void note(const std::filesystem::path& url);
    void remove(const std::filesystem::path& url);
    void clear();
    // Reads the stored list again, moving an older list over and dropping
    // files that are gone. Told to observers, changed or not.
    void reload();

    // Told after every reload.
    [[nodiscard]] ObserverList<>::Subscription observe(std::function<void()> observer) {
        return m_observers.add(std::move(observer));
    }

    // The desktop's own list of recently used files, where the application
    // layer has one: told of each noted file, and of the files this list held
    // when it is cleared.
    std::function<void(const std::filesystem::path&)> onNoteSystemRecent;
    std::function<void(const std::vector<std::filesystem::path>&)> onClearSystemRecents;

  private:
    void persist();

    Defaults& m_defaults;
    // Standardised paths, most recent first.
    std::vector<std::filesystem::path> m_entries;
    std::vector<std::filesystem::path> m_urls;
    ObserverList<> m_observers;
};

} // namespace morvex
