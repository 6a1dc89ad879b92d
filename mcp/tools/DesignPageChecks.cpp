/*
 * Holds the comparisons and the index wait that the design page tools use around slow steps. A
 * caller notes the document id, connection and page before a wait, then compares them afterwards
 * to learn whether its result still applies.
 */
#include "mcp/tools/DesignPageChecks.h"

#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "store/AppStore.h"
#include "storybook/WorkspaceService.h"

#include <tuple>

namespace morvex {

// Both pages go through one field list, so the two sides cannot differ in what is compared. A
// field missing from the list could change without being noticed.
bool sameDesignPage(const LiveDesignPageContent& left, const LiveDesignPageContent& right) {
    auto fields = [](const LiveDesignPageContent& page) {
        return std::tie(page.kind, page.slug, page.storyTitle, page.storyID, page.baseURL, page.source,
                        page.files, page.args, page.viewport, page.originStoryID, page.globals);
    };
    return fields(left) == fields(right);
}

std::optional<LiveDesignPageContent> designPageOnCurrentPage(const CanvasModel& model, const Uuid& id) {
    for (const auto& item : model.selectedItems())
        if (item.id == id) {
            if (const auto* page = designPageContent(item)) return *page;
            // The id is found but is no design page, so the search ends here with the same answer
            // as an unknown id.
            return std::nullopt;
        }
    return std::nullopt;
}

bool sameDocumentAndConnection(const CanvasModel& model, const Uuid& documentID,
                               const WorkspaceConnection& connection) {
    return model.documentID() == documentID && model.workspace() == connection;
}

void awaitDesignPageIndex(const DesignPageToolServices& services, McpDocument& document,
                          const WorkspaceConnection& connection,
                          std::function<void(Result<std::string>)> done) {
    auto designRoot = document.model().designPageRoot();
    // An index wait supplied in the services replaces the store's own; both get the same time
    // limit and `done`.
    if (services.awaitIndex)
        return services.awaitIndex(document, connection, designRoot, kDesignPageIndexWaitSeconds,
                                   std::move(done));
    document.store().workspaceService()->registeredDesignPageIndex(
        connection, std::move(designRoot), kDesignPageIndexWaitSeconds, std::move(done));
}

} // namespace morvex
