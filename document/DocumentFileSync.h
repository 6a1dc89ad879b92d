#pragma once

#include "platform/Error.h"
#include "platform/FolderWatcher.h"
#include "platform/MainQueue.h"
#include "platform/ObserverList.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

class CanvasModel;
struct MorvexDocument;

// Keeps a document model and its file consistent when the file changes
// behind the application's back (a checkout, a merge, a sync service,
// another editor). It remembers the bytes the model last read or wrote,
// reloads the file into a clean model, and otherwise stops edits and
// autosave, keeps the unsaved work as a recovery copy and reports a state.
// The model's writer asks it before every write, so a save never overwrites
// changes made on disk.
//
// Owned by its model, which it never outlives, so the back reference cannot
// dangle. Main thread only; the file is read and decoded on a worker.
class DocumentFileSync {
  public:
    // In this order: any state after `updated` means the file on disk is in
    // question, and the document takes no edits and does not autosave.
    // `newerFormat`: the file holds a format newer than this build writes,
    // which a save would lose; it is only ever read.
    enum class State { current, updated, localChanges, conflict, unreadable, missing, newerFormat };
    // The banner text of a state; empty for `current`.
    static std::string_view title(State state);

    // A cheap identity of one version of a file; equal stamps let a check end
    // without reading the file.
    struct Stamp {
        std::optional<std::int64_t> modifiedNanoseconds;
        std::optional<std::uint64_t> size;
        std::optional<std::uint64_t> inode;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };

    // Bursts of changes in the file's folder end this long before a check.
    static constexpr std::chrono::milliseconds kWatchDebounce{120};

    DocumentFileSync(CanvasModel& model, MainQueue& queue);
    // A check still reading on its worker reports to nobody.
    ~DocumentFileSync();
    DocumentFileSync(const DocumentFileSync&) = delete;
    DocumentFileSync& operator=(const DocumentFileSync&) = delete;

    // Told after the state, the recovery copy or its failure changed, so
    // views follow the sync without chaining the model's callbacks.
    [[nodiscard]] ObserverList<>::Subscription observe(std::function<void()> observer) {
        return m_observers.add(std::move(observer));
    }

    State state() const { return m_state; }
    bool isPaused() const { return m_state > State::updated; }
    bool acceptsEdits() const { return !isPaused(); }
    // The watched file, standardised, or none.
    const std::optional<std::filesystem::path>& url() const { return m_url; }
    // Where the last recovery copy was written.
    const std::optional<std::filesystem::path>& recoveryURL() const { return m_recoveryURL; }
    // The last attempt to keep a recovery copy failed.
    bool recoveryError() const { return m_recoveryError; }
    // AppPaths::applicationSupport()/Recovery.
    static std::filesystem::path recoveryDirectory();

    // The file's bytes as the model last read or wrote them. Kept whole
    // rather than as a digest: every check compares the file with them, and
    // comparing bytes is a good deal cheaper than hashing a large file again.
    using KnownBytes = std::shared_ptr<const std::string>;

    // The model has just read or written `data` at `url`: that is now the
    // known content of the file.
    void start(const std::filesystem::path& url, std::string data);
    void start(const std::filesystem::path& url, KnownBytes data);
    // Forgets the file; `recoveryError` stays.
    void stop();
    // Compares the file with the known content and acts: reloads a clean
    // model when allowed, else pauses. Without `forceRead`, an unchanged
    // stamp ends the check without reading. The file is read and decoded on
    // a worker and the outcome applied on a later turn of the queue, to the
    // model as it is then (an edit made meanwhile is never reloaded over);
    // the outcome of a check overtaken by a later one, by a save or by a
    // reload is dropped. Called when the application becomes active and
    // after changes in the file's folder.
    void checkForChanges(bool allowReload, bool forceRead);
    // A check is reading the file and has not reported yet.
    bool isChecking() const { return m_checksInFlight > 0; }
    // A reload is reading the file, or keeping a copy before loading it.
    bool isReloading() const { return m_reloadsInFlight > 0; }
    // A check, a reload or a recovery copy has not reported yet.
    bool isBusy() const { return isChecking() || isReloading() || m_recoveryWritesInFlight > 0; }
    // The person asks to load the file now; unsaved work is copied first and
    // never dropped without a copy. The file is read and decoded on a worker
    // and loaded on a later turn of the queue, unless a check, save or
    // reload started meanwhile.
    void reload();
    // The guard before the model writes to `target`: when that is the watched
    // file, reads it now (a clean model may be reloaded from it) and fails
    // with the external-change error when the sync is then paused.
    Result<void> requireUnchangedFile(const std::filesystem::path& target, bool reloadIfClean);
    // Whether `target` is the watched file, which a write must check first.
    bool watches(const std::filesystem::path& target) const;
    // The known content of the file, if any.
    const KnownBytes& knownBytes() const { return m_baseline; }
    // The model writes its own file on a worker. Until `endWrite`, checks
    // and reloads wait: a reading of the half-saved file would look like a
    // change made elsewhere. Readings already on their way are dropped.
    // Answers the write's token.
    std::uint64_t beginWrite();
    // False once the sync stopped after the write began: the file it wrote
    // is no longer the one the sync stands for.
    bool isCurrentWrite(std::uint64_t token) const { return token == m_writeEpoch; }
    void endWrite(std::uint64_t token);
    // The file just read, whose known content is of a newer format than
    // this build writes: the document stays read-only until it lives in
    // another file. Reloading such a file keeps it so.
    void holdNewerFormat();
    // Enters `localChanges` or `conflict` (or any paused state) at once,
    // cancelling the model's autosave, and keeps a recovery copy of unsaved
    // work on a worker; `recoveryURL` or `recoveryError` follow when it ends.
    void pause(State target);
    // Writes the dirty model's whole content to its recovery copy now, for
    // callers that go on only once it is kept (closing, quitting, opening
    // another file). Waits for copies still being written first.
    void preserveLocalWork();
    // The same on a worker: the content is taken now and `then` runs on the
    // main queue once the copy is written or has failed.
    void preserveLocalWorkLater(std::function<void(DocumentFileSync&)> then = {});

    // True when a line (split at line feeds) starts a Git conflict: it begins
    // with "<<<<<<< " or ">>>>>>> " or is exactly "<<<<<<<" or ">>>>>>>".
    // Bytes that are not UTF-8 are never a conflict.
    static bool containsConflictMarkers(std::string_view bytes);
    // None when the file's attributes cannot be read.
    static std::optional<Stamp> stampOf(const std::filesystem::path& file);

    // What one look at the file found; made on a worker from copies of the
    // sync's state.
    struct Reading {
        enum class Outcome { sameStamp, unreadable, missing, conflict, knownBytes, undecodable, changed };
        Outcome outcome = Outcome::sameStamp;
        std::optional<Stamp> stamp;
        // For `changed`: the decoded document and the bytes it was read from.
        std::shared_ptr<const MorvexDocument> document;
        KnownBytes bytes;
    };
    // Reads `file` unless its stamp is still `lastStamp` (and `forceRead` is
    // off) and compares it with the `baseline` bytes. Any thread.
    static Reading read(const std::filesystem::path& file, const std::optional<Stamp>& lastStamp,
                        const KnownBytes& baseline, bool forceRead);
    // Acts on what a write's own look at the file found, as
    // requireUnchangedFile does, and fails the same way when paused.
    Result<void> applyWriteCheck(const Reading& reading, bool reloadIfClean);

  private:
    struct Handoff;
    struct RecoveryTurns;

    // Acts on what a reload read, copying unsaved work first.
    void finishReload(const Reading& reading, std::uint64_t serial);
    // Pauses for a file that cannot be read, decoded or is gone; false when the reading is usable.
    bool pauseForUnusableReading(const Reading& reading);
    // Where this document's recovery copy goes; the same file every time
    // until the sync starts or stops.
    std::filesystem::path recoveryTarget();
    // Records how a recovery copy ended, unless the sync started or stopped since.
    void recordRecoveryCopy(const std::filesystem::path& target, const Result<void>& written,
                            std::uint64_t generation);

    void setState(State state);
    // `current`, or `newerFormat` while the known content is of a newer format.
    State restingState() const { return m_newerFormat ? State::newerFormat : State::current; }
    // Acts on what a check found, as checkForChanges describes.
    void apply(const Reading& reading, bool allowReload);
    // `bytes` are those `document` was read from, taken at `stamp`.
    void load(const MorvexDocument& document, KnownBytes bytes, std::optional<Stamp> stamp);

    CanvasModel& m_model;
    MainQueue& m_queue;
    State m_state = State::current;
    std::optional<std::filesystem::path> m_url;
    KnownBytes m_baseline;
    std::optional<Stamp> m_lastStamp;
    // The known content is of a newer format: the state the sync rests in
    // is `newerFormat`, not `current`.
    bool m_newerFormat = false;
    std::optional<std::filesystem::path> m_recoveryURL;
    bool m_recoveryError = false;
    std::optional<std::filesystem::path> m_recoveryTarget;
    // Moves with every start and stop; a copy ending under an older value
    // reports nothing.
    std::uint64_t m_recoveryGeneration = 0;
    // Recovery copies are written one at a time, in the order asked, so the
    // newest content is the one left on disk.
    std::shared_ptr<RecoveryTurns> m_recoveryTurns;
    int m_recoveryWritesInFlight = 0;
    // The return from `updated` to `current`.
    Timer m_notificationTask;
    ObserverList<> m_observers;
    // Watches the folder that holds the file: editors and Git replace a file
    // rather than write it in place, which a watch of the file would miss.
    FolderWatcher m_watcher;
    // Tasks of the watcher hold it weakly and find the sync gone when it is.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Where workers hand their readings back; emptied when the sync goes.
    std::shared_ptr<Handoff> m_handoff;
    // Moves with every check started, save and reload; a reading made under
    // an older value is dropped.
    std::uint64_t m_checkSerial = 0;
    int m_checksInFlight = 0;
    int m_reloadsInFlight = 0;
    // The model's own writes still on a worker, and what waits for them.
    int m_writesInFlight = 0;
    std::uint64_t m_writeEpoch = 0;
    bool m_checkAfterWrite = false;
    bool m_forceReadAfterWrite = false;
    bool m_reloadAfterWrite = false;
};

} // namespace morvex
