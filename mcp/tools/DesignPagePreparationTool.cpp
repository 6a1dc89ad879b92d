/*
 * Prepares the design pages of a connected workspace as a chain of callbacks: start(), written(),
 * indexed(), then checkNext() and rendered() in turn until finish(). The document can change while
 * a step waits, so the id and connection noted at the start are compared again after the waits,
 * and a mismatch ends the run with a request to retry. The first failure also ends it. Each path
 * out calls `m_done` and starts no further step.
 */
#include "designpages/DesignPagePreviewURL.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "mcp/tools/CanvasToolSupport.h"
#include "mcp/tools/DesignPageChecks.h"
#include "mcp/tools/DesignPageSetup.h"
#include "store/AppStore.h"
#include "store/CanvasViewClient.h"

namespace morvex {

namespace {

// One call of workspace_prepare_design_pages: every page written again, the
// harness story awaited in the index, then each design page of the selected
// canvas page rendered once, one after the other.
class DesignPagePreparationRun : public std::enable_shared_from_this<DesignPagePreparationRun> {
  public:
    DesignPagePreparationRun(const DesignPageToolServices& services, McpToolCall call, McpToolCompletion done)
        : m_services(services), m_call(std::move(call)), m_done(std::move(done)) {}

    // Must be called on an object owned by a shared_ptr, as shared_from_this() throws otherwise.
    // The callbacks hold `self`, which keeps the run alive between steps once the caller's pointer
    // is gone.
    void start() {
        CanvasModel& model = this->model();
        if (!model.workspace()) return m_done(mcpFail("No workspace is connected"));
        m_connection = *model.workspace();
        m_documentID = model.documentID();
        model.rematerializeDesignPages(
            [self = shared_from_this()](Result<void> written) { self->written(std::move(written)); });
    }

  private:
    CanvasModel& model() { return m_call.document->model(); }

    void written(Result<void> outcome) {
        if (!outcome) return m_done(std::unexpected(McpError(outcome.error())));
        // Checked before the index wait starts, so no time is spent waiting on behalf of another
        // document or project.
        if (!sameDocumentAndConnection(model(), m_documentID, m_connection))
            return m_done(
                mcpFail("The canvas changed during index verification; retry on the intended document."));
        awaitDesignPageIndex(
            m_services, *m_call.document, m_connection,
            [self = shared_from_this()](Result<std::string> index) { self->indexed(std::move(index)); });
    }

    void indexed(Result<std::string> index) {
        if (!index) return m_done(std::unexpected(McpError(index.error())));
        CanvasModel& model = this->model();
        if (!sameDocumentAndConnection(model, m_documentID, m_connection))
            return m_done(
                mcpFail("The canvas changed during index verification; retry on the intended document."));
        // Applied only after the check above, so an index fetched for one project does not land in
        // a document that has since changed.
        m_call.document->store().applyCatalog(*index);
        // The pages are copied here, after the catalog is applied. The copies fix which pages are
        // checked and serve as the state that rendered() compares against.
        for (const auto& item : model.selectedItems())
            if (designPageContent(item)) m_pages.push_back(item);
        checkNext();
    }

    void checkNext() {
        // Skips pages without a preview URL and stops at the first that has one. `m_next` moves on
        // before the check begins, so when rendered() calls back in, the loop resumes at the
        // following page. With three pages and no URL for the second, the checks run on the first
        // and third.
        while (m_next < m_pages.size()) {
            const CanvasNode& item = m_pages[m_next++];
            const auto* page = designPageContent(item);
            auto url = page ? designPagePreviewURL(*page, model().globals()) : std::nullopt;
            if (!url) continue;
            m_services.checkRender(*m_call.document, item, *url, kDesignPageRenderWaitSeconds,
                                   [self = shared_from_this(), item](Result<void> rendered) {
                                       self->rendered(item, std::move(rendered));
                                   });
            // Leaves the loop so that one render is under way at a time; rendered() carries on
            // from here.
            return;
        }
        finish();
    }

    void rendered(const CanvasNode& item, Result<void> outcome) {
        // One failed page ends the run, and the pages after it are not checked. Those already
        // verified stay marked as no longer pending.
        if (!outcome)
            return m_done(mcpFail("Preview verification failed for itemId " + item.id.toString() + ": " +
                                  outcome.error().message));
        CanvasModel& model = this->model();
        auto current = designPageOnCurrentPage(model, item.id);
        // `current` is tested before it is dereferenced, as the item may have been deleted or its
        // page left during the render. The copy in `item` is known to be a design page, since
        // indexed() kept no others.
        if (!sameDocumentAndConnection(model, m_documentID, m_connection) || !current ||
            !sameDesignPage(*current, *designPageContent(item)))
            return m_done(
                mcpFail("The canvas changed during preview verification; retry on the intended document."));
        // The pending mark goes only once the page that rendered is known to be the page still in
        // the document.
        m_call.document->canvasView().setDesignPagePending(false, item.id);
        checkNext();
    }

    void finish() {
        m_call.document->canvasView().reloadLiveStoryPreviews(std::nullopt, std::nullopt);
        auto reply = designPageSetupPayload(storybookRootURL(m_connection), model().designPageRoot());
        auto ids = nlohmann::json::array();
        for (const auto& item : m_pages)
            ids.push_back(item.id.toString());
        // Can be a plain true because finish() is reached only after the index wait succeeded.
        reply["indexed"] = true;
        reply["renderedItemIds"] = std::move(ids);
        reply["documentId"] = m_documentID.toString();
        m_done(jsonAnswer(reply));
    }

    DesignPageToolServices m_services;
    McpToolCall m_call;
    McpToolCompletion m_done;
    // The connection and document id as start() found them, the fixed side of the later
    // comparisons.
    WorkspaceConnection m_connection;
    Uuid m_documentID;
    std::vector<CanvasNode> m_pages;
    std::size_t m_next = 0;
};

} // namespace

void registerDesignPagePreparationTool(McpToolRegistry& tools, DesignPageToolServices services) {
    tools.add("workspace_prepare_design_pages", [services](McpToolCall call, McpToolCompletion done) {
        // The run is held by no variable here; its own callbacks keep it until the last one is
        // released.
        std::make_shared<DesignPagePreparationRun>(services, std::move(call), std::move(done))->start();
    });
}

} // namespace morvex
