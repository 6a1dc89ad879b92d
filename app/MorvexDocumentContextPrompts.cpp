/*
 * Decides whether a document tab may close and runs the save dialogs this needs. confirmClose
 * writes a document that has a file without asking, and hands the others with unsaved work to a
 * prompt that depends on where the document lives: workspace, cloud or nowhere yet. Answers travel
 * through callbacks, since the panels reply later, and these hold the tab weakly because it may be
 * gone by then. A save started from a prompt answers false at once, and the tab closes later
 * through onCloseAfterSave.
 */
#include "app/Alerts.h"
#include "app/DocumentWindow.h"
#include "app/FilePanels.h"
#include "app/MorvexDocumentContext.h"
#include "cloud/controller/CloudDocumentController.h"
#include "document/CanvasModel.h"
#include "document/RecentDocuments.h"
#include "workspace/controller/WorkspaceDocumentController.h"

#include <algorithm>

namespace morvex {

namespace {

// Closes the tab once a save chosen in its close prompt has finished.
std::function<void()> closeAfterSave(std::weak_ptr<MorvexDocumentContext> weak) {
    // The controllers that keep this callback are owned by the tab, so a strong pointer here would
    // form a cycle and keep a closed tab alive.
    return [weak] {
        auto tab = weak.lock();
        if (tab && tab->onCloseAfterSave) tab->onCloseAfterSave();
    };
}

// A slash would be read as a folder separator, so "Home/Login" as a copy becomes "Home-Login
// copy.morvex".
std::string proposedFileName(std::string title, bool copy) {
    std::replace(title.begin(), title.end(), '/', '-');
    return title + (copy ? " copy" : "") + ".morvex";
}

} // namespace

void MorvexDocumentContext::saveAs(bool copy, bool inRepository, std::function<void(bool)> done) {
    if (isSavingElsewhere()) return done(false);
    const auto& connection = m_model->workspace();
    std::optional<std::filesystem::path> folder;
    // The repository wins only when asked for; otherwise the panel starts beside the current file,
    // and a connected repository is the last choice. With none of these the folder stays unset.
    if (inRepository && connection && !connection->repositoryRoot.empty())
        folder = connection->repositoryRoot;
    else if (m_model->fileURL())
        folder = m_model->fileURL()->parent_path();
    else if (connection)
        folder = connection->repositoryRoot;

    std::weak_ptr<MorvexDocumentContext> weak = weak_from_this();
    showSavePanel(m_window, proposedFileName(m_model->title(), copy), folder,
                  [weak, done = std::move(done)](std::optional<std::filesystem::path> target) {
                      auto self = weak.lock();
                      // A cancelled panel and a tab closed meanwhile both count as nothing
                      // written.
                      if (!self || !target) return done(false);
                      auto written = self->m_model->save(*target);
                      if (written) {
                          RecentDocuments::shared().note(*written);
                          return done(true);
                      }
                      // The answer waits until the alert is dismissed, so a caller that is closing
                      // the tab doesn't go on while the error is still up.
                      showErrorAlert(self->m_window, written.error(), [done] { done(false); });
                  });
}

void MorvexDocumentContext::confirmClose(std::function<void(bool)> done) {
    // A second close request is refused here, before the flag is touched, so it can't clear the
    // flag of the prompt already showing.
    if (m_isPromptingForSave || isSavingElsewhere() || m_cloudDocuments->panel()) return done(false);
    // A tab made for a file still being read holds nothing of the person's
    // yet: closing it only stops the opening.
    const auto& model = *m_model;
    if (isOpening() && !model.fileURL() && !model.cloudReference() && !model.workspaceReference() &&
        !model.isDirty() && model.allItems().empty() && model.comments().empty())
        return done(true);
    m_isPromptingForSave = true;
    std::weak_ptr<MorvexDocumentContext> weak = weak_from_this();
    // Every exit below goes through this wrapper; one that called the original callback directly
    // would leave the flag set and the tab refusing to close. The flag is cleared before the
    // answer is given, so the receiver may ask again at once.
    auto finish = [weak, done = std::move(done)](bool mayClose) {
        if (auto self = weak.lock()) self->m_isPromptingForSave = false;
        done(mayClose);
    };

    if (m_model->fileURL()) {
        auto written = m_model->flushAutosaveForClose();
        if (written) return finish(true);
        auto& sync = m_model->fileSync();
        // The write failed while syncing is paused and edits remain: they go to a recovery copy
        // first, and only if that fails too is the person asked for another place. Closing then
        // depends on whether that file gets written.
        if (sync.isPaused() && m_model->isDirty()) {
            sync.preserveLocalWork();
            if (sync.recoveryError()) return saveAs(true, false, finish);
            // Closing drops the only visible trace of the work, so the person
            // learns where the copy went before the tab goes.
            Prompt told{.message = "Your unsaved changes were kept in a recovery copy.",
                        .informative = sync.recoveryURL() ? sync.recoveryURL()->string() : std::string(),
                        .buttons = {"OK"},
                        .cancelIndex = 0,
                        .style = Prompt::Style::information};
            return showPrompt(m_window, std::move(told), [finish](int) { finish(true); });
        }
        // Any other failed write keeps the tab open, with its edits still in the model.
        return showErrorAlert(m_window, written.error(), [finish] { finish(false); });
    }
    if (!m_model->needsSavePrompt()) return finish(true);
    promptForUnsavedDocument(std::move(finish));
}

void MorvexDocumentContext::promptForUnsavedDocument(std::function<void(bool)> finish) {
    std::weak_ptr<MorvexDocumentContext> weak = weak_from_this();
    if (m_model->workspaceReference()) {
        Prompt prompt{.message = "Save changes to your workspace?",
                      .informative = "You can also keep a local copy if your workspace is offline.",
                      .buttons = {"Save", "Save Locally…", "Cancel"},
                      .cancelIndex = 2};
        // Save Locally closes the tab only if a file was written. Save answers false and leaves
        // the closing to the hook, which is set before retry so that a save ending quickly still
        // finds it.
        return showPrompt(m_window, std::move(prompt), [weak, finish](int chosen) {
            auto self = weak.lock();
            if (!self || chosen == 2) return finish(false);
            if (chosen == 1) return self->saveAs(true, false, finish);
            self->m_workspaceDocuments->afterSave = closeAfterSave(weak);
            self->m_workspaceDocuments->retry();
            finish(false);
        });
    }
    if (m_model->cloudReference()) {
        Prompt prompt{.message = "Save changes to Morvex Cloud?",
                      .buttons = {"Save", "Don’t Save", "Cancel"},
                      .cancelIndex = 2};
        return showPrompt(m_window, std::move(prompt), [weak, finish](int chosen) {
            auto self = weak.lock();
            if (self && chosen == 0) {
                self->m_cloudDocuments->setAfterSave(closeAfterSave(weak));
                self->m_cloudDocuments->save(std::nullopt, std::nullopt, false);
            }
            // Only Don’t Save (1) closes now; Save (0) and Cancel (2) both answer false, but Save
            // has left a hook that closes the tab later.
            finish(chosen == 1);
        });
    }
    Prompt prompt{.message = "Do you want to save this canvas?",
                  .informative = "Your changes will be lost if you don’t save them.",
                  .buttons = {"Save…", "Don’t Save", "Cancel"},
                  .cancelIndex = 2};
    showPrompt(m_window, std::move(prompt), [weak, finish](int chosen) {
        auto self = weak.lock();
        if (!self || chosen != 0) return finish(chosen == 1);
        // The tab stays while the destination sheet is up; a save closes it afterwards.
        self->m_cloudDocuments->setAfterSave(closeAfterSave(weak));
        // Once finish clears the prompt flag, the open panel itself makes confirmClose refuse
        // further requests.
        self->m_cloudDocuments->setPanel(CloudDocumentController::Panel::destination);
        finish(false);
    });
}

void MorvexDocumentContext::confirmStartCommand(const std::string& command,
                                                const std::filesystem::path& folder,
                                                std::function<void(bool)> done) {
    Prompt prompt{.message = "Run “" + command + "” in “" + folder.string() + "”?",
                  .informative =
                      "Morvex starts this project’s Storybook with this command. Run it only if you "
                      "trust the project: it runs the project’s own scripts on this computer. Your "
                      "answer is kept for this folder and command.",
                  .buttons = {"Run", "Cancel"},
                  .cancelIndex = 1,
                  .style = Prompt::Style::warning};
    // Only the first button counts as consent; any other index, Cancel included, answers false.
    showPrompt(m_window, std::move(prompt), [done = std::move(done)](int chosen) { done(chosen == 0); });
}

} // namespace morvex
