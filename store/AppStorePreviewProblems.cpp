/*
 * Explains why an item's live preview is not showing and offers ways out: a notice, a retry, a
 * help prompt to copy or present, and a reset of properties under review. Notices are worked out
 * on demand from the workspace state, the preview health and the catalog, with causes shared by
 * all previews ahead of those of one item. Retrying picks its step from the same state. The reset
 * records an undo step that puts the earlier arguments back.
 */
#include "document/CanvasNodeAccessors.h"
#include "document/DocumentPortability.h"
#include "store/AgentPrompts.h"
#include "store/AppStore.h"
#include "store/PreviewHealthNotice.h"

#include <algorithm>

namespace morvex {
namespace {

constexpr std::string_view kResetPropertiesUndoName = "Reset Incompatible Properties";

// The story a live item shows: its own, or the harness story of a design page.
const std::string* shownStoryID(const CanvasNode& item) {
    if (const auto* story = storyContent(item)) return &story->storyID;
    if (const auto* page = designPageContent(item)) return &page->storyID;
    return nullptr;
}

// A design page without arguments reads as an empty map, so the undo steps do not tell absent
// arguments from empty ones.
StringMap currentArgs(const CanvasNode& item) {
    if (const auto* story = storyContent(item)) return story->args;
    if (const auto* page = designPageContent(item)) return page->args.value_or(StringMap{});
    return {};
}

PreviewNotice updatingNotice() {
    return {
        "Updating previews…", "Checkout changed.", "arrow.triangle.2.circlepath", true, std::nullopt, true,
        std::nullopt};
}

PreviewNotice designPreviewSetupNotice() {
    return {"Design preview needs setup",
            "Storybook is connected, but this canvas’s design preview isn’t registered. Use the setup "
            "instructions in the sidebar.",
            "wrench.and.screwdriver",
            false,
            std::nullopt,
            true,
            std::nullopt};
}

PreviewNotice missingStoryNotice(const std::string& storyID) {
    return {"Unavailable on this branch",
            "Reconnects automatically. Replace in inspector.",
            "square.dashed",
            false,
            "Refresh stories",
            true,
            "Missing story: " + storyID};
}

} // namespace

std::optional<PreviewNotice> AppStore::sharedPreviewNotice() const {
    // A running workspace update hides the health notice, whatever the health is at that moment.
    if (m_workspaceUpdating) return updatingNotice();
    auto notice = previewHealthNotice(m_previewHealth);
    // Only a busy notice can be marked as following a failure, which tells a new attempt after a
    // failed one from a first attempt.
    if (notice) notice->followsAFailure = notice->busy && m_previewHealthLastFailed;
    return notice;
}

std::optional<PreviewNotice> AppStore::previewNotice(const CanvasNode& item) const {
    const auto* story = storyContent(item);
    const bool isDesignPage = designPageContent(item) != nullptr;
    if (!story && !isDesignPage) return std::nullopt;
    // Shared causes come first: with the connection down, the checks below would blame this one
    // item for a problem that all previews have.
    if (auto shared = sharedPreviewNotice()) return shared;
    if (isDesignPage) {
        if (!isDesignPreviewRegistered()) return designPreviewSetupNotice();
        return std::nullopt;
    }
    // story cannot be null here: an item that is no design page got past the first test only by
    // having story content.
    if (m_catalog->storiesByID.contains(story->storyID)) return std::nullopt;
    return missingStoryNotice(story->storyID);
}

// Chooses the step by cause. An item without live content is simply reloaded, whatever the
// connection. For a live item a reload cannot help while the connection is down, so recovery runs
// instead.
void AppStore::retryPreview(const Uuid& id) {
    auto item = itemOfPageShown(id);
    if (!item) return;
    const auto* story = storyContent(*item);
    if (!story && !designPageContent(*item)) {
        m_canvasView.retryItemPreview(id);
        return;
    }
    if (m_previewHealth != PreviewHealth::connected) {
        recoverConnection();
        return;
    }
    // A story the catalog does not list yet needs the catalog again, and the
    // bootstrap reloads the previews once it has it.
    if (story && !m_catalog->storiesByID.contains(story->storyID)) {
        ensureStorybookReady();
        return;
    }
    m_canvasView.retryItemPreview(id);
}

// Returns an empty string when the item is not found, which callers take as nothing to show or
// copy. The error text is the stored failure's message if there is one, else the notice's details,
// such as "Missing story: button--primary", else the general "Preview unavailable".
std::string AppStore::previewHelpPrompt(const Uuid& id) const {
    auto item = itemOfPageShown(id);
    if (!item) return {};
    const auto* storyID = shownStoryID(*item);
    const auto* page = designPageContent(*item);
    const auto& workspace = m_model.workspace();
    std::string error = "Preview unavailable";
    if (auto failure = m_previewFailures.find(id); failure != m_previewFailures.end())
        error = failure->second.message;
    else if (auto notice = previewNotice(*item); notice && notice->details)
        error = *notice->details;
    return "Help restore this Morvex artboard using " + std::string(AgentPrompts::mcpEndpoint()) +
           ".\nArtboard: " + item->title + " (" + id.toString() +
           ")\nBranch: " + m_currentBranch.value_or("unknown") +
           "\nProject: " + (workspace ? workspace->repositoryRoot : std::string("unknown")) +
           "\nStory: " + (storyID ? *storyID : std::string("unknown")) +
           "\nSource page: " + (page ? page->slug : std::string("Storybook story")) + "\nError: " + error +
           "\nCheck missing components, imports, dependencies, and saved properties in this checkout. "
           "Preserve "
           "this frame, its comments, geometry, and saved properties. Do not switch branches or replace the "
           "story without asking. Read the endpoint locally for tool instructions.";
}

void AppStore::presentPreviewHelp(const Uuid& id) {
    auto prompt = previewHelpPrompt(id);
    if (prompt.empty() || !m_presentPreviewHelp) return;
    m_presentPreviewHelp(PreviewHelpAlert{std::move(prompt)});
}

std::vector<CanvasNode> AppStore::affectedPreviewItems() const {
    // Until the connection is up the notices already explain every preview.
    if (m_previewHealth != PreviewHealth::connected || m_workspaceUpdating) return {};
    // The orphans' IDs are gathered first so that one pass over the items can test both
    // conditions. An item that is orphaned and has also failed is then listed once, and the order
    // of selectedItems() is kept.
    std::set<Uuid> orphans;
    for (const auto& item : orphanedCanvasItems())
        orphans.insert(item.id);
    std::vector<CanvasNode> affected;
    for (const auto& item : m_model.selectedItems())
        if (m_previewFailures.contains(item.id) || orphans.contains(item.id)) affected.push_back(item);
    return affected;
}

void AppStore::copyAffectedPreviewPrompt() {
    std::string text;
    for (const auto& item : affectedPreviewItems()) {
        if (!text.empty()) text += "\n\n";
        text += previewHelpPrompt(item.id);
    }
    if (m_copyText) m_copyText(text);
}

// Goes to the first item, in the order of selectedItems(), that has names to review, and stops
// there. Without one, selection and inspector stay as they are.
void AppStore::focusPropertyReview() {
    for (const auto& item : m_model.selectedItems()) {
        auto review = m_propertyReview.find(item.id);
        if (review == m_propertyReview.end() || review->second.empty()) continue;
        // Kept apart from the items, which a selection's listeners may change.
        Uuid id = item.id;
        setSelectedItemID(id);
        m_canvasView.select(id, true);
        setInspectorCollapsed(false);
        updateCanvasViewportInsets();
        return;
    }
}

// Removes only the arguments named in the review. With arguments size=xl and label=OK and a review
// naming size, label=OK remains, and undo brings back both.
void AppStore::resetReviewedProperties(const Uuid& id) {
    auto review = m_propertyReview.find(id);
    if (review == m_propertyReview.end()) return;
    auto item = itemOfPageShown(id);
    if (!item) return;
    StringMap before = currentArgs(*item);
    StringMap args = before;
    for (const auto& name : review->second)
        args.erase(name);
    setItemArgs(id, std::move(args));
    registerHistoryUndo(kResetPropertiesUndoName,
                        [id, before, name = std::string(kResetPropertiesUndoName)](AppStore& store) {
                            store.restoreItemArgs(id, before, name);
                        });
    // Undo restores the arguments but not this entry; a new one comes from the view's next report
    // to handlePropertyReview.
    m_propertyReview.erase(id);
    publish(Published::propertyReview);
    // Reloads last, so the preview starts with the reduced arguments.
    m_canvasView.retryItemPreview(id);
}

// Serves as both undo and redo by swapping. It reads the current arguments before overwriting them
// and registers a step back to those. After a reset from A to B, undo writes A and registers B;
// the next step writes B and registers A.
void AppStore::restoreItemArgs(const Uuid& id, const StringMap& args, const std::string& name) {
    auto item = itemOfPageShown(id);
    StringMap current = item ? currentArgs(*item) : StringMap{};
    setItemArgs(id, args);
    registerHistoryUndo(name,
                        [id, current, name](AppStore& store) { store.restoreItemArgs(id, current, name); });
}

void AppStore::setItemArgs(const Uuid& id, StringMap args) {
    auto item = itemOfPageShown(id);
    if (!item) return;
    if (designPageContent(*item)) {
        const auto& workspace = m_model.workspace();
        m_model.updateDesignPageContent(id, [&](LiveDesignPageContent& page) {
            page.args = std::move(args);
            // Runs after the new arguments are in place, so they go through the same conversion as
            // the rest of the page.
            page = DocumentPortability::portablePage(std::move(page), workspace);
        });
    } else if (storyContent(*item)) {
        m_model.updateStoryContent(id, [&](StoryArtboardContent& story) { story.args = std::move(args); });
    }
}

} // namespace morvex
