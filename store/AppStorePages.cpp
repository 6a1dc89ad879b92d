/*
 * Adds, renames, deletes and switches canvas pages. The first three run inside editCanvas under an
 * undo name; switching calls the model directly. All but renaming first clear the view's
 * selection, which would otherwise still name items of the page being left.
 */
#include "document/CanvasModel.h"
#include "store/AppStore.h"

namespace morvex {

namespace {

constexpr std::string_view kAddPageUndoName = "Add page";
constexpr std::string_view kRenamePageUndoName = "Rename page";
constexpr std::string_view kDeletePageUndoName = "Delete page";

} // namespace

void AppStore::addPage() {
    m_canvasView.select(std::nullopt, true);
    editCanvas(kAddPageUndoName, [this] { m_model.addPage(); });
}

void AppStore::renamePage(const Uuid& id, std::string_view title) {
    editCanvas(kRenamePageUndoName, [&] { m_model.renamePage(id, title); });
}

void AppStore::deletePage(const Uuid& id) {
    m_canvasView.select(std::nullopt, true);
    editCanvas(kDeletePageUndoName, [&] { m_model.deletePage(id); });
}

void AppStore::switchPage(const Uuid& id) {
    m_canvasView.select(std::nullopt, true);
    m_model.selectPage(id);
}

} // namespace morvex
