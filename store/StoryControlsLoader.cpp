/*
 * Loads the controls of the story or design page selected in the inspector and tells its listener
 * when the state changes. follow() and retry() decide whether to start over, load() settles at
 * once from the reader's cache or begins a read, and didRead() stores the answer or schedules
 * another try. The request last acted on is kept, so repeated calls to follow() for the same
 * selection cost nothing.
 */
#include "store/StoryControlsLoader.h"

#include "document/CanvasNodeAccessors.h"
#include "store/AppStore.h"

namespace morvex {

StoryControlsLoader::StoryControlsLoader(AppStore& store, StoryControlsReader& reader,
                                         std::function<void()> changed)
    : m_store(store), m_reader(reader), m_changed(std::move(changed)) {}

void StoryControlsLoader::follow() {
    // Carries the current retry number over; with a fresh 0, the first follow() after a retry()
    // would look like a new request and load again.
    InspectorControlsRequest request{m_store.inspectorControlsLoadID(), m_request.retry};
    if (m_started && request == m_request && !learnedMeanwhile()) return;
    m_started = true;
    m_request = std::move(request);
    load();
}

void StoryControlsLoader::retry() {
    m_started = true;
    m_request = {m_store.inspectorControlsLoadID(), m_request.retry + 1};
    load();
}

namespace {

// An empty message means there is something to show; either args or globals suffice.
std::string_view messageFor(const StoryControlMetadata& controls) {
    return controls.args.empty() && controls.globals.empty() ? StoryControlsLoader::kNoControlsMessage : "";
}

} // namespace

bool StoryControlsLoader::learnedMeanwhile() const {
    // The canvas reads a story's controls itself once its preview renders,
    // which may be after this loader gave up reading them, or while it reads.
    const auto& target = m_request.identity.target;
    if (!target) return false;
    auto cached = m_reader.cachedStoryControls(*target);
    // Once load() has taken the cached controls the message matches them, so this turns false and
    // follow() does not reload endlessly. After a failed load the unavailable message differs,
    // which triggers one more load.
    return cached && (m_loading || m_message != messageFor(*cached));
}

StoryControlMetadata StoryControlsLoader::controlMetadata() const {
    // The cache comes before m_loaded, so controls the canvas has read show up without a load
    // here.
    if (m_request.identity.target)
        if (auto cached = m_reader.cachedStoryControls(*m_request.identity.target)) return *cached;
    return m_loaded;
}

void StoryControlsLoader::load() {
    // A running read and a waiting retry belong to the former request, so both are let go before
    // the new one starts.
    m_read.cancel();
    m_wait = Timer();
    // Remembered so that didRead() can tell whether the selection moved while the read ran.
    m_selectionAtStart = m_store.selectedItemID();
    auto target = m_store.inspectorControlsTarget();
    const std::string* storyID = nullptr;
    if (target) {
        if (const auto* story = storyContent(*target))
            storyID = &story->storyID;
        else if (const auto* page = designPageContent(*target))
            storyID = &page->storyID;
    }
    if (!target || !storyID) {
        m_loaded = StoryControlMetadata::empty();
        m_message.clear();
        return m_changed();
    }
    if (auto cached = m_reader.cachedStoryControls(target->id)) {
        m_loading = false;
        m_message = messageFor(*cached);
        return m_changed();
    }
    m_loading = true;
    m_message.clear();
    m_loaded = StoryControlMetadata::empty();
    m_attempt = 0;
    // Announced before the read starts, so the listener can show the loading state with the former
    // controls gone.
    m_changed();
    readOnce(target->id, *storyID);
}

void StoryControlsLoader::readOnce(const Uuid& targetID, const std::string& storyID) {
    m_read = m_reader.readStoryControls(targetID, storyID,
                                        [this, targetID, storyID](Result<StoryControlMetadata> result) {
                                            didRead(targetID, storyID, std::move(result));
                                        });
}

void StoryControlsLoader::didRead(const Uuid& targetID, const std::string& storyID,
                                  Result<StoryControlMetadata> result) {
    if (result) {
        // A reading for a selection that moved on meanwhile is not this one's.
        if (m_store.selectedItemID() == m_selectionAtStart) {
            m_loaded = std::move(*result);
            m_message = messageFor(m_loaded);
        }
        m_loading = false;
        return m_changed();
    }
    // m_attempt counts the failures before this one. With a limit of 3, failures at 0 and 1
    // schedule another read and the one at 2 gives up.
    if (m_attempt + 1 >= kMaxReads) {
        m_message = kUnavailableMessage;
        m_loading = false;
        return m_changed();
    }
    // The listener is not told of a failure that will be retried, so the loading state stays up
    // through the delay.
    ++m_attempt;
    m_wait =
        m_store.queue().postAfter(kRetryDelay, [this, targetID, storyID] { readOnce(targetID, storyID); });
}

} // namespace morvex
