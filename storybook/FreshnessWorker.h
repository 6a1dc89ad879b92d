#pragma once

#include "platform/MainQueue.h"
#include "platform/SerialWorker.h"
#include "storybook/ComponentFreshness.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// The file work of a tab's component freshness, on a thread of its own:
// hashing the sources of components (through one SourceFileDigests, so a
// file is read again only once it changed) and writing the baselines, one
// piece at a time in the order asked. Answers come on the main queue, on a
// later turn, for the asker to check whether they still apply.
class FreshnessWorker {
  public:
    using Fingerprints = std::map<std::string, std::string>;

    explicit FreshnessWorker(MainQueue& queue);
    // Writes asked for are finished; hashing not yet begun is dropped and answers nothing.
    ~FreshnessWorker();
    FreshnessWorker(const FreshnessWorker&) = delete;
    FreshnessWorker& operator=(const FreshnessWorker&) = delete;

    // The current fingerprint of each component, by title.
    void fingerprint(StorySourceRoots roots, std::vector<ComponentSources> components,
                     std::function<void(Fingerprints)> done);
    // FreshnessBaselineStore::save, after everything asked before.
    void save(FreshnessBaselines baselines, std::optional<std::string> documentPath,
              std::optional<std::string> repositoryRoot);

  private:
    MainQueue& m_queue;
    SourceFileDigests m_digests;
    std::atomic<bool> m_closing = false;
    // Last, so its thread has ended before the fields its work uses go.
    SerialWorker m_worker;
};

} // namespace morvex
