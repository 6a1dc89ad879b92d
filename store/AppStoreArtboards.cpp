#include "document/CanvasNodeAccessors.h"
#include "document/DesignPageSupport.h"
#include "platform/Logger.h"
#include "store/AppStore.h"
#include "storybook/StorybookURLBuilder.h"

#include <algorithm>
#include <charconv>
#include <ranges>
#include <set>

namespace morvex {
namespace {

// A frame that shows a page of its own takes a story as a component of that
// page; a web page is someone else's page and takes nothing.
bool takesInsertedStory(const CanvasNode& item) {
    return isFrame(item) && !std::holds_alternative<WebPageContent>(item.content);
}

// The plus button puts a story into the page the person is designing; a
// selected story artboard is not such a page (its page editor may not even
// be running, and a component layer put into a story's markup breaks what
// the story draws), so the plus button then places an artboard of its own.
bool takesStoryFromPlusButton(const CanvasNode& item) {
    return takesInsertedStory(item) && (htmlContent(item) || designPageContent(item));
}

bool frameContains(const CanvasNode& item, CanvasPoint point) {
    return point.x >= item.x && point.x < item.x + item.width && point.y >= item.y &&
           point.y < item.y + item.height;
}

// The shortest text that reads back as the same number, always with a
// fraction ("800.0", "12.5"): how page editors receive numbers.
std::string editorNumberText(double value) {
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return "0.0";
    std::string text(buffer, end);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

constexpr std::string_view kDuplicateTitleSuffix = " Copy";

} // namespace

std::string AppStore::storyArtboardTitle(const StoryRef& story) {
    std::string_view lastPart;
    for (auto part : std::views::split(std::string_view(story.title), '/'))
        if (!part.empty()) lastPart = std::string_view(part.begin(), part.end());
    return (lastPart.empty() ? story.title : std::string(lastPart)) + " / " + story.name;
}

std::string_view AppStore::deletionUndoName(const CanvasNode& item) {
    return htmlContent(item) || designPageContent(item) ? kDeleteDesignPageUndoName : kRemoveFrameUndoName;
}

void AppStore::addStory(const StoryRef& story, std::optional<CanvasPoint> at) {
    auto address = knownStorybookURL();
    if (!address) return;
    if (auto target = storyInsertionTarget(at); target && insertStory(*target, story, *address, at)) return;
    // A person takes back a story they placed by mistake like any other edit.
    auto before = m_model.snapshot();
    addStoryArtboard(story, *address, at);
    registerAdditionUndo(before, kAddStoryUndoName);
}

std::optional<Uuid> AppStore::addStory(const StoryRef& story, const StoryArtboardPlacement& placement) {
    const auto& frame = placement.frame;
    auto item = CanvasNode::make(placement.title, frame.x, frame.y, frame.width, frame.height,
                                 StoryArtboardContent{placement.baseURL, story.id, placement.args,
                                                      placement.globals, placement.viewport});
    return addArtboard(std::move(item), placement.sizesToStory, kAddStoryUndoName);
}

std::optional<Uuid> AppStore::addArtboard(CanvasNode item, bool sizesToStory, std::string_view undoName) {
    auto before = m_model.snapshot();
    auto id = m_model.add(std::move(item), sizesToStory);
    registerAdditionUndo(before, undoName);
    return id;
}

void AppStore::addAllStories(const ComponentGroup& group) {
    auto before = m_model.snapshot();
    {
        ChangeBatch batch(m_model);
        for (const auto& story : group.stories)
            if (auto address = knownStorybookURL()) addStoryArtboard(story, *address, std::nullopt);
    }
    registerAdditionUndo(before, kAddStoriesUndoName);
    std::set<std::string> storyIDs;
    for (const auto& story : group.stories)
        storyIDs.insert(story.id);
    revealInstances(instanceIDs(storyIDs));
}

void AppStore::registerAdditionUndo(const CanvasEditSnapshot& before, std::string_view name) {
    // The model has committed the addition itself; only the step is left to record.
    if (before == m_model.snapshot()) return;
    registerHistoryUndo(
        name, [before, name = std::string(name)](AppStore& store) { store.restoreCanvas(before, name); });
}

std::optional<CanvasNode> AppStore::storyInsertionTarget(std::optional<CanvasPoint> at) const {
    if (!at) {
        auto selected = selectedItem();
        if (selected && takesStoryFromPlusButton(*selected)) return selected;
        return std::nullopt;
    }
    auto items = m_model.items();
    // The topmost one under the point: later items are drawn in front.
    auto found = std::find_if(items.rbegin(), items.rend(), [&](const CanvasNode& item) {
        return takesInsertedStory(item) && frameContains(item, *at);
    });
    if (found == items.rend()) return std::nullopt;
    return *found;
}

bool AppStore::insertStory(const CanvasNode& target, const StoryRef& story, const std::string& address,
                           std::optional<CanvasPoint> at) {
    auto source = StorybookURLBuilder::iframeURL(address, story.id, {}, m_model.globals());
    if (!source) return false;
    StringMap values{
        {"kind", "component"},
        {"name", storyArtboardTitle(story)},
        {"src", *source},
        {"storyID", story.id},
        {"width", editorNumberText(kNewStorySize.width)},
        {"height", editorNumberText(kNewStorySize.height)},
    };
    if (at) {
        // The page editor measures from the frame's bottom edge upwards.
        values["x"] = editorNumberText(at->x - target.x);
        values["y"] = editorNumberText(target.height - (at->y - target.y));
        values["atRoot"] = "true";
    } else {
        values["x"] = editorNumberText(kInsertedStoryOffset);
        values["y"] = editorNumberText(kInsertedStoryOffset);
        values["atRoot"] = "false";
    }
    m_canvasView.select(target.id, true);
    m_canvasView.sendDesignEditorCommand(target.id, "insert", values);
    showInspector(true);
    return true;
}

std::optional<Uuid> AppStore::addStoryArtboard(const StoryRef& story, const std::string& address,
                                               std::optional<CanvasPoint> at) {
    CanvasPoint origin = at ? *at : m_model.nextPlacement(kPlacementGap);
    auto item =
        CanvasNode::make(storyArtboardTitle(story), origin.x, origin.y, kNewStorySize.width,
                         kNewStorySize.height, StoryArtboardContent{address, story.id, {}, {}, std::nullopt});
    auto id = m_model.add(std::move(item), true);
    if (!id) return std::nullopt;
    m_canvasView.select(*id, true);
    // A drop lands where the person is looking; anything else is brought into view.
    if (!at) revealInstances({*id});
    return id;
}

bool AppStore::canDuplicate(const Uuid& id) const {
    return itemOfPageShown(id).has_value();
}

void AppStore::duplicateArtboard(const Uuid& id) {
    auto source = itemOfPageShown(id);
    if (!source) return;
    if (const auto* page = designPageContent(*source)) {
        std::set<Uuid> before;
        for (const auto& item : m_model.allItems())
            before.insert(item.id);
        // A page nobody designed yet copies as nothing more than a frame.
        if (page->source == kPlaceholderDesignPageSource && !page->files)
            insertHTMLFrameElement(HTMLFrameElement::Kind::frame);
        else
            // A copy is a new page with files of its own, under its own slug.
            addDesignPage({.title = source->title + std::string(kDuplicateTitleSuffix),
                           .source = page->source,
                           .size = {source->width, source->height},
                           .files = page->files,
                           .globals = page->globals,
                           .kind = page->effectiveKind(),
                           .args = page->args,
                           .viewport = page->viewport,
                           .originStoryID = designPageOriginStoryID(*page)});
        showInspector(true);
        std::optional<Uuid> added;
        for (const auto& item : m_model.allItems())
            if (!before.contains(item.id)) added = item.id;
        if (!added || m_selectedItemID != added) return;
        if (source->designEdits) m_model.updateDesignEdits(*added, *source->designEdits);
        revealInstances({*added});
        return;
    }
    auto copy = m_model.duplicateArtboard(id);
    if (!copy) return;
    registerHistoryUndo(kDuplicateUndoName,
                        [copy = *copy](AppStore& store) { store.deleteArtboard(copy, true); });
    showInspector(true);
    revealInstances({*copy});
}

void AppStore::deleteArtboard(const Uuid& id, bool registerUndo) {
    auto snapshot = m_model.removeArtboard(id);
    if (!snapshot) return;
    if (const auto* page = designPageContent(snapshot->item)) {
        // The page's folder goes at once, manifest or not, so the harness
        // stops listing it; undo writes it again with the other pages.
        m_model.removeDesignPageFiles(page->slug, [](Result<void> removed) {
            if (!removed) logDebug("store", "design page files not removed: " + removed.error().message);
        });
        rematerializeDesignPages();
    }
    if (m_selectedItemID == id) setSelectedItemID(std::nullopt);
    if (!registerUndo) return;
    registerHistoryUndo(deletionUndoName(snapshot->item), [snapshot = std::move(*snapshot)](AppStore& store) {
        store.restoreDeletedArtboard(snapshot);
    });
}

void AppStore::restoreDeletedArtboard(const RemovedArtboardSnapshot& snapshot) {
    m_model.restoreArtboard(snapshot);
    if (designPageContent(snapshot.item)) rematerializeDesignPages();
    const Uuid id = snapshot.item.id;
    setSelectedItemID(id);
    m_canvasView.select(id, true);
    registerHistoryUndo(deletionUndoName(snapshot.item),
                        [id](AppStore& store) { store.deleteArtboard(id, true); });
}

} // namespace morvex
