/*
 * Reads a document file on a detached thread and delivers the decoded result to the main queue.
 * The thread and the opening share one state block, holding the callback, the queue pointer and
 * the progress values. Cancelling clears the queue pointer under the lock, and the pointer is
 * tested both before posting and again when the posted task runs. The decoding functions hash the
 * bytes on a second task where the library chooses to start one.
 */
#include "document/DocumentOpening.h"

#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "platform/Sha256.h"

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace morvex {

Result<DocumentFileContent> decodeDocumentFile(const std::filesystem::path& url,
                                               DocumentFileSync::KnownBytes bytes) {
    removeStaleSaveTemporaries(url);
    // The marker search and the digest walk the whole file too, beside the decoding.
    auto scanned = std::async(std::launch::async | std::launch::deferred, [&bytes] {
        return std::make_pair(DocumentFileSync::containsConflictMarkers(*bytes), sha256Hex(*bytes));
    });
    auto decoded = decodeMorvexDocument(*bytes);
    // Waits for the scan before `bytes` is moved, since the task holds it by reference. Markers
    // are judged before the decoding result, so a conflicted file that also fails to decode still
    // returns its bytes, without a document or digest.
    auto [conflicted, digest] = scanned.get();
    // A conflicted file's reading is dropped: it stands for itself until resolved.
    if (conflicted)
        return DocumentFileContent{.bytes = std::move(bytes), .document = std::nullopt, .digest = {}};
    auto document = TRY(std::move(decoded));
    return DocumentFileContent{
        .bytes = std::move(bytes), .document = std::move(document), .digest = std::move(digest)};
}

Result<DocumentFileContent> readDocumentFile(const std::filesystem::path& url) {
    return decodeDocumentFile(url, std::make_shared<const std::string>(TRY(readFile(url))));
}

Result<DocumentFileContent> digestDocumentFile(const std::filesystem::path&,
                                               DocumentFileSync::KnownBytes bytes) {
    auto digest =
        std::async(std::launch::async | std::launch::deferred, [&bytes] { return sha256Hex(*bytes); });
    auto decoded = decodeMorvexDocument(*bytes);
    std::optional<MorvexDocument> document;
    // A decoding error is dropped here and just leaves the document empty.
    if (decoded) document = std::move(*decoded);
    // The digest is taken before the bytes move on: its thread reads them still.
    auto hex = digest.get();
    return DocumentFileContent{
        .bytes = std::move(bytes), .document = std::move(document), .digest = std::move(hex)};
}

// The mutex guards `queue` and `done`; the atomics let progress be polled without waiting for it.
struct DocumentOpening::Shared {
    std::mutex mutex;
    // Cleared by cancel(): the thread then posts nothing.
    MainQueue* queue = nullptr;
    Done done;
    std::atomic<Stage> stage = Stage::reading;
    std::atomic<std::size_t> size = 0;
    std::atomic<bool> sized = false;
};

DocumentOpening::DocumentOpening(std::filesystem::path url, std::shared_ptr<Shared> shared)
    : m_url(std::move(url)), m_shared(std::move(shared)) {}

// The thread captures the shared state and not the opening, so dropping the opening cancels at
// once instead of waiting for the read.
std::shared_ptr<DocumentOpening> DocumentOpening::start(MainQueue& queue, std::filesystem::path url,
                                                        Done done, Decode decode) {
    auto shared = std::make_shared<Shared>();
    shared->queue = &queue;
    shared->done = std::move(done);
    std::shared_ptr<DocumentOpening> opening(new DocumentOpening(url, shared));
    std::thread([shared, url = std::move(url), decode] {
        std::error_code ignored;
        if (auto size = std::filesystem::file_size(url, ignored); !ignored) {
            shared->size = static_cast<std::size_t>(size);
            // Set after `size`, so a reader that sees this flag also sees the real size. If the
            // size query fails, it stays false and the read goes ahead.
            shared->sized = true;
        }
        auto content = [&]() -> Result<DocumentFileContent> {
            auto bytes = std::make_shared<const std::string>(TRY(readFile(url)));
            shared->stage = Stage::decoding;
            return decode(url, std::move(bytes));
        }();
        // Held across the post: cancel() waits for it, so the queue pointer is not used once
        // cancel() has returned.
        std::lock_guard lock(shared->mutex);
        if (!shared->queue) return;
        shared->queue->post(
            [shared, content = std::make_shared<Result<DocumentFileContent>>(std::move(content))] {
                Done done;
                {
                    std::lock_guard lock(shared->mutex);
                    // A cancel may land between the post and this turn of the queue.
                    if (!shared->queue) return;
                    shared->queue = nullptr;
                    done = std::move(shared->done);
                }
                // Called with the lock released, because the callback may cancel or drop the
                // opening, which locks the same mutex.
                if (done) done(std::move(*content));
            });
    }).detach();
    return opening;
}

DocumentOpening::~DocumentOpening() {
    cancel();
}

DocumentOpening::Stage DocumentOpening::stage() const {
    return m_shared->stage.load();
}

std::optional<std::size_t> DocumentOpening::fileSize() const {
    if (!m_shared->sized) return std::nullopt;
    return m_shared->size.load();
}

void DocumentOpening::cancel() {
    // Declared outside the locked block so the callback's captures are destroyed after the unlock;
    // one of them may itself lead back to cancel().
    Done dropped;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->queue = nullptr;
        dropped = std::move(m_shared->done);
    }
}

} // namespace morvex
