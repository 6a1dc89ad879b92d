#include "store/AppStore.h"

namespace morvex {

// Placeholder bodies; replaced by the project revision work.
void AppStore::updateWorkspaceRevision(std::function<void()> done) {
    if (done) done();
}
void AppStore::scheduleWorkspaceRecovery() {}
void AppStore::restartFileWatcher() {}

} // namespace morvex
