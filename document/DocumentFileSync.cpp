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
#include <sys/stat.h>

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

DocumentFileSync::DocumentFileSync(CanvasModel& model, MainQueue& queue)
    : m_model(model), m_queue(queue), m_watcher(queue, kWatchDebounce) {}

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
    m_url = standardizedPath(url);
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
    m_recoveryURL.reset();
    m_recoveryError = false;
    setState(State::current);
}

void DocumentFileSync::stop() {
    m_watcher.stop();
    m_notificationTask.cancel();
    m_url.reset();
    m_baseline.reset();
    m_lastStamp.reset();
    m_recoveryURL.reset();
    setState(State::current);
}

void DocumentFileSync::checkForChanges(bool allowReload, bool forceRead) {
    if (!m_url) return;
    auto stamp = stampOf(*m_url);
    if (!forceRead && stamp && m_lastStamp && *stamp == *m_lastStamp) return;
    m_lastStamp = stamp;

    auto bytes = readFile(*m_url);
    if (!bytes) return pauseForUnreadableFile();
    if (containsConflictMarkers(*bytes)) return pause(State::conflict);
    if (m_baseline && sha256Hex(*bytes) == *m_baseline) {
        // The file holds the known bytes again. Local changes stay in
        // question: the person must still reload or save a copy.
        if (m_state == State::conflict || m_state == State::unreadable || m_state == State::missing)
            setState(State::current);
        return;
    }
    auto document = decodeMorvexDocument(*bytes);
    if (!document) return pause(State::unreadable);
    if (allowReload && !m_model.isDirty()) return load(*document, *bytes);
    pause(State::localChanges);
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
    load(*document, *bytes);
}

Result<void> DocumentFileSync::requireUnchangedFile(const std::filesystem::path& target, bool reloadIfClean) {
    if (!m_url || standardizedPath(target) != *m_url) return {};
    checkForChanges(reloadIfClean, true);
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

void DocumentFileSync::load(const MorvexDocument& document, std::string_view data) {
    m_lastStamp = stampOf(*m_url);
    m_baseline = sha256Hex(data);
    setState(State::current);
    m_model.applyExternalDocument(DocumentPortability::local(document, *m_url), true);
    setState(State::updated);
    m_notificationTask = m_queue.postAfter(
        std::chrono::duration_cast<std::chrono::milliseconds>(kUpdatedNoticeDuration), [this] {
            if (m_state == State::updated) setState(State::current);
        });
}

} // namespace morvex
