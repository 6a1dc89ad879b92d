#include "document/CanvasModel.h"
#include "document/UnicodeBlanks.h"
#include "document/Utf8.h"

#include <algorithm>
#include <string_view>

namespace morvex {

void CanvasModel::selectPage(const Uuid& id) {
    bool exists = std::any_of(m_pages.begin(), m_pages.end(), [&](const auto& p) { return p.id == id; });
    if (!exists || id == m_selectedPageID) return;
    m_selectedPageID = id;
    if (onChange) onChange();
}

Uuid CanvasModel::addPage() {
    CanvasPage page{Uuid::random(), "Page " + std::to_string(m_pages.size() + 1)};
    m_pages.push_back(page);
    m_selectedPageID = page.id;
    noteChange();
    return page.id;
}

void CanvasModel::renamePage(const Uuid& id, std::string_view title) {
    auto trimmed = trimmedBlanks(title);
    // A title that is not UTF-8 would make every later save fail.
    if (trimmed.empty() || !isValidUtf8(trimmed)) return;
    auto page = std::find_if(m_pages.begin(), m_pages.end(), [&](const auto& p) { return p.id == id; });
    if (page == m_pages.end()) return;
    page->title = std::string(trimmed);
    noteChange();
}

void CanvasModel::deletePage(const Uuid& id) {
    if (m_pages.size() <= 1) return;
    auto page = std::find_if(m_pages.begin(), m_pages.end(), [&](const auto& p) { return p.id == id; });
    if (page == m_pages.end()) return;

    // Membership is decided before the page goes: items without a valid page
    // belong to the first page and leave with it, not with whichever page is
    // first afterwards.
    std::vector<Uuid> removed;
    for (const auto& item : m_allItems)
        if (resolvedPageID(item) == id) removed.push_back(item.id);
    std::erase_if(m_allItems, [&](const CanvasNode& item) { return resolvedPageID(item) == id; });
    removeCommentsOf(removed);

    m_pages.erase(page);
    if (m_selectedPageID == id) m_selectedPageID = m_pages.front().id;
    noteChange();
}

void CanvasModel::restorePages(std::vector<CanvasPage> pages) {
    if (pages.empty()) pages.push_back(CanvasPage::initial());
    m_pages = std::move(pages);
    bool kept =
        std::any_of(m_pages.begin(), m_pages.end(), [&](const auto& p) { return p.id == m_selectedPageID; });
    if (!kept) m_selectedPageID = m_pages.front().id;
}

} // namespace morvex
