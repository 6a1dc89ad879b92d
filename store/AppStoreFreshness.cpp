#include "store/AppStore.h"

namespace morvex {

// Placeholder bodies; replaced by the component freshness work.
void AppStore::loadFreshnessBaselinesIfNeeded() {}
void AppStore::recomputeFreshness() {}
void AppStore::acceptAllCurrentBaselines() {}
void AppStore::clearFreshnessUI() {}
std::vector<CanvasNode> AppStore::orphanedCanvasItems() const {
    return {};
}
std::size_t AppStore::outdatedCount() const {
    return 0;
}
void AppStore::refreshOutdatedAndWait(std::function<void()> done) {
    if (done) done();
}

} // namespace morvex
