/*
 * Turns design page records into folders of files under a Storybook root and removes the folders
 * of pages that are gone. Each write goes through a check of slug and paths first, then the page's
 * files, then a harness rebuild that reads the resulting folders. A full run also compares the
 * pages with the manifest left by the run before, and replaces that manifest last. The deferred
 * forms wrap the same operations as jobs in a shared queue, drained in order by one detached
 * thread that posts each outcome back to the main queue.
 */
#include "designpages/DesignPageMaterializer.h"

#include "designpages/DesignPageFileWrites.h"
#include "designpages/DesignPageForkFiles.h"
#include "designpages/DesignPageHarness.h"
#include "document/DesignPageSupport.h"
#include "platform/AtomicFile.h"
#include "platform/JsonWriter.h"
#include "platform/Logger.h"

#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace morvex {

namespace fs = std::filesystem;

namespace {

// A manifest lists slugs only; anything larger is not one of ours.
constexpr std::size_t kLongestManifest = 4 * 1024 * 1024;
// An older per-page story file, replaced by the harness.
constexpr std::string_view kOldPageStoriesName = "Page.stories.tsx";

// Slugs named by the last full run. A missing, oversized or malformed manifest gives an empty
// list, which means a full run deletes nothing on its account.
std::vector<std::string> manifestSlugs(const fs::path& root) {
    std::vector<std::string> slugs;
    auto bytes =
        readFile(DesignPageMaterializer::pagesFolder(root) / kDesignPagesManifestName, kLongestManifest);
    if (!bytes) return slugs;
    auto json = parseJson(*bytes);
    if (!json || !json->is_array()) return slugs;
    for (const auto& entry : *json) {
        // One entry of the wrong type discards the whole list, including slugs already read, so a
        // damaged manifest never leads to deletions.
        if (!entry.is_string()) return {};
        slugs.push_back(entry.get<std::string>());
    }
    return slugs;
}

// Everything one page would write, checked before its first byte.
Result<void> checkPage(const LiveDesignPageContent& page, const fs::path& root) {
    // The slug is checked before it is joined to a path, since the path checks below depend on it.
    if (!isSafeDesignPageSlug(page.slug)) return std::unexpected(invalidDesignSourcePath(page.slug));
    fs::path folder = DesignPageMaterializer::pagesFolder(root) / page.slug;
    TRY_VOID(requirePlainPathBelow(root, folder / kDesignPageModuleName));
    TRY_VOID(DesignPageForkFiles::fileTargets(page, folder));
    return {};
}

// Does no slug check of its own: call checkPage for the same page and root first.
Result<void> writePage(const LiveDesignPageContent& page, const fs::path& root,
                       const std::optional<fs::path>& componentRoot) {
    fs::path folder = DesignPageMaterializer::pagesFolder(root) / page.slug;
    TRY_VOID(ensureDirectory(folder));
    TRY_VOID(DesignPageForkFiles::materializeFiles(page, folder, componentRoot));
    // The page module is written after the files it may import, so a failure among those leaves
    // the earlier module in place.
    TRY_VOID(writeFileIfChanged(folder / kDesignPageModuleName,
                                DesignPageForkFiles::previewSource(page, root, componentRoot)));
    // Clearing away the old story file is a courtesy; whether it was missing or could not be
    // deleted does not affect the result.
    std::error_code ignored;
    fs::remove(folder / kOldPageStoriesName, ignored);
    return {};
}

} // namespace

// The writes waiting for the worker, and whether a worker is draining them.
struct DesignPageMaterializer::Writes {
    // Guards both members below.
    std::mutex mutex;
    std::deque<std::function<void()>> waiting;
    // Set by the call that starts a worker and cleared by that worker when it finds the queue
    // empty, so at most one worker runs per queue.
    bool draining = false;
};

DesignPageMaterializer::DesignPageMaterializer(MainQueue* queue)
    : m_queue(queue), m_writes(std::make_shared<Writes>()) {}

// Neither waits for nor cancels pending writes; the detached worker holds its own share of the
// queue.
DesignPageMaterializer::~DesignPageMaterializer() = default;

// Without a main queue, `done` has already been called when this returns. With one, the job keeps
// a reference to that queue, which must therefore outlive every pending write.
void DesignPageMaterializer::later(std::function<Result<void>()> write, WriteDone done) {
    if (!m_queue) return done(write());
    MainQueue& queue = *m_queue;
    auto job = [&queue, write = std::move(write), done = std::move(done)]() mutable {
        auto outcome = write();
        queue.post(
            [outcome = std::move(outcome), done = std::move(done)]() mutable { done(std::move(outcome)); });
    };
    // Adding the job and reading `draining` happen under one lock, and the worker clears the flag
    // under the same lock. A job is thus either seen by the running worker or starts a new one; it
    // cannot be left stranded between the two.
    std::lock_guard lock(m_writes->mutex);
    m_writes->waiting.push_back(std::move(job));
    if (m_writes->draining) return;
    m_writes->draining = true;
    // A thread lives only while writes wait; the next write starts another.
    std::thread([writes = m_writes] {
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard lock(writes->mutex);
                if (writes->waiting.empty()) {
                    writes->draining = false;
                    return;
                }
                next = std::move(writes->waiting.front());
                writes->waiting.pop_front();
            }
            // Runs outside the lock, so a caller adding another write does not wait for this one's
            // disk work.
            next();
        }
    }).detach();
}

void DesignPageMaterializer::materializeLater(const LiveDesignPageContent& page,
                                              const fs::path& storybookRoot,
                                              const std::optional<fs::path>& componentRoot, WriteDone done) {
    later(
        [page, storybookRoot, componentRoot] {
            // Works on copies through a fresh, queueless writer, because the one that was asked
            // may be destroyed before the job runs.
            return DesignPageMaterializer().materialize(page, storybookRoot, componentRoot);
        },
        std::move(done));
}

void DesignPageMaterializer::materializeAllLater(const std::vector<LiveDesignPageContent>& pages,
                                                 const fs::path& storybookRoot,
                                                 const std::optional<fs::path>& componentRoot,
                                                 WriteDone done) {
    later(
        [pages, storybookRoot, componentRoot] {
            return DesignPageMaterializer().materializeAll(pages, storybookRoot, componentRoot);
        },
        std::move(done));
}

void DesignPageMaterializer::removeLater(const std::string& slug, const fs::path& storybookRoot,
                                         WriteDone done) {
    // The slug is captured as an owned string, since the job may run after the caller's text is
    // gone.
    later([slug, storybookRoot] { return DesignPageMaterializer().remove(slug, storybookRoot); },
          std::move(done));
}

fs::path DesignPageMaterializer::pagesFolder(const fs::path& storybookRoot) {
    return storybookRoot / kDesignPagesFolderPath;
}

fs::path DesignPageMaterializer::harnessFile(const fs::path& storybookRoot) {
    return pagesFolder(storybookRoot) / kDesignPagesHarnessName;
}

std::optional<fs::path> DesignPageMaterializer::directory(const fs::path& storybookRoot,
                                                          std::string_view slug) const {
    if (!isSafeDesignPageSlug(slug)) return std::nullopt;
    return pagesFolder(storybookRoot) / slug;
}

// Leaves the manifest alone, so a page written only this way is not deleted by a later full run
// that lacks it.
Result<void> DesignPageMaterializer::materialize(const LiveDesignPageContent& page,
                                                 const fs::path& storybookRoot,
                                                 const std::optional<fs::path>& componentRoot) {
    TRY_VOID(checkPage(page, storybookRoot));
    TRY_VOID(writePage(page, storybookRoot, componentRoot));
    return DesignPageHarness::rebuild(storybookRoot);
}

Result<void> DesignPageMaterializer::materializeAll(const std::vector<LiveDesignPageContent>& pages,
                                                    const fs::path& storybookRoot,
                                                    const std::optional<fs::path>& componentRoot) {
    // A document that would write one file out of place writes none at all.
    for (const auto& page : pages)
        TRY_VOID(checkPage(page, storybookRoot));
    // The manifest is the last file written, but its path is checked here, while nothing has been
    // changed yet.
    TRY_VOID(requirePlainPathBelow(storybookRoot, pagesFolder(storybookRoot) / kDesignPagesManifestName));

    std::set<std::string> current;
    nlohmann::json manifest = nlohmann::json::array();
    for (const auto& page : pages) {
        current.insert(page.slug);
        manifest.push_back(page.slug);
    }
    // With a manifest of a and b and pages b and c, only a is removed; b and c are then written.
    // Slugs read from the manifest pass the same slug check inside `remove`, and a refusal there
    // does not stop the run.
    for (const auto& slug : manifestSlugs(storybookRoot))
        if (!current.contains(slug)) (void)remove(slug, storybookRoot);
    for (const auto& page : pages)
        TRY_VOID(writePage(page, storybookRoot, componentRoot));
    TRY_VOID(DesignPageHarness::rebuild(storybookRoot));
    // Saved only once every page and the harness are in place. If an earlier step fails, the old
    // manifest stays and the next full run tries its removals again.
    auto manifestText = TRY(writeJson(manifest));
    return writeFileIfChanged(pagesFolder(storybookRoot) / kDesignPagesManifestName, manifestText);
}

Result<void> DesignPageMaterializer::remove(std::string_view slug, const fs::path& storybookRoot) {
    if (!isSafeDesignPageSlug(slug)) return std::unexpected(invalidDesignSourcePath(slug));
    // The page folder itself may be a link (only the link goes); the folders
    // above it may not, or the deletion would reach outside the root.
    TRY_VOID(requirePlainPathBelow(storybookRoot, pagesFolder(storybookRoot)));
    std::error_code ignored;
    fs::remove_all(pagesFolder(storybookRoot) / slug, ignored);
    // The deletion has already been attempted, so a harness that cannot be rebuilt is only logged.
    // Until a later rebuild succeeds it may still list the page.
    if (auto rebuilt = DesignPageHarness::rebuild(storybookRoot); !rebuilt)
        logDebug("designpages", "harness not rebuilt after removing a page: " + rebuilt.error().message);
    return {};
}

} // namespace morvex
