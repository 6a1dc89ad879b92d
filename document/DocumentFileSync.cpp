/*
 * Keeps an open document in step with its file on disk, reading the file on worker threads and
 * applying the outcome through a handoff. A folder watch or a caller starts a check; its reading
 * is dropped, loaded into the model, or turned into a paused state that stops autosave and sets
 * off a recovery copy. m_checkSerial ties these paths together: starting, stopping, loading,
 * writing or checking again raises it, and a reading that carries an older serial is ignored.
 * Saves are bracketed by beginWrite and endWrite, and checks or reloads asked for in between run
 * after the last write ends.
 */
#include "document/DocumentFileSync.h"

#include "document/CanvasFileError.h"
#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "document/DocumentFileSyncWorkers.h"
#include "document/DocumentPaths.h"
#include "document/DocumentPortability.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace morvex {

namespace {

constexpr auto kUpdatedNoticeDuration = std::chrono::seconds(3);

} // namespace

// Gives the text for a state; `current` has nothing to report, so its text is empty.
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
    case State::newerFormat:
        return "Read-only: this file was made by a newer version of Morvex";
    }
    return "";
}

// The handoff is shared with the workers, so it can outlive this object; it carries the queue and
// the way back to this object.
DocumentFileSync::DocumentFileSync(CanvasModel& model, MainQueue& queue)
    : m_model(model), m_queue(queue), m_recoveryTurns(std::make_shared<RecoveryTurns>()),
      m_watcher(queue, kWatchDebounce), m_handoff(std::make_shared<Handoff>()) {
    m_handoff->queue = &queue;
    m_handoff->sync = this;
}

DocumentFileSync::~DocumentFileSync() {
    // A recovery copy on its way holds work that exists nowhere else once the
    // document goes; it is a single bounded write, so it is waited for.
    m_recoveryTurns->waitUntilWritten();
    // Both pointers are cleared under the handoff's mutex, so a worker that finishes later finds
    // null instead of a destroyed object.
    std::lock_guard lock(m_handoff->mutex);
    m_handoff->queue = nullptr;
    m_handoff->sync = nullptr;
}

std::filesystem::path DocumentFileSync::recoveryDirectory() {
    return AppPaths::applicationSupport() / "Recovery";
}

// Takes the file's identity without reading its contents. Any failure of stat, not just a missing
// file, gives nullopt.
std::optional<DocumentFileSync::Stamp> DocumentFileSync::stampOf(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    Stamp stamp;
    // Seconds are widened to 64 bits before multiplying, and the nanoseconds keep two writes
    // within one second apart: 5 s and 20 ns become 5,000,000,020.
    stamp.modifiedNanoseconds =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    // A file replaced by renaming another over it usually gets a new inode, even if size and time
    // match.
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    return stamp;
}

void DocumentFileSync::start(const std::filesystem::path& url, std::string data) {
    start(url, std::make_shared<const std::string>(std::move(data)));
}

void DocumentFileSync::start(const std::filesystem::path& url, KnownBytes data) {
    auto previous = std::exchange(m_url, standardizedPath(url));
    // Views that show where the document lies learn of a new file even when
    // the state stays `current`.
    bool moved = previous != m_url && m_state == State::current;
    // The watch is on the folder, so moving to another file in the same folder keeps it too. That
    // works because checkForChanges looks up m_url when it runs, not when the watch starts.
    auto folder = m_url->parent_path();
    // Re-saving the same file keeps the running watch.
    if (m_watcher.folder() != folder) {
        m_watcher.start(folder, [this, alive = std::weak_ptr<bool>(m_alive)] {
            // A check never runs inside the watcher's own callback, beside an edit.
            m_queue.post([this, alive] {
                // The weak pointer is tested when the posted task runs, since this object may be
                // gone by then. A change seen by the watch may reload a clean document, but does
                // not force a read.
                if (alive.lock()) checkForChanges(true, false);
            });
        });
    }
    // Null data becomes an empty string, so start never leaves a null baseline.
    m_baseline = data ? std::move(data) : std::make_shared<const std::string>();
    m_lastStamp = stampOf(*m_url);
    m_newerFormat = false;
    // Readings still on their way belong to the previous file or baseline; the new serial makes
    // them stale.
    ++m_checkSerial;
    ++m_recoveryGeneration;
    m_recoveryTarget.reset();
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
    m_newerFormat = false;
    ++m_recoveryGeneration;
    m_recoveryTarget.reset();
    m_recoveryURL.reset();
    // Writes still on a worker no longer speak for this file.
    ++m_writeEpoch;
    // The count restarts at zero because endWrite ignores tokens from before the epoch was raised;
    // a late one cannot lower the count of newer writes.
    m_writesInFlight = 0;
    m_checkAfterWrite = false;
    m_forceReadAfterWrite = false;
    m_reloadAfterWrite = false;
    setState(State::current);
}

void DocumentFileSync::checkForChanges(bool allowReload, bool forceRead) {
    if (!m_url) return;
    // A reading taken during a write could mistake our own output for an outside change. Requests
    // merge into one later check, which is forced if any of them was.
    if (m_writesInFlight > 0) {
        m_checkAfterWrite = true;
        m_forceReadAfterWrite = m_forceReadAfterWrite || forceRead;
        return;
    }
    auto serial = ++m_checkSerial;
    ++m_checksInFlight;
    // A 10,000-item document takes longer to read and decode than many frames.
    std::thread([handoff = m_handoff, file = *m_url, lastStamp = m_lastStamp, baseline = m_baseline,
                 forceRead, allowReload, serial] {
        // The worker uses only the copies it captured; members are touched again only in the
        // handed-off callback.
        auto reading = read(file, lastStamp, baseline, forceRead);
        Handoff::post(handoff, [reading = std::move(reading), allowReload, serial](DocumentFileSync& sync) {
            // The count falls even for a stale reading. If checks 4 and 5 overlap, both lower it,
            // but only 5 is applied.
            --sync.m_checksInFlight;
            if (serial == sync.m_checkSerial) sync.apply(reading, allowReload);
        });
    }).detach();
}

void DocumentFileSync::apply(const Reading& reading, bool allowReload) {
    if (reading.outcome == Reading::Outcome::sameStamp) return;
    // The stamp is stored even when the reading is unusable, so the next check compares against
    // the file as last seen.
    m_lastStamp = reading.stamp;
    if (pauseForUnusableReading(reading)) return;
    switch (reading.outcome) {
    case Reading::Outcome::sameStamp:
    case Reading::Outcome::unreadable:
    case Reading::Outcome::undecodable:
    case Reading::Outcome::missing:
    case Reading::Outcome::conflict:
        return;
    case Reading::Outcome::knownBytes:
        // The file holds the known bytes again. Local changes stay in
        // question: the person must still reload or save a copy.
        if (m_state == State::conflict || m_state == State::unreadable || m_state == State::missing)
            setState(restingState());
        return;
    case Reading::Outcome::changed:
        // Only a clean model is replaced without asking. With unsaved edits, or when the caller
        // forbids reloading, the document pauses instead.
        if (allowReload && !m_model.isDirty()) return load(*reading.document, reading.bytes, reading.stamp);
        return pause(State::localChanges);
    }
}

void DocumentFileSync::reload() {
    if (!m_url) return;
    if (m_writesInFlight > 0) {
        m_reloadAfterWrite = true;
        return;
    }
    auto serial = ++m_checkSerial;
    ++m_reloadsInFlight;
    m_observers.notify();
    // Reading and decoding a large file takes many frames.
    std::thread([handoff = m_handoff, file = *m_url, serial] {
        // With no stamp or baseline to compare against and a forced read, the contents are read
        // even if nothing seems to have changed.
        auto reading = read(file, std::nullopt, nullptr, true);
        Handoff::post(handoff, [reading = std::move(reading), serial](DocumentFileSync& sync) {
            --sync.m_reloadsInFlight;
            if (serial == sync.m_checkSerial) sync.finishReload(reading, serial);
            // The reload ended even when the state stays as it was.
            sync.m_observers.notify();
        });
    }).detach();
}

bool DocumentFileSync::pauseForUnusableReading(const Reading& reading) {
    switch (reading.outcome) {
    case Reading::Outcome::unreadable:
    case Reading::Outcome::undecodable:
        pause(State::unreadable);
        return true;
    case Reading::Outcome::missing:
        pause(State::missing);
        return true;
    case Reading::Outcome::conflict:
        pause(State::conflict);
        return true;
    case Reading::Outcome::sameStamp:
    case Reading::Outcome::knownBytes:
    case Reading::Outcome::changed:
        return false;
    }
    return false;
}

// Ends a reload the person asked for. Unusable readings pause the document, a clean model loads at
// once, and unsaved work is first copied to recovery.
void DocumentFileSync::finishReload(const Reading& reading, std::uint64_t serial) {
    if (pauseForUnusableReading(reading) || !reading.document) return;
    if (!m_model.isDirty()) return load(*reading.document, reading.bytes, reading.stamp);
    // The copy is written before anything is loaded over the work.
    ++m_reloadsInFlight;
    // The reading and model revision are captured by value for use once the copy is done. The
    // serial is kept, not raised, so a newer check or write still overtakes this reload.
    preserveLocalWorkLater([reading, serial, revision = m_model.revision()](DocumentFileSync& sync) {
        --sync.m_reloadsInFlight;
        // A failed copy leaves the work in the model and the file unloaded, since loading would
        // discard the only version.
        if (serial != sync.m_checkSerial || sync.m_recoveryError) return sync.m_observers.notify();
        // Work done while the copy was written is copied too.
        if (sync.m_model.revision() != revision) return sync.finishReload(reading, serial);
        sync.load(*reading.document, reading.bytes, reading.stamp);
    });
}

// Call before writing to a target. Success comes at once for a file that is not watched; otherwise
// an error means the write must not go ahead.
Result<void> DocumentFileSync::requireUnchangedFile(const std::filesystem::path& target, bool reloadIfClean) {
    if (!watches(target)) return {};
    // The write waits for this answer, so it is read here; a check still on
    // its way is overtaken by it.
    return applyWriteCheck(read(*m_url, m_lastStamp, m_baseline, true), reloadIfClean);
}

bool DocumentFileSync::watches(const std::filesystem::path& target) const {
    return m_url && standardizedPath(target) == *m_url;
}

Result<void> DocumentFileSync::applyWriteCheck(const Reading& reading, bool reloadIfClean) {
    ++m_checkSerial;
    // With reloadIfClean, a changed file may be loaded here, so the model can differ after a
    // successful return.
    apply(reading, reloadIfClean);
    if (m_state == State::newerFormat) return std::unexpected(makeError(CanvasFileError::newerFormat));
    if (isPaused()) return std::unexpected(makeError(CanvasFileError::externalChange));
    return {};
}

void DocumentFileSync::holdNewerFormat() {
    m_newerFormat = true;
    pause(State::newerFormat);
}

// Raising the serial discards checks begun before the write. The returned epoch must be passed to
// endWrite.
std::uint64_t DocumentFileSync::beginWrite() {
    ++m_writesInFlight;
    ++m_checkSerial;
    return m_writeEpoch;
}

void DocumentFileSync::endWrite(std::uint64_t token) {
    // The token is tested before the count is lowered, so a stale call changes nothing. With two
    // writes running, the first end takes 2 to 1 and returns; the second reaches 0 and continues.
    if (!isCurrentWrite(token) || m_writesInFlight == 0 || --m_writesInFlight > 0) return;
    // A waiting reload reads the file anyway, so it replaces any waiting check and clears its
    // flags.
    if (std::exchange(m_reloadAfterWrite, false)) {
        m_checkAfterWrite = false;
        m_forceReadAfterWrite = false;
        return reload();
    }
    if (std::exchange(m_checkAfterWrite, false))
        checkForChanges(true, std::exchange(m_forceReadAfterWrite, false));
}

void DocumentFileSync::pause(State target) {
    m_notificationTask.cancel();
    // A pending autosave would otherwise write over the file whose state is now in question.
    m_model.cancelAutosave();
    // Edits stop now; the copy of the work follows from its worker.
    setState(target);
    preserveLocalWorkLater();
}

// Looks for Git's opening or closing marker at the start of a line. "<<<<<<< HEAD" counts, while
// an indented marker or a run of eight "<" does not, so such text inside a value is no conflict.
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
        // Without a final newline, end is the size, so start passes it and the loop stops.
        start = end + 1;
    }
    return false;
}

void DocumentFileSync::setState(State state) {
    // Listeners hear only real changes, and m_state is already set when they are called.
    if (state == m_state) return;
    m_state = state;
    if (m_model.onSaveStateChange) m_model.onSaveStateChange();
    m_observers.notify();
}

void DocumentFileSync::load(const MorvexDocument& document, KnownBytes bytes, std::optional<Stamp> stamp) {
    ++m_checkSerial;
    m_lastStamp = std::move(stamp);
    m_baseline = std::move(bytes);
    m_newerFormat = document.formatVersion > kDocumentFormatVersion;
    // Passing through `current` lets a second load within the notice period announce `updated`
    // again, since setState ignores an unchanged state.
    setState(State::current);
    m_model.applyExternalDocument(DocumentPortability::local(document, *m_url), true);
    m_model.noteFileReloaded(*m_baseline);
    // A document in a newer format is shown but stays in its read-only state, without the brief
    // notice.
    if (m_newerFormat) return setState(State::newerFormat);
    setState(State::updated);
    m_notificationTask = m_queue.postAfter(
        std::chrono::duration_cast<std::chrono::milliseconds>(kUpdatedNoticeDuration), [this] {
            if (m_state == State::updated) setState(State::current);
        });
}

} // namespace morvex
