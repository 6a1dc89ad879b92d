#include "store/AppStore.h"
#include "storybook/WorkspaceError.h"

#include <memory>

namespace morvex {

void AppStore::startStorybookAndWait(std::function<void(Result<void>)> done) {
    if (m_catalogLoadPhase == CatalogLoadPhase::idle) return runStorybookStart(std::move(done));
    // A bootstrap for the same address ends a new one at once, before anything
    // is known; so the start begins once the running one is over.
    auto waiting = std::make_shared<Subscription>();
    *waiting = observe([weak = weak_from_this(), waiting, done = std::move(done)](Published property) {
        auto self = weak.lock();
        if (!self || property != Published::catalogLoadPhase ||
            self->m_catalogLoadPhase != CatalogLoadPhase::idle)
            return;
        waiting->cancel();
        // Not inside the notice: the run that just ended is still unwinding.
        self->m_queue.post([weak, done] {
            if (auto self = weak.lock())
                self->runStorybookStart(done);
            else
                done(fail("The canvas closed before Storybook was ready."));
        });
    });
}

void AppStore::runStorybookStart(std::function<void(Result<void>)> done) {
    ensureStorybookReadyAndWait(true, true, [weak = weak_from_this(), done = std::move(done)] {
        if (auto self = weak.lock())
            done(self->storybookStartOutcome());
        else
            done(fail("The canvas closed before Storybook was ready."));
    });
}

Result<void> AppStore::storybookStartOutcome() const {
    if (m_previewHealth == PreviewHealth::connected) return {};
    const auto& connection = m_model.workspace();
    if (!m_connectionDetails.empty()) return fail(m_connectionDetails, m_connectionDetailsCode);
    if (connection && connection->startCommand.empty())
        return std::unexpected(WorkspaceError::missingStartCommand());
    return fail(m_catalogMessage);
}

} // namespace morvex
