#include "store/AppStore.h"

namespace morvex {

// Placeholder body; replaced by the connection health work.
void AppStore::checkConnectionHealth(std::function<void()> done) {
    if (done) done();
}

} // namespace morvex
