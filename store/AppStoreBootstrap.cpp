/*
 * Brings a tab's Storybook connection to a settled state: connected with a catalog, or stopped
 * with a message and a recovery action. ensureStorybookReadyAndWait first asks the known address
 * for its story index. If that gives nothing usable and a project is connected, the run goes on to
 * stop a server that needs restarting, write the design pages, start the command, wait for
 * readiness and fetch the index again. Each run carries a generation number, and steps that resume
 * after a wait compare it with the store's counter so that an outdated run ends without touching
 * the newer one's state.
 */
#include "document/CanvasNodeAccessors.h"
#include "store/AppStore.h"
#include "store/CatalogSource.h"
#include "storybook/ManagedStart.h"
#include "storybook/WorkspaceError.h"
#include "storybook/WorkspaceService.h"

#include <utility>

namespace morvex {

namespace {

constexpr double kStartTimeoutSeconds = 90;

constexpr std::string_view kConnectPrompt = "Copy the connection prompt and paste it into your coding agent.";
constexpr std::string_view kNotAStoryIndex =
    "Check the server address and port. The response isn’t a Storybook story index.";
constexpr std::string_view kNoStartCommand =
    "Storybook is stopped and no start command is configured. Ask your agent to set up this project.";
constexpr std::string_view kPausedByUser = "Stopped in Preview servers. Reconnect to start it again.";
constexpr std::string_view kStarting = "The preview will connect automatically when the server is ready.";
constexpr std::string_view kStartNotAllowed =
    "Storybook was not started: Morvex runs the project’s start command only after you allow it on this "
    "computer. Choose Start Storybook to review the command and allow it.";
constexpr std::string_view kStartFailed =
    "Check the startup details or copy them to your agent. If Storybook "
    "is running elsewhere, change the address.";

// These errors concern the project folder or Storybook's place in it, so startFailed offers
// reconnecting for them and a plain retry for the rest.
bool asksForReconnecting(const Error& error) {
    auto errorCase = WorkspaceError::caseOf(error);
    return errorCase == WorkspaceErrorCase::invalidRoot ||
           errorCase == WorkspaceErrorCase::missingStorybook ||
           errorCase == WorkspaceErrorCase::storybookOutsideRepository;
}

} // namespace

// One bootstrap run. Its continuations hold the store weakly: the store
// refers to the tab's model and canvas view, which go with the tab, so a
// continuation must never keep the store past its tab. A run whose store is
// gone simply ends.
struct AppStore::BootstrapRun {
    // The value of m_bootstrapGeneration when this run began. A later run raises the counter,
    // which is how this one learns that it is outdated.
    long long generation = 0;
    bool acceptAllBaselines = false;
    bool reloadPreviews = false;
    std::optional<std::string> address;
    // The connection as it was when the run began; the start road uses it.
    std::optional<WorkspaceConnection> connection;
    // When set, even a server that answers with a good index is stopped and launched again.
    bool restartNeeded = false;
    // The person is asked at most once per run whether the start command may run.
    bool askedToConfirmStart = false;
    std::function<void()> done;

    BootstrapRun() = default;
    BootstrapRun(const BootstrapRun&) = delete;
    BootstrapRun& operator=(const BootstrapRun&) = delete;
    // Whoever waits hears of the end even when the store went first.
    ~BootstrapRun() { finish(); }
    void finish() {
        // The exchange empties done before calling it, so the waiter is told once although several
        // paths and the destructor all call finish.
        if (auto told = std::exchange(done, nullptr)) told();
    }
};

// Wraps a step as a callback for an asynchronous call. The callback shares ownership of the run,
// so a callback dropped without being called can still end the run through its destructor. The
// locked pointer keeps the store alive while the step executes. Callers name T themselves, since
// it cannot be deduced from the step.
template <typename T, typename Step> auto AppStore::resumeRun(std::shared_ptr<BootstrapRun> run, Step step) {
    return [weak = weak_from_this(), run = std::move(run), step](Result<T> result) {
        if (auto self = weak.lock())
            step(*self, run, std::move(result));
        else
            run->finish();
    };
}

bool AppStore::isNewestRun(const BootstrapRun& run) const {
    return run.generation == m_bootstrapGeneration;
}

void AppStore::endRun(BootstrapRun& run) {
    // An outdated run must leave the phase alone, because it now belongs to the run that replaced
    // it. The phase is set before finish, so a waiter that starts another run from its callback is
    // not turned away as a duplicate.
    if (isNewestRun(run)) setCatalogLoadPhase(CatalogLoadPhase::idle);
    run.finish();
}

// Leaves the connection details untouched. They are cleared when a run starts, so a caller with an
// error to show sets them itself.
void AppStore::showBootstrapProblem(std::string message, CatalogRecoveryAction action, PreviewHealth health) {
    setCatalogMessage(std::move(message));
    setCatalogRecoveryAction(action);
    setPreviewHealth(health);
}

void AppStore::ensureStorybookReadyAndWait(bool acceptAllBaselines, bool reloadPreviews,
                                           std::function<void()> done) {
    auto address = knownStorybookURL();
    // A run for this same address is already under way. The caller is told at once instead of
    // waiting for that run, and its two flags are not passed on to it. A different address goes on
    // below and outdates the running one.
    if (m_catalogLoadPhase != CatalogLoadPhase::idle && m_loadingSource == address) {
        if (done) done();
        return;
    }
    auto run = std::make_shared<BootstrapRun>();
    run->generation = ++m_bootstrapGeneration;
    run->acceptAllBaselines = acceptAllBaselines;
    // The previews that failed while the server was away failed for that alone:
    // whichever road finds it again reloads them, not only the health check's.
    run->reloadPreviews = reloadPreviews || m_previewHealthLastFailed;
    run->address = address;
    run->done = std::move(done);
    m_loadingSource = address;
    setCatalogRecoveryAction(CatalogRecoveryAction::none);
    setConnectionDetails("");

    if (!address) {
        setPreviewHealth(PreviewHealth::disconnected);
        setCatalog(StoryCatalog{});
        setCatalogMessage(std::string(kConnectPrompt));
        return endRun(*run);
    }
    const auto& connection = m_model.workspace();
    // The folder is checked before any request is made, so a missing project is reported as such
    // even if a server would answer at the address.
    if (connection)
        if (auto issue = WorkspaceService::pathIssue(*connection)) {
            std::string text(description(*issue));
            setCatalogMessage(text);
            setConnectionDetails(text);
            setCatalogRecoveryAction(CatalogRecoveryAction::reconnect);
            setPreviewHealth(PreviewHealth::projectMissing);
            return endRun(*run);
        }

    setCatalogLoadPhase(CatalogLoadPhase::checking);
    // A connected tab keeps showing its previews while it checks.
    if (m_previewHealth != PreviewHealth::connected) setPreviewHealth(PreviewHealth::checking);
    // Without a connection the run can use only a server that already answers: restartNeeded stays
    // false and there is no start command to fall back on.
    if (connection) {
        run->connection = *connection;
        auto designRoot = m_model.designPageRoot();
        m_workspaceService->adoptManagedStorybook(*connection, designRoot);
        run->restartNeeded = m_workspaceService->needsPreviewOverlay(*connection, designRoot);
    }
    m_workspaceService->storyIndex(
        *address, resumeRun<std::string>(run, [](AppStore& self, const auto& run, auto index) {
            self.didFetchStoryIndex(run, std::move(index));
        }));
}

// Sorts the first answer. A good index finishes the run unless a restart is needed, and a response
// that is not a story index ends it as the wrong server without starting anything. Other errors,
// and a needed restart, lead on to starting Storybook if a project is connected.
void AppStore::didFetchStoryIndex(const std::shared_ptr<BootstrapRun>& run, Result<std::string> index) {
    if (!isNewestRun(*run)) return run->finish();
    if (index) {
        // The address can change without a new run having begun. The answer then describes a
        // server the tab no longer uses.
        if (knownStorybookURL() != run->address) return endRun(*run);
        if (!run->restartNeeded) return finishWithIndex(run, *index);
    } else if (WorkspaceError::caseOf(index.error()) == WorkspaceErrorCase::invalidStorybookResponse) {
        setCatalogMessage(std::string(kNotAStoryIndex));
        setConnectionDetails(index.error().message, index.error().code);
        setCatalogRecoveryAction(CatalogRecoveryAction::retry);
        setPreviewHealth(PreviewHealth::wrongServer);
        return endRun(*run);
    }
    if (!run->connection) {
        showBootstrapProblem("No Storybook server was found at " + *run->address +
                                 ". Check the address or start your server.",
                             CatalogRecoveryAction::retry, PreviewHealth::offline);
        return endRun(*run);
    }
    startStorybookRoad(run);
}

void AppStore::finishWithIndex(const std::shared_ptr<BootstrapRun>& run, std::string_view indexBytes) {
    // Every preview loads afresh: a failure from before says nothing of now,
    // and one that fails again says so again. An HTML frame's page is not
    // loaded again, so its failure still holds.
    if (run->reloadPreviews)
        forgetPreviewFailures([this](const Uuid& id) {
            auto item = itemOfPageShown(id);
            return item && htmlContent(*item);
        });
    // The index already shown, from a server already connected: reading and
    // redrawing it again, as every opening of a document did, changes nothing.
    if (m_previewHealth != PreviewHealth::connected ||
        m_lastCatalogIndexFingerprint != storyIndexFingerprint(indexBytes))
        applyCatalog(indexBytes);
    // Set only after the comparison above, which needs the health from before this answer. Set
    // earlier, it would let a matching fingerprint alone skip the catalog.
    setPreviewHealth(PreviewHealth::connected);
    if (run->reloadPreviews) m_canvasView.reloadLiveStoryPreviews(std::nullopt, std::nullopt);
    if (!run->acceptAllBaselines) return endRun(*run);
    // The index is dealt with, so the phase goes idle before the baselines are accepted. A call
    // for the same address made in the meantime then starts a run of its own instead of returning
    // early.
    if (isNewestRun(*run)) setCatalogLoadPhase(CatalogLoadPhase::idle);
    // Whoever waits for the run waits for its baselines too.
    acceptAllCurrentBaselines([run] { run->finish(); });
}

void AppStore::startStorybookRoad(const std::shared_ptr<BootstrapRun>& run) {
    const auto& connection = *run->connection;
    if (connection.startCommand.empty()) {
        showBootstrapProblem(std::string(kNoStartCommand), CatalogRecoveryAction::reconnect,
                             PreviewHealth::offline);
        return endRun(*run);
    }
    // The person stopped this server; only they start it again.
    if (m_workspaceService->pausedStorybookAddresses().contains(connection.storybookURL)) {
        setCatalogMessage(std::string(kPausedByUser));
        setPreviewHealth(PreviewHealth::offline);
        setCatalogRecoveryAction(CatalogRecoveryAction::retry);
        return endRun(*run);
    }
    setCatalogLoadPhase(CatalogLoadPhase::starting);
    setCatalogMessage(std::string(kStarting));
    setPreviewHealth(PreviewHealth::starting);
    // With a restart needed, the launch waits until the old server has stopped, and a failed stop
    // ends the run as a failed start.
    if (!run->restartNeeded) return launchStorybook(run);
    m_workspaceService->stopStorybookAndWait(
        resumeRun<bool>(run, [](AppStore& self, const auto& run, auto stopped) {
            if (!stopped) return self.startFailed(*run, stopped.error());
            self.launchStorybook(run);
        }));
}

// Runs the start as a chain: write the pages, start the command, wait until it is ready, fetch the
// index. It is entered again from the top once the person allows the command, so the generation
// and address are checked here as well as after the pages are written.
void AppStore::launchStorybook(const std::shared_ptr<BootstrapRun>& run) {
    if (!isNewestRun(*run)) return run->finish();
    if (knownStorybookURL() != run->address) return endRun(*run);
    // The server must find the document's design pages when it starts; they
    // are written off the main loop.
    m_model.rematerializeDesignPages(resumeRun<void>(run, [](AppStore& self, const auto& run, auto written) {
        if (!self.isNewestRun(*run)) return run->finish();
        if (self.knownStorybookURL() != run->address) return self.endRun(*run);
        if (!written) return self.startFailed(*run, written.error());
        self.m_workspaceService->startStorybook(
            *run->connection, self.m_model.designPageRoot(),
            self.template resumeRun<int>(run, [](AppStore& self, const auto& run, auto started) {
                // This one error means that the command still needs the person's permission, so it
                // leads to a question instead of a failure.
                if (!started &&
                    WorkspaceError::caseOf(started.error()) == WorkspaceErrorCase::unconfirmedStartCommand)
                    return self.askToConfirmStart(run, started.error());
                if (!started) return self.startFailed(*run, started.error());
                self.m_workspaceService->waitUntilReady(
                    *run->connection, kStartTimeoutSeconds,
                    self.template resumeRun<void>(run, [](AppStore& self, const auto& run, auto ready) {
                        self.didBecomeReady(run, std::move(ready));
                    }));
            }));
    }));
}

void AppStore::askToConfirmStart(const std::shared_ptr<BootstrapRun>& run, const Error& error) {
    if (!isNewestRun(*run)) return run->finish();
    // If the start is still refused as unconfirmed after the person allowed it, the run fails
    // here. Asking again could go round without end.
    if (run->askedToConfirmStart) return startFailed(*run, error);
    run->askedToConfirmStart = true;
    // With nobody to ask, the answer is taken as no.
    if (!m_confirmStartCommand) return didAnswerStartConfirmation(run, error, false);
    const auto& connection = *run->connection;
    // A count rather than a flag, since a newer run may ask while an older question is still open.
    // The answer lowers it before the run is checked, so an outdated run's question is taken off
    // the count too.
    ++m_startConfirmationsAsked;
    publish(Published::startConfirmation);
    m_confirmStartCommand(commandText(connection.startCommand), WorkspaceService::startFolder(connection),
                          [weak = weak_from_this(), run, error](bool allowed) {
                              auto self = weak.lock();
                              if (!self) return run->finish();
                              --self->m_startConfirmationsAsked;
                              self->publish(Published::startConfirmation);
                              self->didAnswerStartConfirmation(run, error, allowed);
                          });
}

void AppStore::didAnswerStartConfirmation(const std::shared_ptr<BootstrapRun>& run, const Error& error,
                                          bool allowed) {
    // An answer that arrives for an outdated run, or after the address has changed, is dropped
    // before the permission is recorded.
    if (!isNewestRun(*run)) return run->finish();
    if (knownStorybookURL() != run->address) return endRun(*run);
    if (!allowed) {
        setConnectionDetails(error.message, error.code);
        showBootstrapProblem(std::string(kStartNotAllowed), CatalogRecoveryAction::retry,
                             PreviewHealth::offline);
        return endRun(*run);
    }
    // The permission has to be recorded before launching again, or the start would meet the same
    // refusal.
    if (auto confirmed = m_workspaceService->confirmStartCommand(*run->connection); !confirmed)
        return startFailed(*run, confirmed.error());
    launchStorybook(run);
}

void AppStore::didBecomeReady(const std::shared_ptr<BootstrapRun>& run, Result<void> ready) {
    // The error can be passed on before the generation check because startFailed makes that check
    // itself.
    if (!ready) return startFailed(*run, ready.error());
    if (!isNewestRun(*run)) return run->finish();
    if (knownStorybookURL() != run->address) return endRun(*run);
    m_workspaceService->storyIndex(
        run->connection->storybookURL,
        resumeRun<std::string>(run, [](AppStore& self, const auto& run, auto index) {
            self.didFetchStartedIndex(run, std::move(index));
        }));
}

void AppStore::didFetchStartedIndex(const std::shared_ptr<BootstrapRun>& run, Result<std::string> index) {
    if (!isNewestRun(*run)) return run->finish();
    // Once the server has been started and reported ready, a bad index counts as a failed start,
    // whatever the error. The first fetch treats an invalid response as a wrong server instead.
    if (!index) return startFailed(*run, index.error());
    finishWithIndex(run, *index);
}

void AppStore::startFailed(BootstrapRun& run, const Error& error) {
    // Callers may come here straight from a callback without checking the generation first, as the
    // stop step does.
    if (!isNewestRun(run)) return run.finish();
    setConnectionDetails(error.message, error.code);
    setCatalogMessage(std::string(kStartFailed));
    bool reconnect = asksForReconnecting(error);
    setCatalogRecoveryAction(reconnect ? CatalogRecoveryAction::reconnect : CatalogRecoveryAction::retry);
    setPreviewHealth(reconnect ? PreviewHealth::projectMissing : PreviewHealth::failed);
    endRun(run);
}

} // namespace morvex
