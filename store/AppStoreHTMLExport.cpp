/*
 * Exports the selected canvas items as a single HTML file. The page is built before a location is
 * asked for, so a failure there is shown without a pointless question, and the file is written in
 * the background.
 */
#include "document/CanvasHTMLExporter.h"
#include "document/CanvasModel.h"
#include "platform/BackgroundFileWrite.h"
#include "store/AppStore.h"

#include <algorithm>

namespace morvex {

void AppStore::exportCanvasSelection() {
    auto selection = m_canvasView.selectedNodeIDs();
    if (selection.empty()) return;
    auto page = CanvasHTMLExporter::document(m_model.items(), selection);
    if (!page) return presentFailure(page.error());
    auto selected = selectedItem();
    // An item titled Home/Card is offered as Home-Card.html.
    std::string name = (selected ? selected->title : std::string("Selection")) + ".html";
    // A slash would name a folder, not the file.
    std::ranges::replace(name, '/', '-');
    std::weak_ptr<AppStore> weak = weak_from_this();
    chooseHTMLExportLocation(
        name, [weak, text = std::move(*page)](std::optional<std::filesystem::path> place) {
            auto self = weak.lock();
            // No place means none was chosen or no chooser is set, and the export ends without an
            // error.
            if (!self || !place) return;
            writeFileAtomicallyInBackground(self->queue(), *place, text, [weak](Result<void> written) {
                auto self = weak.lock();
                if (self && !written) self->presentFailure(written.error());
            });
        });
}

} // namespace morvex
