/*
 * Carries one add or update of a live design page through a chain of callbacks: check the source,
 * write the files, change the document, wait for the story index, render, answer with a receipt.
 * Adding and updating take separate routes up to the document change and meet again in the
 * verification. The document may change while a step is away, so each step that resumes compares
 * it with what the run captured earlier before going on. A set shared by the runs reserves a
 * page's folder while it is being written.
 */
#include "mcp/tools/DesignPageTools.h"

#include "designpages/DesignPageMaterializer.h"
#include "designpages/DesignPagePreviewURL.h"
#include "designpages/DesignPageSourceValidator.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "document/DesignPageSupport.h"
#include "document/DocumentPortability.h"
#include "mcp/McpArguments.h"
#include "mcp/tools/CanvasToolSupport.h"
#include "mcp/tools/DesignPageChecks.h"
#include "store/AppStore.h"
#include "store/CanvasViewClient.h"

#include <algorithm>
#include <set>

namespace morvex {

namespace {

constexpr std::string_view kAddDesignPageTool = "canvas_add_design_page";
constexpr std::string_view kDefaultPageTitle = "Design page";
constexpr std::string_view kPageTitlePrefix = "Design pages/";
constexpr double kDefaultPosition = 80;
constexpr double kDefaultWidth = 1280;
constexpr double kDefaultHeight = 900;
// Stored over the item's visual edits when a call asks for a reset: a record with both lists
// empty, not an empty text.
constexpr std::string_view kVisualEditsReset = R"({"version":1,"nodes":[],"removed":[]})";
constexpr std::string_view kNoConnection =
    "Connect a workspace first so live design pages can import real components.";
constexpr std::string_view kNoSuchPage = "No live design page with that itemId";
// Sent with each receipt so that the caller doesn't take a mounted page for proof that it looks as
// intended.
constexpr std::string_view kVerificationScope =
    "mounted; use canvas_get_screenshot with waitForSelector to verify intended state";

// An object whose members are all texts; anything else counts as absent.
std::optional<std::map<std::string, std::string>> textObjectArgument(const nlohmann::json& arguments,
                                                                     std::string_view key) {
    auto value = arguments.find(key);
    if (value == arguments.end() || !value->is_object()) return std::nullopt;
    std::map<std::string, std::string> texts;
    for (const auto& [name, member] : value->items()) {
        // One member that is not a text rejects the whole object: {"theme":"dark","size":2} counts
        // as absent, not as theme alone. An empty object is accepted and gives an empty map, which
        // callers can tell from absent.
        if (!member.is_string()) return std::nullopt;
        texts[name] = member.get<std::string>();
    }
    return texts;
}

// The slugs every design page of the document uses. All canvas pages count:
// a page's folder is named by its slug alone, so two pages of one document
// sharing a slug would write over each other's files.
std::set<std::string> usedSlugs(const CanvasModel& model) {
    std::set<std::string> slugs;
    for (const auto& item : model.allItems())
        if (const auto* page = designPageContent(item)) slugs.insert(page->slug);
    return slugs;
}

// Numbering starts at 2 and takes the first gap: with "card" and "card-2" used, "card" becomes
// "card-3". The loop ends because the used set is finite.
std::string uniqueSlug(const std::string& base, const std::set<std::string>& used) {
    if (!used.contains(base)) return base;
    for (int suffix = 2;; ++suffix) {
        auto candidate = base + "-" + std::to_string(suffix);
        if (!used.contains(candidate)) return candidate;
    }
}

// The pages whose files are being written right now, by document and slug.
// Writes run off the main loop, and a second call must not write the same
// folder before the first has put its page in the document. Main thread only.
std::set<std::pair<Uuid, std::string>>& pagesBeingWritten() {
    // One set serves the runs of all documents, so the document's id is part of the key; equal
    // slugs in two documents do not block each other.
    static std::set<std::pair<Uuid, std::string>> pages;
    return pages;
}

// One call of the design-page editor, from the source check to the receipt.
class DesignPageEditRun : public std::enable_shared_from_this<DesignPageEditRun> {
  public:
    DesignPageEditRun(const DesignPageToolServices& services, McpToolCall call, McpToolCompletion done)
        : m_services(services), m_call(std::move(call)), m_done(std::move(done)) {}

    // Captures the connection and the document's id as the baseline for the later steps'
    // comparisons. Without a workspace connection the call ends here, before anything is checked
    // or written.
    void start() {
        CanvasModel& model = m_call.document->model();
        if (!model.workspace()) return m_done(mcpFail(std::string(kNoConnection)));
        m_connection = *model.workspace();
        m_documentID = model.documentID();
        m_storybookRoot = storybookRootURL(m_connection);
        // Only the add tool is told apart by name; a call under another name is handled as an
        // update of an existing page.
        if (m_call.name == kAddDesignPageTool) return startAdd(model);
        startUpdate(model);
    }

  private:
    // Asked of the document anew in each step, so that no reference to the model is carried across
    // a callback.
    CanvasModel& model() { return m_call.document->model(); }
    const nlohmann::json& arguments() const { return m_call.arguments; }

    // ---- Adding a page

    void startAdd(CanvasModel& model) {
        m_title = stringArgument(arguments(), "title").value_or(std::string(kDefaultPageTitle));
        // The slug comes from the slug argument, else from the title, which itself falls back to
        // the default title.
        auto base = designPageSlug(stringArgument(arguments(), "slug").value_or(m_title));
        auto used = usedSlugs(model);
        // Pages still being written are not in the model yet, so their slugs are added by hand. If
        // the model holds "card" and another run is writing "card-2", this page gets "card-3".
        for (const auto& [document, slug] : pagesBeingWritten())
            if (document == m_documentID) used.insert(slug);
        m_page.slug = uniqueSlug(base, used);
        m_page.storyTitle = std::string(kPageTitlePrefix) + m_title;
        m_page.storyID = designPagesHarnessStoryID();
        m_page.baseURL = m_connection.storybookURL;
        m_page.source =
            stringArgument(arguments(), "source").value_or(std::string(kPlaceholderDesignPageSource));
        m_page.globals = textObjectArgument(arguments(), "globals");
        // A new page has no private files, hence the empty map. The callback's shared pointer
        // keeps this run alive until the check answers.
        m_services.checkSource(m_page.source, {}, m_storybookRoot,
                               [self = shared_from_this()](Result<std::string> checked) {
                                   self->addChecked(std::move(checked));
                               });
    }

    void addChecked(Result<std::string> checked) {
        if (!checked) return m_done(std::unexpected(McpError(checked.error())));
        m_syntaxValidation = std::move(*checked);
        CanvasModel& model = this->model();
        // The slug was picked before the check but not reserved. Two adds can both pick "card"
        // while their sources are checked; once the first has started writing or has placed its
        // page, the second is refused here instead of overwriting that folder.
        if (!sameDocumentAndConnection(model, m_documentID, m_connection) ||
            usedSlugs(model).contains(m_page.slug) ||
            pagesBeingWritten().contains({m_documentID, m_page.slug}))
            return m_done(mcpFail("The canvas changed during syntax validation; retry the request."));
        writePage(
            [self = shared_from_this()](Result<void> written) { self->addWritten(std::move(written)); });
    }

    void addWritten(Result<void> written) {
        if (!written) return m_done(std::unexpected(McpError(written.error())));
        CanvasModel& model = this->model();
        // The document may have been replaced while the files were written; the page must not land
        // in the one that took its place.
        if (!sameDocumentAndConnection(model, m_documentID, m_connection))
            return m_done(mcpFail("The canvas changed during syntax validation; retry the request."));
        auto node = CanvasNode::make(m_title, numberArgument(arguments(), "x").value_or(kDefaultPosition),
                                     numberArgument(arguments(), "y").value_or(kDefaultPosition),
                                     numberArgument(arguments(), "width").value_or(kDefaultWidth),
                                     numberArgument(arguments(), "height").value_or(kDefaultHeight), m_page);
        // Read before the node is moved into the model; the later steps find the item again by
        // this id.
        m_itemID = node.id;
        m_call.document->canvasView().setDesignPagePending(true, m_itemID);
        // The model can refuse the frame. The files are already on disk by then, so the answer
        // names where they are.
        if (!model.add(std::move(node), false))
            return m_done(
                mcpFail("The design page's files were written as " + modulePath() +
                        ", but its frame could not be placed; give a finite x, y, width and height."));
        verify();
    }

    // ---- Replacing a page's source

    void startUpdate(CanvasModel& model) {
        auto text = requiredString(arguments(), "itemId");
        if (!text) return m_done(std::unexpected(std::move(text).error()));
        auto id = Uuid::parse(*text);
        // An id that does not parse and one that finds no design page end in the same answer.
        auto current = id ? designPageOnCurrentPage(model, *id) : std::nullopt;
        if (!current) return m_done(mcpFail(std::string(kNoSuchPage)));
        m_itemID = *id;
        // Two copies are kept: this one stays as it was read, to notice edits made by others
        // meanwhile, while m_page takes this call's changes.
        m_readPage = *current;
        m_page = *current;
        // "source" wins when both arguments are given; with neither, the page keeps its source and
        // only the other arguments take effect.
        if (auto source = stringArgument(arguments(), "source"))
            m_page.source = std::move(*source);
        else if (auto html = stringArgument(arguments(), "html"))
            m_page.source = std::move(*html);
        auto files = textObjectArgument(arguments(), "files");
        if (files) {
            // Given files are laid over the stored ones. With a.ts and b.ts stored, a call giving
            // b.ts and c.ts leaves a.ts as it was, replaces b.ts and adds c.ts; a path cannot be
            // removed this way.
            auto merged = m_page.files.value_or(BytesMap{});
            for (const auto& [path, text] : *files)
                merged[path] = text;
            m_page.files = std::move(merged);
        }
        // Globals are replaced as a whole, unlike files: giving only "theme" drops a stored
        // "locale", and an empty object clears them.
        if (auto globals = textObjectArgument(arguments(), "globals")) m_page.globals = std::move(*globals);
        // The check receives the files given in this call, not the merged set.
        m_services.checkSource(m_page.source, files.value_or(std::map<std::string, std::string>{}),
                               m_storybookRoot, [self = shared_from_this()](Result<std::string> checked) {
                                   self->updateChecked(std::move(checked));
                               });
    }

    void updateChecked(Result<std::string> checked) {
        if (!checked) return m_done(std::unexpected(McpError(checked.error())));
        m_syntaxValidation = std::move(*checked);
        CanvasModel& model = this->model();
        auto current = designPageOnCurrentPage(model, m_itemID);
        // A page that differs from the copy read at the start was edited meanwhile, and writing
        // m_page would undo that edit.
        if (!sameDocumentAndConnection(model, m_documentID, m_connection) || !current ||
            !sameDesignPage(*current, m_readPage))
            return m_done(mcpFail("The page changed during syntax validation; retry the request."));
        // Another run writing this folder has not changed the model yet, so the comparison above
        // cannot notice it; the reservation does.
        if (pagesBeingWritten().contains({m_documentID, m_page.slug}))
            return m_done(mcpFail("The page changed during syntax validation; retry the request."));
        writePage(
            [self = shared_from_this()](Result<void> written) { self->updateWritten(std::move(written)); });
    }

    void updateWritten(Result<void> written) {
        if (!written) return m_done(std::unexpected(McpError(written.error())));
        CanvasModel& model = this->model();
        auto current = designPageOnCurrentPage(model, m_itemID);
        // Compared a second time because the write also ran off the main loop, leaving room for an
        // edit after the first comparison.
        if (!sameDocumentAndConnection(model, m_documentID, m_connection) || !current ||
            !sameDesignPage(*current, m_readPage)) {
            // The files on disk follow the document, not this refused call.
            if (current && sameDocumentAndConnection(model, m_documentID, m_connection))
                model.materializeDesignPage(*current, [](Result<void>) {});
            return m_done(mcpFail("The page changed during syntax validation; retry the request."));
        }
        m_call.document->canvasView().setDesignPagePending(true, m_itemID);
        // A new title renames only the item; the slug, and with it the page's folder, stays the
        // same.
        auto title = stringArgument(arguments(), "title");
        // The order matters: the key must exist before the constant object is indexed, and
        // get<bool> throws on another type. A text "true" or a number 1 therefore counts as no
        // reset.
        bool resetVisualEdits = arguments().contains("resetVisualEdits") &&
                                arguments()["resetVisualEdits"].is_boolean() &&
                                arguments()["resetVisualEdits"].get<bool>();
        // Content, visual edits and title change inside one named edit, so they are undone
        // together.
        m_call.document->store().editCanvas(AppStore::kUpdateDesignPageUndoName, [&] {
            // Only the stored copy is made portable. m_page keeps its own spelling, which is why
            // the comparison after rendering accepts both.
            auto portable = DocumentPortability::portablePage(m_page, model.workspace());
            model.updateDesignPageContent(
                m_itemID, [&](LiveDesignPageContent& stored) { stored = std::move(portable); });
            if (resetVisualEdits) model.updateDesignEdits(m_itemID, std::string(kVisualEditsReset));
            if (title) model.updateTitle(m_itemID, *title);
        });
        verify();
    }

    // Writes the page's files off the main loop; the folder counts as taken until they are written.
    void writePage(std::function<void(Result<void>)> then) {
        std::pair<Uuid, std::string> key{m_documentID, m_page.slug};
        // Reserved before the write starts, so a call arriving while it runs finds the folder
        // taken.
        pagesBeingWritten().insert(key);
        model().materializeDesignPage(m_page, [key, then = std::move(then)](Result<void> written) {
            // Released on failure as well as success; the set lives as long as the process, and a
            // key left behind would have later updates of that page refused. The key is a copy, so
            // releasing it does not depend on the run's fields.
            pagesBeingWritten().erase(key);
            then(std::move(written));
        });
    }

    // ---- Proving the page renders

    std::string modulePath() const {
        // Gives an empty text when no folder can be named for the slug, so messages and the
        // receipt then carry an empty path.
        auto folder =
            DesignPageMaterializer().directory(m_call.document->model().designPageRoot(), m_page.slug);
        return folder ? (*folder / kDesignPageModuleName).string() : std::string();
    }

    // Both routes arrive here with the files written and the document changed, so a failure from
    // here on does not take the edit back.
    void verify() {
        auto url = designPagePreviewURL(m_page, model().globals());
        if (!url) return m_done(mcpFail("Invalid preview URL"));
        // Kept in the run because both the receipt and the failure message quote it.
        m_previewURL = std::move(*url);
        awaitDesignPageIndex(
            m_services, *m_call.document, m_connection,
            [self = shared_from_this()](Result<std::string> index) { self->indexed(std::move(index)); });
    }

    void indexed(Result<std::string> index) {
        if (!index) return failVerification(index.error().message, index.error().code);
        CanvasModel& model = this->model();
        // The item is fetched again since the render uses its current size, which may have changed
        // during the wait. Here it only has to exist; its content is compared after the render.
        auto item = itemOnCurrentPage(model, m_itemID);
        if (!sameDocumentAndConnection(model, m_documentID, m_connection) || !item)
            return failVerification("The canvas or workspace changed during preview verification; inspect "
                                    "canvas_get_state before retrying.");
        // Held back until the page has rendered, when it is applied to the store.
        m_index = std::move(*index);
        m_services.checkRender(
            *m_call.document, *item, m_previewURL, kDesignPageRenderWaitSeconds,
            [self = shared_from_this()](Result<void> rendered) { self->rendered(std::move(rendered)); });
    }

    void rendered(Result<void> outcome) {
        if (!outcome) return failVerification(outcome.error().message, outcome.error().code);
        CanvasModel& model = this->model();
        auto current = designPageOnCurrentPage(model, m_itemID);
        // The model keeps a page in its portable form, so either spelling is this call's page.
        bool unchanged =
            current &&
            (sameDesignPage(*current, m_page) ||
             sameDesignPage(*current, DocumentPortability::portablePage(m_page, model.workspace())));
        // The render proves only the content it loaded. If the page was edited meanwhile, a
        // receipt would vouch for a source that was not tried.
        if (!sameDocumentAndConnection(model, m_documentID, m_connection) || !unchanged)
            return failVerification("The page changed during render verification; retry the saved itemId.");
        AppStore& store = m_call.document->store();
        store.applyCatalog(m_index);
        CanvasViewClient& view = m_call.document->canvasView();
        // The pending mark set before the document change comes off only now, ahead of the reload,
        // which names just this item.
        view.setDesignPagePending(false, m_itemID);
        view.reloadLiveStoryPreviews(std::nullopt, std::set<Uuid>{m_itemID});
        auto item = itemOnCurrentPage(model, m_itemID);
        // Built from the run's own fields where possible. The item is looked up once more for its
        // overrides, and a missing item simply reports none.
        nlohmann::json receipt = {
            {"itemId", m_itemID.toString()},
            {"documentId", m_documentID.toString()},
            {"slug", m_page.slug},
            {"modulePath", modulePath()},
            {"storybookRoot", m_storybookRoot.string()},
            {"storyId", m_page.storyID},
            {"syntaxValidation", m_syntaxValidation},
            {"hasVisualOverrides", item && hasVisualOverrides(*item)},
            {"previewIndexed", true},
            {"previewRendered", true},
            {"verificationScope", kVerificationScope},
            {"previewUrl", m_previewURL},
        };
        m_done(jsonAnswer(receipt));
    }

    // The files and the frame stay: the agent repairs the page by its id,
    // told how by the code of what failed.
    void failVerification(const std::string& cause, const std::string& causeCode = {}) {
        auto message = "Design-page source saved with itemId " + m_itemID.toString() + ", documentId " +
                       m_documentID.toString() + ", modulePath " + modulePath() +
                       ", but preview verification failed. Preview URL: " + m_previewURL + ". " + cause;
        // The status takes the same text the caller gets, and must be set before the message is
        // moved into the error.
        m_call.document->store().setDesignPageStatus(message);
        McpError failure(std::move(message));
        // Failures of the index wait and the render pass their code on; the run's own refusals
        // pass none and leave the error's code untouched.
        if (!causeCode.empty()) failure.causeCode = causeCode;
        m_done(std::unexpected(std::move(failure)));
    }

    DesignPageToolServices m_services;
    // Kept whole because late steps still read it: the title, position and size arguments are used
    // only after the files are written.
    McpToolCall m_call;
    McpToolCompletion m_done;
    WorkspaceConnection m_connection;
    Uuid m_documentID;
    std::filesystem::path m_storybookRoot;
    std::string m_title;
    // Filled by updates only; an add has no earlier page to compare with.
    LiveDesignPageContent m_readPage;
    LiveDesignPageContent m_page;
    Uuid m_itemID;
    std::string m_syntaxValidation;
    std::string m_previewURL;
    std::string m_index;
};

} // namespace

void registerDesignPageTools(McpToolRegistry& tools, DesignPageToolServices services) {
    // An empty function tests as false. A missing awaitIndex does not stop the registration, since
    // that service is optional.
    if (!services.checkSource || !services.checkRender) return;
    tools.setDesignPageEditor([services](McpToolCall call, McpToolCompletion done) {
        // Nothing here keeps the run; it lives through the shared pointers its pending callbacks
        // hold, and goes once the last of them is released.
        std::make_shared<DesignPageEditRun>(services, std::move(call), std::move(done))->start();
    });
    // The editor's lambda has captured its own copy, so the services can be moved away here.
    registerDesignPagePreparationTool(tools, std::move(services));
}

DesignPageToolServices::SourceCheck designPageSourceCheck(MainQueue& queue) {
    // The arguments arrive by value and are moved into the request, so the check does not depend
    // on the run's strings while it works.
    return [&queue](std::string source, std::map<std::string, std::string> files, std::filesystem::path root,
                    DesignPageToolServices::SourceCheckDone done) {
        DesignPageSourceValidator::Request request;
        request.source = std::move(source);
        request.files = std::move(files);
        request.root = std::move(root);
        DesignPageSourceValidator::check(std::move(request), queue, std::move(done));
    };
}

} // namespace morvex
