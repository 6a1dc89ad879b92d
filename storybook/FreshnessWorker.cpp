/*
 * Runs hashing and baseline writes on one serial worker and posts fingerprints back to the main
 * queue. Destruction first sets m_closing, so hashing still waiting returns early while waiting
 * saves are carried out.
 */
#include "storybook/FreshnessWorker.h"

#include "storybook/FreshnessBaselineStore.h"

namespace morvex {

FreshnessWorker::FreshnessWorker(MainQueue& queue) : m_queue(queue) {}

FreshnessWorker::~FreshnessWorker() {
    m_closing = true;
}

void FreshnessWorker::fingerprint(StorySourceRoots roots, std::vector<ComponentSources> components,
                                  std::function<void(Fingerprints)> done) {
    m_worker.post([this, roots = std::move(roots), components = std::move(components),
                   done = std::move(done)]() mutable {
        if (m_closing) return;
        // m_digests is touched only in this worker task, so it needs no lock.
        auto fingerprints = ComponentFreshnessTracker::componentFingerprints(components, roots, m_digests);
        m_queue.post([done = std::move(done), fingerprints = std::move(fingerprints)]() mutable {
            done(std::move(fingerprints));
        });
    });
}

void FreshnessWorker::save(FreshnessBaselines baselines, std::optional<std::string> documentPath,
                           std::optional<std::string> repositoryRoot) {
    // Captures its data by value and never tests m_closing, so closing does not drop a write.
    m_worker.post([baselines = std::move(baselines), documentPath = std::move(documentPath),
                   repositoryRoot = std::move(repositoryRoot)] {
        FreshnessBaselineStore::save(baselines, documentPath, repositoryRoot);
    });
}

} // namespace morvex
