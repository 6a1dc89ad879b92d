/*
 * Passes the start and end of a drag on to the store while it lives.
 */
#include "store/InspectorScrubSession.h"

#include "store/AppStore.h"

namespace morvex {

void InspectorScrubSession::begin() {
    if (auto store = m_store.lock()) store->beginInspectorScrub();
}

void InspectorScrubSession::end() {
    if (auto store = m_store.lock()) store->endInspectorScrub();
}

} // namespace morvex
