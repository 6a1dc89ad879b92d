#include "document/CanvasNodeAccessors.h"
#include "document/DocumentPortability.h"
#include "store/AppStore.h"

namespace morvex {

void AppStore::setDesignPageSource(std::string source) {
    auto item = selectedItem();
    const auto* page = item ? designPageContent(*item) : nullptr;
    if (!page || !designSystemRoot()) return;
    if (page->source == source) return;
    // The project's Storybook renders the page from its file, so the file
    // is written before the document takes the new source.
    LiveDesignPageContent written = *page;
    written.source = source;
    if (auto result = m_model.materializeDesignPage(written); !result) {
        setCatalogMessage(result.error().message);
        return;
    }
    // Kept as every page the document holds: its imports into the project travel with it.
    editCanvas(kEditReactSourceUndoName, [&] {
        m_model.updateDesignPageContent(item->id, [&](LiveDesignPageContent& content) {
            content.source = source;
            content = DocumentPortability::portablePage(std::move(content), m_model.workspace());
        });
    });
}

std::optional<std::filesystem::path> AppStore::projectRepositoryRoot() const {
    const auto& workspace = m_model.workspace();
    if (!workspace || workspace->repositoryRoot.empty()) return std::nullopt;
    return std::filesystem::path(workspace->repositoryRoot);
}

std::optional<std::filesystem::path> AppStore::projectStylesheetRoot() const {
    return designSystemRoot();
}

void AppStore::chooseHTMLExportLocation(const std::string& name,
                                        std::function<void(std::optional<std::filesystem::path>)> done) {
    if (!m_chooseHTMLExportLocation) return done(std::nullopt);
    m_chooseHTMLExportLocation(name, std::move(done));
}

void AppStore::presentFailure(const Error& error) {
    if (m_presentError) m_presentError(error);
}

} // namespace morvex
