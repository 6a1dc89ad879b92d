#include "document/CanvasModel.h"
#include "document/UnicodeBlanks.h"
#include "platform/Defaults.h"
#include "platform/Logger.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <string_view>

namespace morvex {

namespace {

// The page shown is no edit and the file does not keep it, so this machine
// remembers it per document, for the next time that document's file opens.
std::string shownPageKey(const Uuid& documentID) {
    return "Morvex.shownPage." + documentID.toString();
}

// Also before the document has a file: the first save may come later.
void rememberShownPage(const Uuid& documentID, const std::vector<CanvasPage>& pages, const Uuid& shown) {
    if (pages.empty()) return;
    auto key = shownPageKey(documentID);
    // The first page is what a document shows anyway.
    auto stored = shown == pages.front().id ? Defaults::shared().remove(key)
                                            : Defaults::shared().set(key, shown.toString());
    if (!stored)
        logInfo("document-pages", "The page shown could not be remembered: " + stored.error().message);
}

std::optional<Uuid> rememberedShownPage(const Uuid& documentID) {
    auto text = Defaults::shared().string(shownPageKey(documentID));
    return text ? Uuid::parse(*text) : std::nullopt;
}

} // namespace

void CanvasModel::selectPage(const Uuid& id) {
    bool exists = std::any_of(m_pages.begin(), m_pages.end(), [&](const auto& p) { return p.id == id; });
    if (!exists || id == m_selectedPageID) return;
    noteMutation();
    m_selectedPageID = id;
    rememberShownPage(m_documentID, m_pages, m_selectedPageID);
    if (onChange) onChange();
}

Uuid CanvasModel::addPage() {
    CanvasPage page{Uuid::random(), "Page " + std::to_string(m_pages.size() + 1)};
    m_pages.push_back(page);
    m_selectedPageID = page.id;
    rememberShownPage(m_documentID, m_pages, m_selectedPageID);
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
    if (m_selectedPageID == id) {
        m_selectedPageID = m_pages.front().id;
        rememberShownPage(m_documentID, m_pages, m_selectedPageID);
    }
    noteChange();
}

void CanvasModel::restorePages(std::vector<CanvasPage> pages) {
    noteMutation();
    if (pages.empty()) pages.push_back(CanvasPage::initial());
    m_pages = std::move(pages);
    auto has = [&](const Uuid& id) {
        return std::any_of(m_pages.begin(), m_pages.end(), [&](const auto& p) { return p.id == id; });
    };
    // The page this machine last showed of the document wins over the one
    // the model held before, which belonged to whatever it showed then.
    if (auto remembered = rememberedShownPage(m_documentID); remembered && has(*remembered)) {
        m_selectedPageID = *remembered;
        return;
    }
    if (!has(m_selectedPageID)) m_selectedPageID = m_pages.front().id;
}

} // namespace morvex
