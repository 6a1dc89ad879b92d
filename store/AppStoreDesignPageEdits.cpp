/*
 * Puts new design pages on the canvas, either from a ready request or from a copy of the source
 * behind a story artboard. Both ways end in addDesignPage, which writes the page to disk, adds and
 * selects its node, and then waits for the workspace service to hand back an index with the page
 * registered. exploreAsDesign makes its copy on a detached thread and returns through the store's
 * queue, so the document and the artboard are looked up again before anything is added. Callbacks
 * hold the store weakly and stop when it is gone.
 */
#include "document/CanvasNodeAccessors.h"
#include "document/DesignPageSupport.h"
#include "store/AppStore.h"
#include "storybook/DesignPageOverlayAdvice.h"
#include "storybook/StorySourceFork.h"
#include "storybook/WorkspaceService.h"

#include <set>
#include <thread>

namespace morvex {

namespace {

// A request titled Card becomes the story title "Design pages/Card", while the canvas node keeps
// the plain title.
constexpr std::string_view kDesignPageTitlePrefix = "Design pages/";
constexpr double kRegistrationWaitSeconds = 8;

// A page's folder is named by its slug alone, so the slugs of every canvas
// page of the document count.
std::string uniqueDocumentSlug(const CanvasModel& model, const std::string& base) {
    std::set<std::string> used;
    for (const auto& item : model.allItems())
        if (const auto* page = designPageContent(item)) used.insert(page->slug);
    if (!used.contains(base)) return base;
    // Counting starts at 2 and takes the first free number: with card and card-2 in use, card
    // gives card-3. The loop ends because the set of used slugs is finite.
    for (int suffix = 2;; ++suffix) {
        auto candidate = base + "-" + std::to_string(suffix);
        if (!used.contains(candidate)) return candidate;
    }
}

// Looks only through the model's selectedItems() and returns a copy, which stays usable after the
// canvas changes. An id that is absent and an item that holds no story both give an empty result.
std::optional<CanvasNode> storyArtboardShown(const CanvasModel& model, const Uuid& id) {
    for (const auto& item : model.selectedItems())
        if (item.id == id) return storyContent(item) ? std::optional(item) : std::nullopt;
    return std::nullopt;
}

} // namespace

void AppStore::setDesignPageStatus(std::string message) {
    setCatalogMessage(std::move(message));
}

void AppStore::addDesignPage(NewDesignPage request) {
    std::optional<std::string> baseURL;
    // The workspace's own address wins. One that is empty counts as missing and falls back to the
    // inferred address.
    if (m_model.workspace() && !m_model.workspace()->storybookURL.empty())
        baseURL = m_model.workspace()->storybookURL;
    else
        baseURL = inferredStorybookURL();
    if (!baseURL || !designSystemRoot())
        return setCatalogMessage(std::string(kDesignPageNeedsStorybookMessage));

    LiveDesignPageContent page;
    page.kind = request.kind;
    page.slug = uniqueDocumentSlug(m_model, designPageSlug(request.title));
    page.storyTitle = std::string(kDesignPageTitlePrefix) + request.title;
    page.storyID = designPagesHarnessStoryID();
    page.baseURL = *baseURL;
    page.source = std::move(request.source);
    page.files = std::move(request.files);
    page.args = std::move(request.args);
    page.viewport = std::move(request.viewport);
    page.originStoryID = std::move(request.originStoryID);
    page.globals = std::move(request.globals);
    // Written before the node exists, so a failed write leaves the canvas as it was and only its
    // message is shown.
    if (auto written = m_model.materializeDesignPage(page); !written)
        return setCatalogMessage(written.error().message);
    setCatalogMessage(std::string(kCreatingDesignPageMessage));

    CanvasPoint at = m_model.nextPlacement(kPlacementGap);
    auto node = CanvasNode::make(request.title, at.x, at.y, request.size.width, request.size.height, page);
    auto id = node.id;
    // Marked before the node is added, so the canvas already knows the page is pending when the
    // node arrives.
    m_canvasView.setDesignPagePending(true, id);
    if (!m_model.add(std::move(node), false)) return;
    setSelectedItemID(id);
    m_canvasView.select(id, true);

    if (!m_model.workspace()) return;
    // A copy, because the callback compares it with the workspace of that later moment to notice a
    // changed connection.
    auto connection = *m_model.workspace();
    std::weak_ptr<AppStore> weak = weak_from_this();
    m_workspaceService->registeredDesignPageIndex(
        connection, m_model.designPageRoot(), kRegistrationWaitSeconds,
        [weak, id, connection, documentID = m_model.documentID()](Result<std::string> index) {
            auto self = weak.lock();
            if (!self) return;
            bool unchanged =
                self->m_model.documentID() == documentID && self->m_model.workspace() == connection;
            // An index that arrives for the same document and workspace is applied and ends the
            // pending state. If the document was switched, the answer is dropped without a word. A
            // failure, or another workspace under the same document, shows the advice with a retry
            // and leaves the page pending.
            if (index && unchanged) {
                self->applyCatalog(*index);
                self->m_canvasView.setDesignPagePending(false, id);
                return;
            }
            if (self->m_model.documentID() != documentID) return;
            self->setCatalogMessage(std::string(kDesignPageOverlayAdvice));
            self->setCatalogRecoveryAction(CatalogRecoveryAction::retry);
        });
}

void AppStore::exploreAsDesign(const Uuid& id) {
    auto item = storyArtboardShown(m_model, id);
    if (!item) return;
    // The content can be dereferenced because storyArtboardShown returns only items that hold a
    // story. The reference points into item, which therefore has to outlive it.
    const auto& content = *storyContent(*item);
    auto story = m_catalog->storiesByID.find(content.storyID);
    auto root = designSystemRoot();
    if (story == m_catalog->storiesByID.end() || !root)
        return setCatalogMessage(std::string(kExploreNeedsWorkspaceMessage));
    // Merged here on the main loop, so the copy gets the globals in force when it was asked for,
    // not those set while files are read.
    auto globals = mergedGlobals(content, m_model.globals());
    // The story's imports may reach thousands of files: they are read away
    // from the main loop and the copy comes back to it.
    std::thread([weak = weak_from_this(), &queue = m_queue, story = story->second, content, root = *root, id,
                 documentID = m_model.documentID(), source = *item, globals = std::move(globals)]() mutable {
        // Runs on the detached thread with captured copies of the story, its content and the root.
        // Store members are used only in the task posted below.
        auto fork = StorySourceFork::create(story, content, root);
        queue.post([weak, fork = std::move(fork), id, documentID, source = std::move(source),
                    content = std::move(content), globals = std::move(globals)]() mutable {
            auto self = weak.lock();
            if (!self) return;
            if (!fork) {
                if (self->m_presentError) self->m_presentError(fork.error());
                return;
            }
            // The copying may outlast the document or the artboard it began from, and the result
            // is then dropped without a message.
            if (self->m_model.documentID() != documentID || !storyArtboardShown(self->m_model, id)) return;
            self->addDesignPage({.title = source.title + std::string(kLocalComponentTitleSuffix),
                                 .source = std::move(fork->source),
                                 .size = {source.width, source.height},
                                 .files = std::move(fork->files),
                                 .globals = std::move(globals),
                                 .kind = LiveDesignPageContent::Kind::localComponent,
                                 .args = std::nullopt,
                                 .viewport = content.viewport,
                                 .originStoryID = content.storyID});
            self->showInspector(true);
            // addDesignPage returns nothing, so the selection tells whether a page was added: only
            // one that differs from the source artboard is revealed.
            if (self->m_selectedItemID && *self->m_selectedItemID != id)
                self->revealInstances({*self->m_selectedItemID});
        });
    }).detach();
}

} // namespace morvex
