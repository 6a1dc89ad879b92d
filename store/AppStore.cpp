/*
 * Sets up a tab's store and holds its basic state: selection, filters, side panels and preview
 * health. create builds the object and install then ties it to the model, the canvas view and
 * application activation through weak references. Each setter here stores its value before
 * publishing, so an observer that reads back sees the new state. The selected item, its story and
 * the filtered sections are worked out on reading, from the model's current page and the catalog.
 * Panel changes also pass through updateCanvasViewportInsets, which keeps the canvas view in step
 * with the collapsed flags.
 */
#include "store/AppStore.h"

#include "document/CanvasNodeAccessors.h"
#include "platform/ApplicationActivation.h"
#include "store/CatalogSource.h"
#include "storybook/StoryIndexParser.h"

#include <algorithm>
#include <utility>

namespace morvex {

std::shared_ptr<AppStore> AppStore::create(AppStoreServices services) {
    auto store = std::make_shared<AppStore>(Passkey{}, std::move(services));
    // Has to follow make_shared: inside the constructor weak_from_this() would still be empty, and
    // the callbacks installed here would never reach the store.
    store->install();
    return store;
}

AppStore::AppStore(Passkey, AppStoreServices services)
    : m_model(services.model), m_canvasView(services.canvasView), m_queue(services.queue),
      m_workspaceService(std::move(services.workspaceService)),
      m_makeWorkspaceDocuments(std::move(services.makeWorkspaceDocuments)),
      m_agentConversation(std::move(services.agentConversation)),
      m_presentPreviewHelp(std::move(services.presentPreviewHelp)), m_copyText(std::move(services.copyText)),
      m_chooseProjectFolder(std::move(services.chooseProjectFolder)),
      m_askForStorybookAddress(std::move(services.askForStorybookAddress)),
      m_presentConnectionDetails(std::move(services.presentConnectionDetails)),
      m_presentError(std::move(services.presentError)),
      m_copyCanvasNodes(std::move(services.copyCanvasNodes)),
      m_readCanvasNodes(std::move(services.readCanvasNodes)), m_openURI(std::move(services.openURI)),
      m_confirmStartCommand(std::move(services.confirmStartCommand)),
      m_presentDesignPreviewSetup(std::move(services.presentDesignPreviewSetup)),
      m_chooseReplacementStory(std::move(services.chooseReplacementStory)),
      m_chooseHTMLExportLocation(std::move(services.chooseHTMLExportLocation)), m_history(kUndoLevels),
      m_historyDocumentID(services.model.documentID()) {}

void AppStore::install() {
    m_canvasView.hooks.onDraftCommentResolution = [weak = weak_from_this()] {
        // Where no agent panel takes the prompt, it is copied for another agent.
        auto self = weak.lock();
        // Drafted and copied both count as success; false means nothing was handed over or the
        // store is gone.
        return self && self->handCommentsToAgent(std::nullopt) != CommentHandOff::none;
    };
    updateCanvasViewportInsets();
    installModelCallbacks();
    installCanvasViewHooks();
    m_lastCatalogSourceKey = catalogSourceKey(m_model);
    takeCachedStoryIndex();
    std::weak_ptr<AppStore> weak = weak_from_this();
    m_becomeActiveObserver = ApplicationActivation::shared().observeBecomeActive([weak] {
        if (auto self = weak.lock()) self->applicationDidBecomeActive();
    });
    loadFreshnessBaselinesIfNeeded();
    restartFileWatcher();
    scheduleWorkspaceRecovery();
    recomputeFreshness();
    scheduleConnectionHealthCheck();
}

// Without a cache file, or with one that yields no index, the catalog stays as it was.
void AppStore::takeCachedStoryIndex() {
    auto file = catalogCacheURL(m_model.workspace());
    if (!file) return;
    auto cached = readCachedStoryIndex(*file);
    if (!cached) return;
    // Set before the catalog, so whatever runs during setCatalog already finds the fingerprint
    // that belongs to it.
    m_lastCatalogIndexFingerprint = std::move(cached->fingerprint);
    setCatalog(std::move(cached->catalog));
}

// The health loop and the workspace recovery end with their timers.
AppStore::~AppStore() = default;

AppStore::Subscription AppStore::observe(std::function<void(Published)> observer) {
    return m_observers.add(std::move(observer));
}

void AppStore::publish(Published property) {
    m_observers.notify(property);
}

void AppStore::setPreviewHealth(PreviewHealth health) {
    // The canvas shows the connection on its previews; the same state again
    // would redraw it for nothing, as every opening of a document did. The
    // connection changes only their notices, not the page: a whole reload
    // would pass over every item of a large canvas for the few that show one.
    if (health == m_previewHealth) return;
    m_previewHealth = health;
    // Checking and starting are states in between and keep the last verdict: after a failure the
    // flag stays true through checking, and turns false once connected or disconnected is
    // reported.
    if (health != PreviewHealth::checking && health != PreviewHealth::starting)
        m_previewHealthLastFailed =
            health != PreviewHealth::connected && health != PreviewHealth::disconnected;
    m_canvasView.refreshPreviewNotices();
    publish(Published::previewHealth);
}

void AppStore::setWorkspaceUpdating(bool updating) {
    m_workspaceUpdating = updating;
    publish(Published::workspaceUpdating);
}

void AppStore::setLibrarySidebarTab(LibrarySidebarTab tab) {
    m_librarySidebarTab = tab;
    publish(Published::librarySidebarTab);
}

void AppStore::setSidebarCollapsed(bool collapsed) {
    m_sidebarCollapsed = collapsed;
    // The insets change before the publish, so observers of the flag find the canvas view already
    // adjusted.
    updateCanvasViewportInsets();
    publish(Published::sidebarCollapsed);
}

void AppStore::setInspectorCollapsed(bool collapsed) {
    m_inspectorCollapsed = collapsed;
    updateCanvasViewportInsets();
    publish(Published::inspectorCollapsed);
}

void AppStore::setSelectedItemID(std::optional<Uuid> id) {
    // Compared before the move below replaces the old ID. Selecting the same item again keeps its
    // drafts but still publishes; for another item the drafts go before observers are told.
    bool moved = id != m_selectedItemID;
    m_selectedItemID = std::move(id);
    if (moved) m_inspectorDraftSession.reset();
    publish(Published::selectedItemID);
}

void AppStore::setSearchText(std::string text) {
    m_searchText = std::move(text);
    publish(Published::searchText);
}

void AppStore::setCommandBarPresented(bool presented) {
    m_isCommandBarPresented = presented;
    publish(Published::isCommandBarPresented);
}

void AppStore::setActiveTool(CanvasTool tool) {
    m_activeTool = tool;
    publish(Published::activeTool);
}

void AppStore::setIncludedTags(std::set<std::string> tags) {
    m_includedTags = std::move(tags);
    publish(Published::includedTags);
}

void AppStore::setExcludedTags(std::set<std::string> tags) {
    m_excludedTags = std::move(tags);
    publish(Published::excludedTags);
}

void AppStore::setRevision(long long revision) {
    m_revision = revision;
    publish(Published::revision);
}

InspectorScrubSession& AppStore::inspectorScrubSession() {
    // Made on first use, after construction, when weak_from_this() can refer to the store.
    if (!m_inspectorScrubSession)
        m_inspectorScrubSession = std::make_unique<InspectorScrubSession>(weak_from_this());
    return *m_inspectorScrubSession;
}

WorkspaceDocumentsClient* AppStore::workspaceDocuments() {
    if (m_workspaceDocuments || !m_makeWorkspaceDocuments) return m_workspaceDocuments.get();
    m_workspaceDocuments = m_makeWorkspaceDocuments();
    // A builder that returns null is asked again at the next call, since nothing was stored.
    if (!m_workspaceDocuments) return nullptr;
    std::weak_ptr<AppStore> weak = weak_from_this();
    m_workspaceDocuments->onPresenceChange = [weak] {
        if (auto self = weak.lock()) self->m_canvasView.reload();
    };
    m_workspaceDocuments->onRemoteContentChange = [weak] {
        if (auto self = weak.lock()) self->rematerializeDesignPages();
    };
    return m_workspaceDocuments.get();
}

std::optional<CanvasNode> AppStore::selectedItem() const {
    if (!m_selectedItemID) return std::nullopt;
    // A selected ID can name an item that is not on the current page; the answer is then none,
    // although m_selectedItemID stays set.
    return itemOfPageShown(*m_selectedItemID);
}

std::optional<CanvasNode> AppStore::itemOfPageShown(const Uuid& id) const {
    for (const auto& item : m_model.selectedItems())
        if (item.id == id) return item;
    return std::nullopt;
}

std::optional<StoryRef> AppStore::selectedStoryRef() const {
    auto item = selectedItem();
    // The content is read through the local copy, which must stay in scope while story is used.
    const auto* story = item ? storyContent(*item) : nullptr;
    if (!story) return std::nullopt;
    auto found = m_catalog->storiesByID.find(story->storyID);
    if (found == m_catalog->storiesByID.end()) return std::nullopt;
    return found->second;
}

std::vector<StorySection> AppStore::sections() const {
    return storyMatches()->sectionsOf(m_catalog->sections);
}

std::shared_ptr<const StoryMatches> AppStore::storyMatches() const {
    // A filter serves one catalog revision, so a move from revision 4 to 5 replaces it, while new
    // search text or tags reuse it. The null test covers the first call, when both revisions may
    // be 0.
    if (!m_catalogFilter || m_catalogFilterRevision != m_catalogRevision) {
        m_catalogFilter = std::make_unique<StoryCatalogFilter>();
        m_catalogFilterRevision = m_catalogRevision;
    }
    return m_catalogFilter->matches(m_catalog->sections, m_searchText, m_includedTags, m_excludedTags);
}

std::vector<Uuid> AppStore::instanceIDs(const std::set<std::string>& storyIDs) const {
    std::vector<Uuid> ids;
    for (const auto& item : m_model.selectedItems())
        if (const auto* story = storyContent(item); story && storyIDs.contains(story->storyID))
            ids.push_back(item.id);
    return ids;
}

ViewportInsets AppStore::sidePanelInsets() const {
    // With only the inspector collapsed this gives 285 on the left and 0 on the right.
    return ViewportInsets{m_sidebarCollapsed ? 0 : kSidePanelWidth,
                          m_inspectorCollapsed ? 0 : kSidePanelWidth};
}

void AppStore::revealInstances(const std::vector<Uuid>& ids) {
    auto insets = sidePanelInsets();
    m_canvasView.revealItems(ids, insets.left, insets.right);
    // An empty list leaves the selection alone.
    if (!ids.empty()) m_canvasView.select(ids.front(), true);
}

void AppStore::showLibrarySidebar(bool shown) {
    setSidebarCollapsed(!shown);
}

void AppStore::showInspector(bool shown) {
    setInspectorCollapsed(!shown);
}

void AppStore::toggleSidebars() {
    // One open panel is enough to hide both: with the sidebar open and the inspector collapsed,
    // hide is !(false && true), which is true. The next call then opens both.
    bool hide = !(m_sidebarCollapsed && m_inspectorCollapsed);
    setSidebarCollapsed(hide);
    setInspectorCollapsed(hide);
}

void AppStore::updateCanvasViewportInsets() {
    auto insets = sidePanelInsets();
    // Assigning a collapsed flag its present value ends here, sparing the comments panel and
    // thumbnails another pass.
    if (m_canvasView.viewportInsets() == insets) return;
    m_canvasView.setViewportInsets(insets);
    m_canvasView.updateCommentsPanelFrame();
    m_canvasView.scheduleThumbnailReconcile();
}

void AppStore::toggleIncludedTag(const std::string& tag) {
    auto included = m_includedTags;
    // erase returns 0 when the tag was absent, which makes this call an addition. The tag then
    // leaves the excluded set, so toggling never ends with it in both. The work is done on copies
    // because the setters publish the change.
    if (included.erase(tag) == 0) {
        included.insert(tag);
        auto excluded = m_excludedTags;
        excluded.erase(tag);
        setIncludedTags(std::move(included));
        setExcludedTags(std::move(excluded));
        return;
    }
    setIncludedTags(std::move(included));
}

void AppStore::toggleExcludedTag(const std::string& tag) {
    auto excluded = m_excludedTags;
    // Mirrors toggleIncludedTag. An included "beta" moves to the excluded set on the first call; a
    // second call removes it there without including it again.
    if (excluded.erase(tag) == 0) {
        excluded.insert(tag);
        auto included = m_includedTags;
        included.erase(tag);
        setExcludedTags(std::move(excluded));
        setIncludedTags(std::move(included));
        return;
    }
    setExcludedTags(std::move(excluded));
}

void AppStore::clearFilters() {
    // Each setter publishes separately, so observers hear three changes even when the filters were
    // already empty.
    setSearchText("");
    setIncludedTags({});
    setExcludedTags({});
}

void AppStore::stopBackgroundWork() {
    m_backgroundWorkStopped = true;
    m_healthMonitor.cancel();
    m_workspaceRecovery.cancel();
    // Cancelling the timer covers a recovery still waiting. Raising the generation also outdates
    // one that has already begun and compares its own number with this counter.
    ++m_workspaceRecoveryGeneration;
}

} // namespace morvex
