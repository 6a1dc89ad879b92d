/*
 * Runs an export as a chain of hops: a worker embeds the assets, the main loop asks for a place,
 * and a second worker writes the file. Each hop holds the store weakly, so a store that goes away
 * simply ends the chain.
 */
#include "inspector/design/PortableHTMLExport.h"

#include "platform/AtomicFile.h"
#include "preview/FrameAssetSnapshot.h"
#include "preview/FrameSourceFacts.h"

#include <thread>

namespace morvex {
namespace {

// Runs `work` on a thread of its own and hands its result to `done` on the
// main loop while the store lives.
template <typename Work, typename Done> void onWorker(AppStore& store, Work work, Done done) {
    // The weak pointer and the queue are taken on the calling thread, so the worker never touches
    // the store. The queue is held by reference and must outlive the detached thread, which
    // nothing joins.
    std::thread([weak = store.weak_from_this(), &queue = store.queue(), work = std::move(work),
                 done = std::move(done)]() mutable {
        auto result = work();
        queue.post([weak, result = std::move(result), done = std::move(done)]() mutable {
            // Locked only back on the main loop; the strong reference keeps the store alive while
            // `done` runs.
            if (auto self = weak.lock()) done(*self, std::move(result));
        });
    }).detach();
}

void writeExport(AppStore& store, std::string text, std::filesystem::path place,
                 std::function<void()> finished) {
    onWorker(
        store,
        [text = std::move(text), place = std::move(place)] { return writeFileAtomically(place, text); },
        [finished = std::move(finished)](AppStore& self, Result<void> written) {
            if (!written) self.presentFailure(written.error());
            finished();
        });
}

} // namespace

void exportPortableHTML(AppStore& store, PortableHTMLExportRequest request, std::function<void()> finished) {
    // Worked out now, because `request` is gone by the time the worker answers.
    auto name = portableExportFileName(request.title);
    onWorker(
        store,
        [html = std::move(request.html), root = std::move(request.repositoryRoot)] {
            return FrameAssetSnapshot::snapshot(html, root);
        },
        [name = std::move(name), finished = std::move(finished)](AppStore& self,
                                                                 Result<std::string> snapshot) mutable {
            if (!snapshot) {
                self.presentFailure(snapshot.error());
                return finished();
            }
            // The panel may answer after this callback has returned, so it gets a weak pointer
            // rather than `self`.
            std::weak_ptr<AppStore> weak = self.weak_from_this();
            self.chooseHTMLExportLocation(
                name, [weak, text = std::move(*snapshot),
                       finished = std::move(finished)](std::optional<std::filesystem::path> place) mutable {
                    auto store = weak.lock();
                    if (!store) return;
                    if (!place) return finished();
                    writeExport(*store, std::move(text), std::move(*place), std::move(finished));
                });
        });
}

} // namespace morvex
