/*
 * Holds one optional key; mark, hold and clear all go through set, which stays silent when the key
 * is unchanged.
 */
#include "share/CopyMark.h"

#include <algorithm>

namespace morvex {

void CopyMark::mark(std::string key) {
    // Dropping inactive timers here keeps the list from growing with every copy.
    std::erase_if(m_expiries, [](const Timer& timer) { return !timer.isActive(); });
    m_expiries.push_back(m_queue.postAfter(kDuration, [this, key] {
        if (m_key == key) set(std::nullopt);
    }));
    set(std::move(key));
}

void CopyMark::hold(std::string key) {
    set(std::move(key));
}

void CopyMark::clear() {
    set(std::nullopt);
}

void CopyMark::set(std::optional<std::string> key) {
    if (key == m_key) return;
    m_key = std::move(key);
    if (onChange) onChange();
}

} // namespace morvex
