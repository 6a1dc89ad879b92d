#include "document/DocumentFileSync.h"

#include "document/CanvasFileError.h"
#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "document/DocumentPaths.h"
#include "document/DocumentPortability.h"
#include "document/Utf8.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/Logger.h"
#include "platform/Sha256.h"

#include <algorithm>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace morvex {

namespace {

constexpr auto kUpdatedNoticeDuration = std::chrono::seconds(3);
constexpr std::string_view kFileSyncLog = "file-sync";

std::string recoveryFileName(std::string title) {
    std::replace(title.begin(), title.end(), '/', '-');
    return title + "-" + Uuid::random().toString() + ".morvex";
}

} // namespace

std::string_view DocumentFileSync::title(State state) {
    switch (state) {
    case State::current:
        return "";
    case State::updated:
        return "Updated from disk";
    case State::localChanges:
        return "File changed on disk";
    case State::conflict:
        return "Git conflicts";
    case State::unreadable:
        return "Can’t read this file";
    case State::missing:
        return "File moved or deleted";
    }
    return "";
}

// The road from a check's worker back to the main queue. The sync empties it
// when it goes, under the lock, so a worker finishing later posts nothing:
// the queue outlives the sync, never necessarily the worker.
struct DocumentFileSync::Handoff {
    std::mutex mutex;
    MainQueue* queue = nullptr;
    DocumentFileSync* sync = nullptr;

    static void post(const std::shared_ptr<Handoff>& self, std::function<void(DocumentFileSync&)> work) {
        std::lock_guard lock(self->mutex);
        if (!self->queue) return;
        self->queue->post([self, work = std::move(work)] {
            // The sync goes on this thread, so reading it here needs no lock.
            if (self->sync) work(*self->sync);
        });
    }
};

DocumentFileSync::DocumentFileSync(CanvasModel& model, MainQueue& queue)
    : m_model(model), m_queue(queue), m_watcher(queue, kWatchDebounce),
      m_handoff(std::make_shared<Handoff>()) {
    m_handoff->queue = &queue;
    m_handoff->sync = this;
}

DocumentFileSync::~DocumentFileSync() {
    std::lock_guard lock(m_handoff->mutex);
    m_handoff->queue = nullptr;
    m_handoff->sync = nullptr;
}

std::filesystem::path DocumentFileSync::recoveryDirectory() {
    return AppPaths::applicationSupport() / "Recovery";
}

std::optional<DocumentFileSync::Stamp> DocumentFileSync::stampOf(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    Stamp stamp;
    stamp.modifiedNanoseconds =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    return stamp;
}

void DocumentFileSync::start(const std::filesystem::path& url, std::string_view data) {
    auto previous = std::exchange(m_url, standardizedPath(url));
    // Views that show where the document lies learn of a new file even when
    // the state stays `current`.
    bool moved = previous != m_url && m_state == State::current;
    auto folder = m_url->parent_path();
    // Re-saving the same file keeps the running watch.
    if (m_watcher.folder() != folder) {
        m_watcher.start(folder, [this, alive = std::weak_ptr<bool>(m_alive)] {
            // A check never runs inside the watcher's own callback, beside an edit.
            m_queue.post([this, alive] {
                if (alive.lock()) checkForChanges(true, false);
            });
        });
    }
    m_baseline = sha256Hex(data);
    m_lastStamp = stampOf(*m_url);
    ++m_checkSerial;
    m_recoveryURL.reset();
    m_recoveryError = false;
    setState(State::current);
    if (moved) m_observers.notify();
}

void DocumentFileSync::stop() {
    m_watcher.stop();
    m_notificationTask.cancel();
    ++m_checkSerial;
    m_url.reset();
    m_baseline.reset();
    m_lastStamp.reset();
    m_recoveryURL.reset();
    setState(State::current);
}

void DocumentFileSync::checkForChanges(bool allowReload, bool forceRead) {
    if (!m_url) return;
    auto serial = ++m_checkSerial;
    ++m_checksInFlight;
    // A 10,000-item document takes longer to read and decode than many frames.
    std::thread([handoff = m_handoff, file = *m_url, lastStamp = m_lastStamp, baseline = m_baseline,
                 forceRead, allowReload, serial] {
        auto reading = read(file, lastStamp, baseline, forceRead);
        Handoff::post(handoff, [reading = std::move(reading), allowReload, serial](DocumentFileSync& sync) {
            --sync.m_checksInFlight;
            if (serial == sync.m_checkSerial) sync.apply(reading, allowReload);
        });
    }).detach();
}

void DocumentFileSync::apply(const Reading& reading, bool allowReload) {
    if (reading.outcome == Reading::Outcome::sameStamp) return;
    m_lastStamp = reading.stamp;
    switch (reading.outcome) {
    case Reading::Outcome::sameStamp:
        return;
    case Reading::Outcome::unreadable:
    case Reading::Outcome::undecodable:
        return pause(State::unreadable);
    case Reading::Outcome::missing:
        return pause(State::missing);
    case Reading::Outcome::conflict:
        return pause(State::conflict);
    case Reading::Outcome::knownBytes:
        // The file holds the known bytes again. Local changes stay in
        // question: the person must still reload or save a copy.
        if (m_state == State::conflict || m_state == State::unreadable || m_state == State::missing)
            setState(State::current);
        return;
    case Reading::Outcome::changed:
        if (allowReload && !m_model.isDirty()) return load(*reading.document, reading.digest, reading.stamp);
        return pause(State::localChanges);
    }
}

void DocumentFileSync::reload() {
    if (!m_url) return;
    auto bytes = readFile(*m_url);
    if (!bytes) return pauseForUnreadableFile();
    if (containsConflictMarkers(*bytes)) return pause(State::conflict);
    auto document = decodeMorvexDocument(*bytes);
    if (!document) return pauseForUnreadableFile();
    if (m_model.isDirty()) {
        preserveLocalWork();
        if (m_recoveryError) return;
    }
    load(*document, sha256Hex(*bytes), stampOf(*m_url));
}

Result<void> DocumentFileSync::requireUnchangedFile(const std::filesystem::path& target, bool reloadIfClean) {
    if (!m_url || standardizedPath(target) != *m_url) return {};
    // The write waits for this answer, so it is read here; a check still on
    // its way is overtaken by it.
    ++m_checkSerial;
    apply(read(*m_url, m_lastStamp, m_baseline, true), reloadIfClean);
    if (isPaused()) return std::unexpected(makeError(CanvasFileError::externalChange));
    return {};
}

void DocumentFileSync::pause(State target) {
    m_notificationTask.cancel();
    m_model.cancelAutosave();
    preserveLocalWork();
    setState(target);
}

void DocumentFileSync::preserveLocalWork() {
    if (!m_model.isDirty()) return;
    auto folder = recoveryDirectory();
    if (auto made = ensureDirectory(folder); !made) {
        logFault(kFileSyncLog, "The recovery folder could not be made: " + made.error().message);
        m_recoveryError = true;
        m_observers.notify();
        return;
    }
    auto target = m_recoveryURL ? *m_recoveryURL : folder / recoveryFileName(m_model.title());
    auto bytes = encodeMorvexDocument(m_model.sessionDocument(), DocumentLayout::pretty);
    auto written = bytes ? writeFileAtomically(target, *bytes) : Result<void>(std::unexpected(bytes.error()));
    if (!written) {
        logFault(kFileSyncLog, "The recovery copy could not be written: " + written.error().message);
        m_recoveryError = true;
        m_observers.notify();
        return;
    }
    // Copies whose first write was killed leave temporaries no later write replaces.
    removeStaleSaveTemporariesIn(folder);
    m_recoveryURL = target;
    m_recoveryError = false;
    m_observers.notify();
}

bool DocumentFileSync::containsConflictMarkers(std::string_view bytes) {
    // Every check of a large file passes here; most hold no marker at all.
    if (bytes.find("<<<<<<<") == std::string_view::npos && bytes.find(">>>>>>>") == std::string_view::npos)
        return false;
    if (!isValidUtf8(bytes)) return false;
    std::size_t start = 0;
    while (start < bytes.size()) {
        auto end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        auto line = bytes.substr(start, end - start);
        if (line == "<<<<<<<" || line == ">>>>>>>" || line.starts_with("<<<<<<< ") ||
            line.starts_with(">>>>>>> "))
            return true;
        start = end + 1;
    }
    return false;
}

void DocumentFileSync::setState(State state) {
    if (state == m_state) return;
    m_state = state;
    if (m_model.onSaveStateChange) m_model.onSaveStateChange();
    m_observers.notify();
}

void DocumentFileSync::pauseForUnreadableFile() {
    std::error_code error;
    bool present = std::filesystem::exists(std::filesystem::symlink_status(*m_url, error));
    pause(present ? State::unreadable : State::missing);
}

void DocumentFileSync::load(const MorvexDocument& document, std::string digest, std::optional<Stamp> stamp) {
    ++m_checkSerial;
    m_lastStamp = std::move(stamp);
    m_baseline = std::move(digest);
    setState(State::current);
    m_model.applyExternalDocument(DocumentPortability::local(document, *m_url), true);
    setState(State::updated);
    m_notificationTask = m_queue.postAfter(
        std::chrono::duration_cast<std::chrono::milliseconds>(kUpdatedNoticeDuration), [this] {
            if (m_state == State::updated) setState(State::current);
        });
}

} // namespace morvex
