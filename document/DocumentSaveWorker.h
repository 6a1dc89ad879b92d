#pragma once

#include "document/DocumentFileSync.h"
#include "document/MorvexDocument.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace morvex {

// One write of a document file, as the model hands it to its worker.
struct DocumentSaveRequest {
    std::filesystem::path target;
    // The document as held in memory; its portable form and its images are
    // made on the worker.
    MorvexDocument document;
    // What encoding `document` gives, when that is already known, with its
    // digest: the worker then writes these bytes and encodes nothing.
    DocumentFileSync::KnownBytes encoded;
    std::string encodedDigest;
    // When set, the file must still hold these bytes, or nothing is
    // written: a change made on disk is never overwritten.
    DocumentFileSync::KnownBytes expectedBytes;
    bool checkFile = false;
    // Told the digest of the bytes just before they are written, on the worker.
    std::function<void(const std::string& digest)> beforeWrite;
};

struct DocumentSaveOutcome {
    Result<void> written;
    // The bytes written, and their digest when the request asked for it.
    DocumentFileSync::KnownBytes bytes;
    std::string digest;
    // What the file held instead of the expected bytes; nothing was written.
    std::optional<DocumentFileSync::Reading> changedOnDisk;
};

// Writes a document file on a thread of its own, one write at a time, and
// reports on the main queue. Main thread only, but `write` runs anywhere.
class DocumentSaveWorker {
  public:
    using Done = std::function<void(DocumentSaveOutcome)>;

    explicit DocumentSaveWorker(MainQueue& queue);
    // Waits for a write under way, so a closing document never leaves its
    // file half-written; the report is dropped.
    ~DocumentSaveWorker();
    DocumentSaveWorker(const DocumentSaveWorker&) = delete;
    DocumentSaveWorker& operator=(const DocumentSaveWorker&) = delete;

    // A write was started and has not reported yet.
    bool isRunning() const;
    // Starts a write unless one is running; `done` runs on the main queue.
    bool start(DocumentSaveRequest request, Done done);
    // Waits for the write under way and runs its `done` now: for callers
    // that must not go on until the file is written. Nothing when idle.
    void finish();

    // The checked, encoded, atomic write itself; a checked file found holding
    // the bytes already is synced where it is instead. Any thread.
    static DocumentSaveOutcome write(DocumentSaveRequest request);
    // The text of `document`, as held in memory, written at `target`: its
    // portable form with its images. Any thread.
    static Result<std::string> fileBytes(MorvexDocument document, const std::filesystem::path& target);

  private:
    struct Report;

    MainQueue& m_queue;
    std::shared_ptr<Report> m_report;
    std::thread m_thread;
};

} // namespace morvex
