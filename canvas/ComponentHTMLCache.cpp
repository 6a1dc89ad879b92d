/*
 * Keeps one HTML text per item and holds the byte total within the limit by dropping the entry
 * with the lowest use stamp. The clock behind the stamps advances on each hit and each insert, so
 * no two entries tie.
 */
#include "canvas/ComponentHTMLCache.h"

#include <algorithm>

namespace morvex {

std::optional<std::string> ComponentHTMLCache::html(const Uuid& itemID, const std::string& key) {
    auto found = m_entries.find(itemID);
    if (found == m_entries.end() || found->second.key != key) return std::nullopt;
    found->second.used = ++m_clock;
    return found->second.html;
}

void ComponentHTMLCache::insert(std::string html, const Uuid& itemID, std::string key) {
    remove(itemID);
    std::size_t bytes = html.size();
    // The old entry is already gone, so an oversized text leaves the item with none.
    if (bytes > m_byteLimit) return;
    while (m_byteCount + bytes > m_byteLimit && !m_entries.empty()) {
        auto oldest = std::min_element(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
            return a.second.used < b.second.used;
        });
        remove(oldest->first);
    }
    m_entries[itemID] = Entry{std::move(key), std::move(html), bytes, ++m_clock};
    m_byteCount += bytes;
}

void ComponentHTMLCache::remove(const Uuid& itemID) {
    auto found = m_entries.find(itemID);
    if (found == m_entries.end()) return;
    m_byteCount -= found->second.bytes;
    // itemID must not be read after this: insert passes a reference to the key inside the erased
    // entry.
    m_entries.erase(found);
}

} // namespace morvex
