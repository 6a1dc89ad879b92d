/*
 * Keeps the set of open tabs on disk, written either on the calling thread or on a detached one.
 * Both ways end in the same encode-and-replace step, and they coordinate through a mutex-guarded
 * block that holds at most one waiting session. Reading leaves the file alone, so moving an
 * unreadable one aside is a separate step the caller takes before its next save replaces it.
 */
#include "document/DocumentSessionStore.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace morvex {

namespace fs = std::filesystem;

namespace {

// Encoding comes before the write, so a session that cannot be encoded returns its error with the
// earlier file still in place.
Result<void> writeSession(const fs::path& url, const DocumentSession& session) {
    TRY_VOID(ensureDirectory(url.parent_path()));
    auto bytes = TRY(encodeDocumentSession(session));
    TRY_VOID(writeFileAtomically(url, bytes));
    // What a save killed before its rename left beside the file.
    removeStaleSaveTemporaries(url);
    return {};
}

} // namespace

// The sessions waiting for the background thread, which runs while `writing`.
struct DocumentSessionStore::Writer {
    std::mutex mutex;
    std::condition_variable finished;
    std::optional<DocumentSession> pending;
    std::function<void()> pendingWritten;
    std::function<void(Error)> failed;
    MainQueue* queue = nullptr;
    bool writing = false;
};

DocumentSessionStore::DocumentSessionStore()
    : DocumentSessionStore(AppPaths::applicationSupport() / kFileName) {}

DocumentSessionStore::DocumentSessionStore(fs::path url)
    : m_url(std::move(url)), m_writer(std::make_shared<Writer>()) {}

Result<void> DocumentSessionStore::save(const DocumentSession& session) const {
    // Without this wait an older session still being written could land after this one and replace
    // it.
    waitForBackgroundWrites();
    return writeSession(m_url, session);
}

void DocumentSessionStore::saveInBackground(DocumentSession session, MainQueue& queue,
                                            std::function<void(Error)> failed,
                                            std::function<void()> written) const {
    std::lock_guard lock(m_writer->mutex);
    m_writer->pending = std::move(session);
    m_writer->pendingWritten = std::move(written);
    m_writer->queue = &queue;
    m_writer->failed = std::move(failed);
    // The running thread looks at `pending` again under this mutex before it ends, so it will pick
    // this session up. If A is being written while B waits, C overwrites B together with its
    // callback, and the thread goes from A straight to C.
    if (m_writer->writing) return;
    m_writer->writing = true;
    // The writer is shared with the thread, which ends once nothing waits;
    // the queue is the application's, which outlives every worker.
    std::thread([writer = m_writer, url = m_url] {
        std::unique_lock lock(writer->mutex);
        while (auto session = std::exchange(writer->pending, std::nullopt)) {
            auto* queue = writer->queue;
            auto failed = writer->failed;
            auto onWritten = std::exchange(writer->pendingWritten, nullptr);
            // The slow part runs unlocked, so a caller can hand over the next session meanwhile.
            lock.unlock();
            auto written = writeSession(url, *session);
            session.reset();
            if (!written && failed) queue->post([failed, error = written.error()] { failed(error); });
            if (written && onWritten) queue->post(std::move(onWritten));
            lock.lock();
        }
        // Cleared under the same lock that found `pending` empty, so no session can slip in
        // between and be left without a thread. Callbacks are only posted by then and may not have
        // run when a waiter wakes.
        writer->writing = false;
        writer->finished.notify_all();
    }).detach();
}

void DocumentSessionStore::waitForBackgroundWrites() const {
    std::unique_lock lock(m_writer->mutex);
    m_writer->finished.wait(lock, [&] { return !m_writer->writing; });
}

Result<std::optional<DocumentSession>> DocumentSessionStore::read() const {
    auto bytes = readFile(m_url);
    if (!bytes) {
        if (bytes.error().code == "file.missing") return std::optional<DocumentSession>();
        return std::unexpected(bytes.error());
    }
    return std::optional<DocumentSession>(TRY(decodeDocumentSession(*bytes)));
}

Result<fs::path> DocumentSessionStore::setAside() const {
    auto stem = m_url.stem().string() + ".unreadable";
    auto extension = m_url.extension().string();
    for (int attempt = 1; attempt < 10'000; ++attempt) {
        auto name = attempt == 1 ? stem + extension : stem + "-" + std::to_string(attempt) + extension;
        auto target = m_url.parent_path() / name;
        std::error_code error;
        // The rename would silently replace an existing target. The link itself is checked, so
        // even a dangling one counts as taken.
        if (fs::exists(fs::symlink_status(target, error))) continue;
        if (std::rename(m_url.c_str(), target.c_str()) != 0)
            return fail("The unreadable tab session couldn’t be moved aside: " +
                            std::string(std::strerror(errno)) + ".",
                        "session.setAside");
        return target;
    }
    return fail("The unreadable tab session couldn’t be moved aside: too many earlier copies.",
                "session.setAside");
}

} // namespace morvex
