#include "document/CanvasNodeAccessors.h"
#include "store/AppStore.h"

namespace morvex {

void AppStore::openLocalOrigin() {
    auto item = selectedItem();
    const auto* page = item ? designPageContent(*item) : nullptr;
    if (!page || !page->originStoryID) return;
    openStoryInStorybook(page->baseURL, *page->originStoryID);
}

std::string AppStore::localComponentIsolationRequest(const Uuid& id) const {
    auto prompt = previewHelpPrompt(id);
    if (prompt.empty()) return {};
    return prompt + "\n" + std::string(kLocalComponentIsolationRequest);
}

void AppStore::copyLocalComponentIsolationRequest(const Uuid& id) {
    auto request = localComponentIsolationRequest(id);
    if (!request.empty() && m_copyText) m_copyText(request);
}

} // namespace morvex
