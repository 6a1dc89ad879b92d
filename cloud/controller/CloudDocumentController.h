#pragma once

#include "document/DocumentReferences.h"
#include "document/MorvexDocument.h"
#include "platform/MainQueue.h"
#include "platform/ObserverList.h"
#include "platform/Uuid.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

class CanvasModel;
class MorvexCloud;

// Saves one tab's canvas to the cloud service: decides when an automatic save
// may run, keeps an unconfirmed update so that a retry repeats it exactly,
// and says which cloud panel the document window shows.
//
// One per tab, made by the tab's store on first use and kept for the tab's
// life. Always held by a shared_ptr: the waiting automatic save and every
// network completion hold it weakly, so a controller that goes away while a
// request runs is simply not called back. Main thread only.
//
// The model and the cloud account must outlive the controller.
class CloudDocumentController : public std::enable_shared_from_this<CloudDocumentController> {
    struct Passkey {
        explicit Passkey() = default;
    };

  public:
    // Which cloud panel the window shows.
    enum class Panel {
        // Choose where an unlinked canvas goes: this computer or a workspace.
        destination,
        // Name the file and choose its owner, or sign in.
        save,
        // The list of cloud files to open.
        open,
    };
    // "destination", "save", "open".
    static std::string_view rawValue(Panel panel);
    static std::optional<Panel> panelFromRawValue(std::string_view text);

    // The published fields, each named in the notification when it changes.
    enum class Published { panel, saveCopy, busy, error };
    using Subscription = ObserverList<Published>::Subscription;

    // The update last sent for the linked cloud file and not yet confirmed.
    // A retry sends exactly this again, whatever changed in between.
    struct PendingSave {
        // The link the update was made against.
        CloudReference reference;
        // The trimmed file name sent.
        std::string title;
        // The portable document sent.
        MorvexDocument snapshot;
        // The tab's own content (compact, sorted keys) when the update was made.
        std::string localData;
        // Sent with the update so the service can tell a repeat from a new one.
        Uuid requestID;
    };

    // How long the automatic save waits after the last change.
    static constexpr std::chrono::milliseconds kAutosaveDelay{1000};
    // The largest cloud snapshot, in bytes of its JSON; exactly this many passes.
    static constexpr std::size_t kMaximumSnapshotBytes = 10'000'000;

    static constexpr std::string_view kSignInToResumeMessage = "Sign in to resume saving.";
    static constexpr std::string_view kEmptyTitleMessage = "Enter a file name.";
    static constexpr std::string_view kTooLargeMessage =
        "This canvas is too large for cloud saving (10 MB maximum).";
    static constexpr std::string_view kCanvasChangedMessage =
        "The canvas changed while saving. Your cloud version was saved separately.";

    // Binds to the tab's model; every other field starts empty, false or none.
    // `queue` runs the automatic save's wait.
    static std::shared_ptr<CloudDocumentController> create(CanvasModel& model, MainQueue& queue,
                                                           MorvexCloud& cloud);
    CloudDocumentController(Passkey, CanvasModel& model, MainQueue& queue, MorvexCloud& cloud);
    CloudDocumentController(const CloudDocumentController&) = delete;
    CloudDocumentController& operator=(const CloudDocumentController&) = delete;

    // The settings location of a cloud document: the application's data
    // folder, "Cloud", the id in upper case and ".morvex". No file is ever
    // written there; it keys the document's machine-local project settings
    // and is the location its portable snapshot is made against.
    static std::filesystem::path settingsURL(const Uuid& documentID);
    // The file name as saved: blanks and line breaks of Unicode removed from both ends.
    static std::string trimmedTitle(std::string_view title);

    [[nodiscard]] Subscription observe(std::function<void(Published)> observer) {
        return m_observers.add(std::move(observer));
    }

    CanvasModel& model() const { return m_model; }
    MorvexCloud& cloud() const { return m_cloud; }

    // The cloud panel the window shows; none shows none.
    const std::optional<Panel>& panel() const { return m_panel; }
    void setPanel(std::optional<Panel> panel);
    // The save panel saves a separate copy instead of updating the linked file.
    bool saveCopy() const { return m_saveCopy; }
    void setSaveCopy(bool saveCopy);
    // Run once when a save leaves the document clean (the close prompt closes
    // the tab with it); dropped when a save leaves it dirty.
    const std::function<void()>& afterSave() const { return m_afterSave; }
    void setAfterSave(std::function<void()> action) { m_afterSave = std::move(action); }
    // Hands the pending action over (to a file save or a workspace save) and clears it here.
    std::function<void()> takeAfterSave();
    // A save is running.
    bool busy() const { return m_busy; }
    // The message of the last failed save. Automatic saves stay off while it is set.
    const std::optional<std::string>& error() const { return m_error; }
    // The save status's Retry clears it (and then schedules an automatic save).
    void setError(std::optional<std::string> error);
    const std::optional<PendingSave>& pendingSave() const { return m_pendingSave; }
    // An automatic save is waiting.
    bool isAutosavePending() const { return m_autosaveTask.isActive(); }
    // The tab has stopped: no automatic save runs any more.
    bool stopped() const { return m_stopped; }

    // Whether an automatic save may start now: not stopped, cloud-linked,
    // dirty, no save running, no panel shown, not saving a copy, no error.
    bool canAutosave() const;
    // Restarts the wait: the automatic save runs 1 s after the last call,
    // if it may run then.
    void scheduleAutosave();

    using SaveCompletion = std::function<void(bool saved)>;
    // Saves the canvas: updates the linked cloud file, or creates a new one
    // (owned by `teamID`, or by the signed-in user when none) when the canvas
    // is not linked or a copy is being saved. `title` none takes the model's.
    // `completion` answers true when the cloud holds the document and the
    // model recorded it; it runs on the main loop, possibly within this call
    // when the save ends before any wait, and not at all when the controller
    // has gone by the time a request answers.
    void save(std::optional<std::string> title, std::optional<Uuid> teamID, bool automatically,
              SaveCompletion completion = {});
    // Takes the after-save action; runs it only if the model is clean.
    void finishSave();
    // The tab stops: cancels the waiting automatic save for good. Manual saves still run.
    void stop();

  private:
    struct SaveRun;

    void setBusy(bool busy);
    void continueAfterPrepare(std::shared_ptr<SaveRun> run);
    void update(std::shared_ptr<SaveRun> run);
    void createFile(std::shared_ptr<SaveRun> run);
    void succeed(const std::shared_ptr<SaveRun>& run);
    void failSave(const std::shared_ptr<SaveRun>& run, std::string message);

    CanvasModel& m_model;
    MainQueue& m_queue;
    MorvexCloud& m_cloud;
    std::optional<Panel> m_panel;
    bool m_saveCopy = false;
    std::function<void()> m_afterSave;
    bool m_busy = false;
    std::optional<std::string> m_error;
    std::optional<PendingSave> m_pendingSave;
    Timer m_autosaveTask;
    bool m_stopped = false;
    ObserverList<Published> m_observers;
};

} // namespace morvex
