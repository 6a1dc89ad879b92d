#include "agent/AgentHistory.h"
#include "app/Alerts.h"
#include "app/AppDelegate.h"
#include "app/DocumentWindow.h"
#include "app/MorvexDocumentContext.h"
#include "canvas/CanvasView.h"
#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "document/LeftJournals.h"
#include "document/RecentDocuments.h"
#include "platform/Logger.h"
#include "store/AppStore.h"
#include "workspace/controller/WorkspaceDocumentController.h"

#include <cstdio>
#include <gtkmm/application.h>

namespace morvex {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSessionLog = "tab-session";

// An untitled canvas with nothing in it and nothing unsaved.
bool isBlankCanvas(const DocumentSession::Tab& saved) {
    return !saved.fileURL && !saved.cloudReference && !saved.workspaceReference && !saved.isDirty &&
           saved.document.items.empty() && saved.document.comments.empty();
}

} // namespace

void AppDelegate::finishLaunchDocumentSetup() {
    syncWindowMetadata(m_primary);
    auto stored = m_sessionStore.read();
    if (!stored) {
        showUnreadableSession(stored.error());
        return restoreLeftJournals();
    }
    if (*stored) {
        restoreSession(**stored);
        return restoreLeftJournals();
    }

    if (!m_openedDocumentFromSystem && !m_primary->model().fileURL()) {
        if (auto recent = RecentDocuments::shared().mostRecent())
            openDocument(*recent, m_primary);
        else
            showWelcomeInBlankPrimary();
    }
    restoreLeftJournals();
    m_sessionReady = true;
    checkpointSession();
    syncDocumentEditedFlag();
}

void AppDelegate::showWelcomeInBlankPrimary() {
    if (!m_primary->model().selectedItems().empty()) return;
    m_primary->showWelcomeArtboard();
    m_primary->canvasView().fitAll();
}

void AppDelegate::showUnreadableSession(const Error& error) {
    // The file stays where it is until the first write moves it aside; from
    // then on this run's tabs are kept as usual, so quitting loses nothing.
    m_sessionFileUnreadable = true;
    m_sessionReady = true;
    Prompt prompt{.message = error.message,
                  .informative =
                      "Morvex keeps the unreadable file beside it under a new name the next time it "
                      "saves your open tabs.",
                  .buttons = {"OK"},
                  .cancelIndex = 0,
                  .style = Prompt::Style::error};
    showPrompt(documentWindow(), std::move(prompt), [](int) {});
    showWelcomeInBlankPrimary();
}

void AppDelegate::restoreSession(const DocumentSession& session) {
    if (session.tabs.empty() && !m_openedDocumentFromSystem) {
        m_primary->setHome(true);
        syncWindowMetadata(m_primary);
        bumpRevision();
        m_sessionReady = true;
        checkpointSession();
        return;
    }
    Context kept = m_openedDocumentFromSystem ? m_activeContext : nullptr;
    std::vector<std::pair<const DocumentSession::Tab*, Context>> restored;

    m_arrangingDeferred = true;
    for (const auto& saved : session.tabs) {
        if (saved.fileURL) {
            // The file handed over at launch may still be on its way into its tab.
            auto open = std::find_if(m_contexts.begin(), m_contexts.end(),
                                     [&](const Context& tab) { return tab->holdsFile(*saved.fileURL); });
            if (open != m_contexts.end()) {
                restored.emplace_back(&saved, *open);
                continue;
            }
        }
        // A file handed over at launch takes a blank canvas's place, as it
        // would have in the run before: the blank one does not come back beside it.
        if (m_openedDocumentFromSystem && isBlankCanvas(saved)) continue;
        bool primaryIsBlank = !m_primary->model().fileURL() && m_primary->model().selectedItems().empty() &&
                              !m_primary->isOpening();
        Context tab = primaryIsBlank && restored.empty() && isOpen(*m_primary) && !m_primary->isHome()
                          ? m_primary
                          : makeContext();
        auto& model = tab->model();
        bool opening = false;
        if (!saved.fileURL) {
            model.restoreSessionDocument(saved.document, std::nullopt, saved.isDirty);
        } else if (saved.isDirty) {
            // The unsaved content wins over the file, which stays untouched until saved.
            std::error_code ignored;
            bool exists = fs::exists(*saved.fileURL, ignored);
            model.restoreSessionDocument(saved.document, exists ? saved.fileURL : std::nullopt, true);
        } else {
            openRestoredFile(tab, saved);
            opening = true;
        }
        // The first tab already has its window; it keeps it under its restored identity.
        bool placed = m_placedTabs.erase(tab->tabID()) > 0;
        m_metadata.erase(tab->tabID());
        tab->setTabID(saved.tabID.value_or(Uuid::random()));
        if (placed) m_placedTabs.insert(tab->tabID());
        tab->setTabGroupID(saved.groupID);
        if (!opening) {
            settleRestoredTab(*tab, saved);
            writeDesignPages(*tab);
        }
        if (tab != m_primary) showWindow(tab, true);
        restored.emplace_back(&saved, tab);
    }

    // Each window shows the tab it showed; the others wait behind it.
    std::vector<Uuid> groups;
    for (const auto& [saved, tab] : restored)
        if (std::find(groups.begin(), groups.end(), tab->tabGroupID()) == groups.end())
            groups.push_back(tab->tabGroupID());
    for (const auto& group : groups) {
        Context shown;
        for (const auto& [saved, tab] : restored) {
            if (tab->tabGroupID() != group) continue;
            orderOut(*tab);
            if (!shown && saved->isVisible) shown = tab;
        }
        if (!shown)
            for (const auto& [saved, tab] : restored)
                if (tab->tabGroupID() == group) {
                    shown = tab;
                    break;
                }
        m_placedTabs.insert(shown->tabID());
        m_frontTabs[shown->tabGroupID()] = shown->tabID();
        m_activeContext = shown;
    }
    // The first window was the primary tab's; with its tab moved to a restored
    // group (or kept), it must not linger empty.
    if (isOpen(*m_primary) && !m_frontTabs.contains(m_primary->tabGroupID())) {
        m_placedTabs.insert(m_primary->tabID());
        m_frontTabs[m_primary->tabGroupID()] = m_primary->tabID();
    }
    m_arrangingDeferred = false;

    if (kept) {
        activateTab(kept);
    } else {
        const Context* active = nullptr;
        for (const auto& [saved, tab] : restored)
            if (session.activeTabID && tab->tabID() == *session.activeTabID) {
                active = &tab;
                break;
            }
        if (!active)
            for (const auto& [saved, tab] : restored)
                if (session.activeDocumentID && saved->document.id == *session.activeDocumentID) {
                    active = &tab;
                    break;
                }
        if (active) {
            activateTab(*active);
        } else {
            arrangeWindows(m_activeContext);
        }
        for (const auto& group : session.homeGroups.value_or(std::vector<Uuid>{})) {
            auto tab = std::find_if(m_contexts.begin(), m_contexts.end(), [&](const Context& candidate) {
                return !candidate->isHome() && candidate->tabGroupID() == group;
            });
            if (tab != m_contexts.end()) showHome((*tab)->store());
        }
    }
    m_sessionReady = true;
    checkpointSession();
}

void AppDelegate::openRestoredFile(const Context& tab, const DocumentSession::Tab& saved) {
    m_restoringTabs[tab.get()] = RestoringTab{tab, saved};
    std::weak_ptr<AppDelegate*> lifetime = m_lifetime;
    std::weak_ptr<MorvexDocumentContext> weak = tab;
    tab->open(*saved.fileURL, [lifetime, weak, saved](Result<void> opened) {
        auto alive = lifetime.lock();
        auto tab = weak.lock();
        if (!alive || !tab) return;
        auto& self = **alive;
        self.m_restoringTabs.erase(tab.get());
        // A closed tab stays closed; nothing of the session comes back into it.
        if (!opened && opened.error().code == MorvexDocumentContext::kOpeningCancelled) return;
        if (!opened) {
            logInfo(kSessionLog, "A restored tab's file could not be opened: " + opened.error().message);
            tab->model().restoreSessionDocument(saved.document, std::nullopt, true);
        }
        self.settleRestoredTab(*tab, saved);
        // An opened file had its design pages written by the opening itself.
        if (!opened) self.writeDesignPages(*tab);
        self.syncWindowMetadata(tab);
        self.scheduleSessionCheckpoint();
    });
}

void AppDelegate::settleRestoredTab(MorvexDocumentContext& tab, const DocumentSession::Tab& saved) {
    auto& model = tab.model();
    // An id the document no longer has leaves the first page shown.
    if (saved.selectedPageID) model.selectPage(*saved.selectedPageID);
    tab.canvasView().fitAll();
    if (saved.workspaceReference) model.completeWorkspaceSync(*saved.workspaceReference, model.isDirty());
    // Marks the document saved only when it was clean when the session was written.
    if (saved.cloudReference) linkCloudDocument(model, *saved.cloudReference, !saved.isDirty);
    // A workspace document reconnects.
    tab.workspaceDocuments()->changed();
}

void AppDelegate::writeDesignPages(MorvexDocumentContext& tab) {
    if (tab.store().designSystemRoot()) {
        tab.model().rematerializeDesignPages([](Result<void> written) {
            if (!written)
                logInfo(kSessionLog, "Design pages were not written again: " + written.error().message);
        });
    }
    tab.store().ensureStorybookReady();
}

void AppDelegate::restoreLeftJournals() {
    for (const auto& left : leftJournals()) {
        if (left.file) {
            // Opening the file takes its journal up, or shows the tab that has it.
            openDocumentInTab(*left.file);
            continue;
        }
        auto tab = makeContext();
        MorvexDocument unnamed;
        unnamed.id = left.documentID;
        unnamed.title = "Recovered canvas";
        unnamed.pages = {CanvasPage::initial()};
        // The journal's own copy and its changes replace this empty one.
        tab->model().restoreSessionDocument(unnamed, std::nullopt, true);
        if (tab->model().allItems().empty() && tab->model().title() == unnamed.title) {
            close(tab, false);
            continue;
        }
        tab->canvasView().fitAll();
        showWindow(tab, false);
    }
}

DocumentSession AppDelegate::captureSession() const {
    DocumentSession session;
    for (const auto& tab : m_contexts) {
        if (tab->isHome()) continue;
        const auto& model = tab->model();
        DocumentSession::Tab saved;
        const auto* opening = model.opening();
        if (auto restoring = m_restoringTabs.find(tab.get());
            restoring != m_restoringTabs.end() && restoring->second.tab.lock() == tab && tab->isOpening()) {
            // Until its file is in, the tab is what the session listed: a kill
            // meanwhile brings it back on its file rather than as a blank canvas.
            saved = restoring->second.saved;
        } else if (opening && tab->isOpening() && !model.isDirty()) {
            // The file being read takes the tab's place whatever it held; a
            // kill meanwhile opens it again.
            saved.document = model.sessionDocument();
            saved.fileURL = opening->url();
            saved.isDirty = false;
        } else {
            saved.document = model.sessionDocument();
            saved.fileURL = model.fileURL();
            saved.workspaceReference = model.workspaceReference();
            saved.cloudReference = model.cloudReference();
            saved.isDirty = model.isDirty();
            saved.selectedPageID = model.selectedPageID();
        }
        saved.groupID = tab->tabGroupID();
        saved.isVisible = isShown(*tab);
        saved.tabID = tab->tabID();
        session.tabs.push_back(std::move(saved));
    }
    session.activeDocumentID = m_activeContext->model().documentID();
    if (!m_activeContext->isHome()) session.activeTabID = m_activeContext->tabID();
    session.homeGroups.emplace();
    for (const auto& tab : m_contexts)
        if (tab->isHome() && isShown(*tab)) session.homeGroups->push_back(tab->tabGroupID());
    session.capturedAt = Date::now();
    return session;
}

Result<void> AppDelegate::setAsideUnreadableSession() {
    if (!m_sessionFileUnreadable) return {};
    std::error_code ignored;
    if (fs::exists(fs::symlink_status(m_sessionStore.url(), ignored))) {
        auto keptAt = TRY(m_sessionStore.setAside());
        logInfo(kSessionLog, "The unreadable tab session was kept as " + keptAt.string());
    }
    m_sessionFileUnreadable = false;
    return {};
}

Result<void> AppDelegate::persistSession() {
    if (!m_sessionReady || m_isTerminating) return {};
    TRY_VOID(setAsideUnreadableSession());
    return m_sessionStore.save(captureSession());
}

void AppDelegate::checkpointSession() {
    if (!m_sessionReady || m_isTerminating) return;
    m_sessionSaveTask.cancel();
    auto report = [](const Error& error) {
        std::fprintf(stderr, "Morvex could not save the tab session: %s\n", error.message.c_str());
        logFault(kSessionLog, "The tab session could not be saved: " + error.message);
    };
    if (auto setAside = setAsideUnreadableSession(); !setAside) return report(setAside.error());
    // The content is taken now; encoding and writing a session of large
    // documents would hold the main loop.
    auto session = captureSession();
    // Each tab learns once its file is named on disk.
    std::vector<std::pair<std::weak_ptr<MorvexDocumentContext>, std::optional<fs::path>>> listed;
    for (const auto& saved : session.tabs)
        for (const auto& tab : m_contexts)
            if (saved.tabID && tab->tabID() == *saved.tabID) listed.emplace_back(tab, saved.fileURL);
    m_sessionStore.saveInBackground(std::move(session), m_queue, report, [listed = std::move(listed)] {
        for (const auto& [weak, file] : listed)
            if (auto tab = weak.lock()) tab->model().noteListedInSession(file);
    });
}

void AppDelegate::scheduleSessionCheckpoint() {
    if (!m_sessionReady || m_isTerminating) return;
    std::weak_ptr<AppDelegate*> lifetime = m_lifetime;
    m_sessionSaveTask = m_queue.postAfter(kSessionCheckpointDelay, [lifetime] {
        auto alive = lifetime.lock();
        if (!alive) return;
        // Copying a large tab takes a while, and often comes just behind
        // the canvas's own pass over it: the frame that waits draws first.
        (*alive)->m_sessionSaveTask = (*alive)->m_queue.postAfterFrame([lifetime] {
            if (auto alive = lifetime.lock()) (*alive)->checkpointSession();
        });
    });
}

void AppDelegate::syncDocumentEditedFlag() {
    for (const auto& tab : Contexts(m_contexts))
        syncWindowMetadata(tab);
}

void AppDelegate::requestQuit() {
    if (m_isTerminating || m_quitWaitsForSaves) return;
    m_quitWaitsForSaves = true;
    // Each file is checked and written on its model's worker, so a large or
    // slow file never holds the main loop; the quit goes on once all answered.
    auto pending = std::make_shared<std::size_t>(m_contexts.size() + 1);
    std::weak_ptr<AppDelegate*> lifetime = m_lifetime;
    auto answered = [lifetime, pending] {
        if (--*pending > 0) return;
        if (auto alive = lifetime.lock()) (*alive)->finishQuit();
    };
    for (const auto& tab : m_contexts) {
        // The tab stays until its answer, even if it is closed meanwhile.
        tab->model().saveInBackground([tab, answered](Result<void> written) {
            // A failed write does not stop the quit; the session still carries the content.
            if (!written)
                logInfo(kSessionLog, "A document could not be written at quit: " + written.error().message);
            answered();
        });
    }
    answered();
}

void AppDelegate::finishQuit() {
    m_quitWaitsForSaves = false;
    if (m_isTerminating) return;
    if (auto saved = persistSession(); !saved) {
        showErrorAlert(documentWindow(), saved.error());
        return;
    }
    m_isTerminating = true;
    terminate();
}

void AppDelegate::terminate() {
    m_previewServerMonitor.cancel();
    m_sessionSaveTask.cancel();
    (void)persistSession();
    for (const auto& tab : m_contexts)
        tab->stop();
    AgentHistory::waitForPendingWork();
    for (auto& window : m_windows) {
        window->removeAllPages();
        m_application.remove_window(*window);
    }
    m_windows.clear();
    m_application.quit();
}

} // namespace morvex
