#pragma once

#include "platform/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace morvex {

// Captured HTML of component items, each under the content key it was
// captured for, within a byte limit; the least recently used go first.
class ComponentHTMLCache {
  public:
    struct Entry {
        std::string key;
        std::string html;
        std::size_t bytes = 0;
        std::uint64_t used = 0;
    };

    static constexpr std::size_t kDefaultByteLimit = 32 * 1024 * 1024;

    explicit ComponentHTMLCache(std::size_t byteLimit = kDefaultByteLimit) : m_byteLimit(byteLimit) {}

    // The item's HTML when it was captured under `key`, marking it used; else none.
    std::optional<std::string> html(const Uuid& itemID, const std::string& key);
    // Replaces the item's entry; an HTML larger than the limit is not kept.
    void insert(std::string html, const Uuid& itemID, std::string key);
    void remove(const Uuid& itemID);

    const std::map<Uuid, Entry>& entries() const { return m_entries; }
    bool contains(const Uuid& itemID) const { return m_entries.contains(itemID); }
    std::size_t byteCount() const { return m_byteCount; }
    std::size_t byteLimit() const { return m_byteLimit; }

  private:
    std::map<Uuid, Entry> m_entries;
    std::uint64_t m_clock = 0;
    std::size_t m_byteCount = 0;
    std::size_t m_byteLimit;
};

} // namespace morvex
