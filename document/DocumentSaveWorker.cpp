#include "document/DocumentSaveWorker.h"

#include "document/DocumentCoding.h"
#include "document/DocumentPortability.h"
#include "document/FrameAssets.h"
#include "platform/AtomicFile.h"
#include "platform/Sha256.h"

#include <mutex>
#include <utility>

namespace morvex {

// What a write hands back, kept until the main queue or `finish` takes it.
struct DocumentSaveWorker::Report {
    std::mutex mutex;
    std::optional<DocumentSaveOutcome> outcome;
    Done done;
    bool delivered = false;

    // Runs `done` once, when the outcome is there and nobody dropped it.
    void deliver() {
        Done taken;
        std::optional<DocumentSaveOutcome> result;
        {
            std::lock_guard lock(mutex);
            if (delivered || !outcome) return;
            delivered = true;
            taken = std::move(done);
            result = std::move(outcome);
        }
        if (taken) taken(std::move(*result));
    }
};

DocumentSaveWorker::DocumentSaveWorker(MainQueue& queue) : m_queue(queue) {}

DocumentSaveWorker::~DocumentSaveWorker() {
    if (m_report) {
        std::lock_guard lock(m_report->mutex);
        m_report->done = nullptr;
    }
    if (m_thread.joinable()) m_thread.join();
}

bool DocumentSaveWorker::isRunning() const {
    if (!m_report) return false;
    std::lock_guard lock(m_report->mutex);
    return !m_report->delivered;
}

bool DocumentSaveWorker::start(DocumentSaveRequest request, Done done) {
    if (isRunning()) return false;
    // The last thread has handed its outcome over and is ending.
    if (m_thread.joinable()) m_thread.join();
    m_report = std::make_shared<Report>();
    m_report->done = std::move(done);
    m_thread = std::thread([report = m_report, &queue = m_queue, request = std::move(request)]() mutable {
        auto outcome = write(std::move(request));
        {
            std::lock_guard lock(report->mutex);
            report->outcome = std::move(outcome);
        }
        // The owner joins this thread before it goes, and the queue outlives
        // the owner, so posting here is safe.
        queue.post([report] { report->deliver(); });
    });
    return true;
}

void DocumentSaveWorker::finish() {
    if (!isRunning()) return;
    // `done` may start the next write, which replaces the report.
    auto report = m_report;
    m_thread.join();
    report->deliver();
}

DocumentSaveOutcome DocumentSaveWorker::write(DocumentSaveRequest request) {
    DocumentSaveOutcome outcome;
    if (request.checkFile) {
        auto reading = DocumentFileSync::read(request.target, std::nullopt, request.expectedBytes, true);
        if (reading.outcome != DocumentFileSync::Reading::Outcome::knownBytes) {
            outcome.changedOnDisk = std::move(reading);
            return outcome;
        }
    }
    auto bytes = std::move(request.encoded);
    if (!bytes) {
        auto encoded = fileBytes(std::move(request.document), request.target);
        if (!encoded) {
            outcome.written = std::unexpected(encoded.error());
            return outcome;
        }
        bytes = std::make_shared<const std::string>(std::move(*encoded));
    } else {
        outcome.digest = std::move(request.encodedDigest);
    }
    if (request.beforeWrite) {
        if (outcome.digest.empty()) outcome.digest = sha256Hex(*bytes);
        request.beforeWrite(outcome.digest);
    }
    // The check found these very bytes in the file: writing them again
    // would change nothing on disk but cost a copy and its sync.
    bool alreadyInFile =
        request.checkFile && (bytes == request.expectedBytes || *bytes == *request.expectedBytes);
    outcome.written =
        alreadyInFile ? syncFileInPlace(request.target) : writeFileAtomically(request.target, *bytes);
    if (!outcome.written) return outcome;
    removeStaleSaveTemporaries(request.target);
    outcome.bytes = std::move(bytes);
    return outcome;
}

Result<std::string> DocumentSaveWorker::fileBytes(MorvexDocument document,
                                                  const std::filesystem::path& target) {
    auto assets = TRY(FrameAssetHandler::validatedManifest(document.items));
    auto portable = DocumentPortability::shared(std::move(document), target);
    portable.frameAssets = std::move(assets);
    return encodeMorvexDocument(portable, DocumentLayout::pretty);
}

} // namespace morvex
