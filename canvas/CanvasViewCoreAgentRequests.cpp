/*
 * Answers one agent request about an HTML frame. A reading request or a selection goes to the
 * frame's mounted page when that page is live and has a snapshot; otherwise a FrameAgentRequestRun
 * loads a private worker copy of the frame and asks that. The run records the document's state
 * before it makes the worker, and an editing request is bracketed by two readings of the page's
 * source. New HTML reaches the model only if the recorded state still holds and the source
 * differs. A run that ends with an answer does so in finishNow, which gives the worker back first.
 */
#include "canvas/CanvasViewCore.h"
#include "canvas/FrameAgentWorkerHost.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "document/DocumentCoding.h"
#include "document/DocumentFileSync.h"
#include "platform/JsonWriter.h"

#include <cmath>
#include <utility>

namespace morvex {

namespace {

constexpr std::string_view kEditUndoName = "Edit frame layers";
// The route of a request that the page only reads.
constexpr std::string_view kInspections[] = {"outline", "find", "html", "bounds"};

// Shared by three cases: an item that is not on the page, an item without HTML content, and a
// worker view that offers no editor bridge.
Error notEditableFrame() {
    return Error{"The item is not an editable HTML frame. Use canvas_get_state to choose an HTML itemId.",
                 "frame-agent.not-html"};
}

// Covers each difference unchanged() finds, a paused file sync, and a core that is gone by the
// time the page has answered. It replaces the page's answer even for an inspection.
Error frameChanged() {
    return Error{
        "Frame changed during editing or inspection. No agent changes were applied; retry against the "
        "current frame.",
        "frame-agent.changed"};
}

// Used when the source parses as JSON but is no object, or holds no string under "html". A parse
// failure passes on its own error instead.
Error incompleteDocument() {
    return Error{"The HTML editor did not return a complete document. No changes were applied.",
                 "frame-agent.incomplete"};
}

Error noWorkers() {
    return Error{std::string(FrameAgentWorkerHost::kNoWindowMessage), "frame-agent.no-host"};
}

// A request that is no object, lacks the key or holds a non-string there gives an empty name. That
// matches neither an inspection nor "select", so such a request takes the worker route as an edit.
std::string operationOf(const nlohmann::json& request) {
    auto found = request.is_object() ? request.find("operation") : request.end();
    return request.is_object() && found != request.end() && found->is_string() ? found->get<std::string>()
                                                                               : std::string();
}

// The item as the document file stores it: any change of a stored field changes these bytes.
Result<std::string> storedItemText(const CanvasNode& item) {
    return writeJson(toJson(item), JsonWriteOptions{.escapeSlashes = true});
}

} // namespace

// One request that runs in a private copy of the frame: made, loaded, asked,
// checked against what the document held when it began, committed, released.
class FrameAgentRequestRun : public std::enable_shared_from_this<FrameAgentRequestRun> {
  public:
    using Completion = std::function<void(Result<std::string>)>;

    FrameAgentRequestRun(MainQueue& queue, std::weak_ptr<CanvasViewCore> core,
                         std::shared_ptr<FrameAgentWorkerHost> workers, Uuid itemID, nlohmann::json request,
                         bool inspection, Completion done)
        : m_queue(queue), m_core(std::move(core)), m_workers(std::move(workers)), m_itemID(itemID),
          m_request(std::move(request)), m_inspection(inspection), m_done(std::move(done)) {}

    // A run dropped with its worker still out (its core went away) takes it down.
    ~FrameAgentRequestRun() {
        // Released directly: shared_from_this() cannot be used in a destructor, so finish() and
        // its later turn are out of reach here.
        if (m_worker) m_workers->releaseWorker(m_worker, false);
    }
    FrameAgentRequestRun(const FrameAgentRequestRun&) = delete;
    FrameAgentRequestRun& operator=(const FrameAgentRequestRun&) = delete;

    // Records the baseline before the worker exists and builds the worker from the same item, so
    // what the page edits is what unchanged() later compares against. Failures here go straight to
    // finishNow, as no page call is on the stack yet; the caller may therefore be answered before
    // start returns.
    void start(CanvasViewCore& core, const CanvasNode& item) {
        CanvasModel& model = core.m_model;
        auto encoded = storedItemText(item);
        if (!encoded) return finishNow(std::unexpected(std::move(encoded).error()));
        m_documentID = model.documentID();
        m_globals = model.globals();
        m_workspace = model.workspace();
        m_encodedItem = std::move(*encoded);

        FrameViewSetup setup;
        setup.item = item;
        setup.snapshotWorker = true;
        setup.canvasRenderingScale = 4.0;
        setup.canvasGlobals = m_globals;
        // The view is as tall as the item and its title together, rounded up to a whole point: an
        // item 600.5 high with a title height of 24 asks for 625.
        auto worker = m_workers->makeWorker(std::move(setup),
                                            {item.width, std::ceil(item.height + item.canvasTitleHeight())});
        if (!worker) return finishNow(std::unexpected(std::move(worker).error()));
        m_worker = std::move(*worker);

        // The scale is fixed at 1, not taken from the camera, so the canvas's zoom plays no part
        // in what the worker is told.
        FrameViewUpdate update;
        update.item = item;
        update.scale = 1.0;
        update.canvasGlobals = m_globals;
        update.designSystemBaseURL = core.designSystemBaseURL();
        if (m_workspace) update.assetRepositoryRoot = std::filesystem::path(m_workspace->repositoryRoot);
        m_worker->update(update);
        // The callbacks hold the run through self. Once frameAgentRequest returns, they are what
        // keeps it alive until the answer.
        m_workers->waitUntilReady(m_worker, [self = shared_from_this()](Result<void> ready) {
            if (!ready) return self->finish(std::unexpected(std::move(ready).error()));
            self->ask();
        });
    }

  private:
    // An inspection takes one call. An edit takes three in strict order, source, request, source,
    // each sent from the callback of the one before; sent side by side, the two sources could not
    // be relied on to show what the request changed.
    void ask() {
        DesignEditorBridge* bridge = m_worker->designEditorBridge();
        if (!bridge) return finish(std::unexpected(notEditableFrame()));
        // Plain editing: the frame's own document, nothing layered over it.
        bridge->configure(true, false, std::nullopt, false, 1.0);
        if (m_inspection)
            return send(m_request, [self = shared_from_this()](std::string answer) {
                self->m_answer = std::move(answer);
                self->conclude();
            });
        send(kDocumentSource, [self = shared_from_this()](std::string before) {
            self->m_sourceBefore = std::move(before);
            self->send(self->m_request, [self](std::string answer) {
                self->m_answer = std::move(answer);
                self->send(kDocumentSource, [self](std::string after) {
                    self->m_sourceAfter = std::move(after);
                    self->conclude();
                });
            });
        });
    }

    // Asks the worker's page; a refusal ends the run.
    void send(const nlohmann::json& request, std::function<void(std::string)> then) {
        // Looked up again for each call, since the bridge belongs to the worker and the worker is
        // given up in finishNow.
        DesignEditorBridge* bridge = m_worker ? m_worker->designEditorBridge() : nullptr;
        if (!bridge) return finish(std::unexpected(notEditableFrame()));
        bridge->agentRequest(request,
                             [self = shared_from_this(), then = std::move(then)](Result<std::string> answer) {
                                 // The next step runs only on success, so by the time conclude()
                                 // is reached each text it reads has been filled in.
                                 if (!answer) return self->finish(std::unexpected(std::move(answer).error()));
                                 then(std::move(*answer));
                             });
    }

    // Whether the document, its globals, its project and the item are as
    // they were when the worker was made.
    bool unchanged(CanvasViewCore& core) const {
        CanvasModel& model = core.m_model;
        // A paused file sync counts as a change in itself, before anything is compared.
        if (model.fileSync().isPaused()) return false;
        if (model.documentID() != m_documentID || model.globals() != m_globals ||
            model.workspace() != m_workspace)
            return false;
        auto item = core.pageItem(m_itemID);
        if (!item) return false;
        // The whole stored text must match, so a change made elsewhere to another stored field of
        // this item also turns the agent's edit down, even if the HTML was left alone. An item
        // that cannot be encoded counts as changed.
        auto encoded = storedItemText(*item);
        return encoded && *encoded == m_encodedItem;
    }

    // The check, the write and the report to the edit hook happen within one call, with no return
    // to the main loop in between, so no queued turn can change the document after it was found
    // unchanged.
    void conclude() {
        auto core = m_core.lock();
        if (!core || !unchanged(*core)) return finish(std::unexpected(frameChanged()));
        // An editing request that left the source as it was answers without touching the model,
        // and no document edit is reported for it.
        if (m_inspection || m_sourceAfter == m_sourceBefore) return finish(std::move(m_answer));
        auto source = parseJson(m_sourceAfter);
        if (!source) return finish(std::unexpected(std::move(source).error()));
        auto html = source->is_object() ? source->find("html") : source->end();
        if (!source->is_object() || html == source->end() || !html->is_string())
            return finish(std::unexpected(incompleteDocument()));

        CanvasModel& model = core->m_model;
        // Taken ahead of the update, because the hook needs the state from before the edit.
        CanvasEditSnapshot before = model.snapshot();
        model.updateHTMLContent(
            m_itemID, [&](HTMLArtboardContent& content) { content.html = html->get<std::string>(); });
        if (core->m_hooks.onDocumentEdit) core->m_hooks.onDocumentEdit(before, std::string(kEditUndoName));
        finish(std::move(m_answer));
    }

    // Releases the worker (pooled only after success) and answers, from a
    // fresh turn of the main loop: the worker's page call is still on the
    // stack here, and releasing takes its web view down.
    void finish(Result<std::string> outcome) {
        // The lambda is mutable so that the outcome can be moved on to finishNow, and self keeps
        // the run alive until that turn comes.
        m_queue.post([self = shared_from_this(), outcome = std::move(outcome)]() mutable {
            self->finishNow(std::move(outcome));
        });
    }

    void finishNow(Result<std::string> outcome) {
        // Both members are emptied before their contents are used, so a second call or the
        // destructor finds no worker to release and no caller to answer twice.
        if (m_worker) {
            auto worker = std::move(m_worker);
            m_worker = nullptr;
            m_workers->releaseWorker(worker, outcome.has_value());
        }
        // The caller is told last, so a new request sent from its callback starts after this
        // worker has been given back.
        auto done = std::move(m_done);
        m_done = nullptr;
        if (done) done(std::move(outcome));
    }

    static inline const nlohmann::json kDocumentSource{{"operation", "document-source"}};

    MainQueue& m_queue;
    // Weak, so that a request in flight does not keep the canvas alive; conclude() handles a core
    // that is gone.
    std::weak_ptr<CanvasViewCore> m_core;
    std::shared_ptr<FrameAgentWorkerHost> m_workers;
    Uuid m_itemID;
    nlohmann::json m_request;
    bool m_inspection;
    Completion m_done;
    std::shared_ptr<CanvasFrameView> m_worker;

    // The baseline: written once in start() and only compared after that.
    Uuid m_documentID;
    StringMap m_globals;
    std::optional<WorkspaceConnection> m_workspace;
    std::string m_encodedItem;

    // Filled in this order by an edit. An inspection fills the answer alone.
    std::string m_sourceBefore;
    std::string m_answer;
    std::string m_sourceAfter;
};

void CanvasViewCore::frameAgentRequest(const Uuid& itemID, const nlohmann::json& request,
                                       std::function<void(Result<std::string>)> done) {
    const std::string operation = operationOf(request);
    const bool inspection = std::ranges::find(kInspections, operation) != std::end(kInspections);
    auto item = pageItem(itemID);
    if (!item || !htmlContent(*item)) return done(std::unexpected(notEditableFrame()));
    // The selection is made on the canvas itself before a route is chosen, so it shows there even
    // when a worker copy goes on to answer the request.
    if (operation == "select") select(itemID, true);

    if (inspection || operation == "select") {
        auto mounted = m_artboards.find(itemID);
        DesignEditorBridge* bridge =
            mounted == m_artboards.end() ? nullptr : mounted->second->designEditorBridge();
        // One failed condition is enough to send the request to a worker: the outline of a frame
        // that is being played, for instance, is read from a private copy.
        bool live = m_playingItemID != itemID && m_isDocumentPresented &&
                    m_applicationActivity != ApplicationActivity::suspended && bridge &&
                    bridge->hasSnapshot();
        // The live page answers as it is now; nothing there needs guarding.
        if (live) return bridge->agentRequest(request, std::move(done));
    }

    if (!m_frameAgentWorkers) return done(std::unexpected(noWorkers()));
    // The callback is still whole here, since the live route moves it only on the path that
    // returns.
    auto run = std::make_shared<FrameAgentRequestRun>(m_queue, weak_from_this(), m_frameAgentWorkers, itemID,
                                                      request, inspection, std::move(done));
    run->start(*this, *item);
}

} // namespace morvex
