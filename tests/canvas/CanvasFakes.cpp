/*
 * Implements the recording side of the fakes: calls from the canvas become strings, counters and
 * lists that a test can compare. The surface makes the fake views, keeps the child list in drawing
 * order, and plays the picture stores from in-memory maps. Most answers come back before the call
 * returns, while spill writes and deferred background captures wait for the test to release them.
 */
#include "tests/canvas/CanvasFakes.h"

#include <algorithm>

namespace morvex::test {

int FakeFrameView::alive = 0;

void FakeBridge::setTool(std::string_view name) {
    // Choosing the current tool again records nothing. A new bridge starts on "move", so a first
    // `setTool("move")` leaves `calls` empty.
    if (tool == name) return;
    tool = name;
    calls.push_back("setTool:" + tool);
}

void FakeBridge::setActive(bool active, double zoom) {
    // `std::to_string` prints six decimals, so an active page at zoom 1 is recorded as
    // "setActive:true:1.000000".
    calls.push_back(std::string("setActive:") + (active ? "true" : "false") + ":" + std::to_string(zoom));
}

void FakeBridge::configure(bool enabled, bool composition, const std::optional<std::string>& edits,
                           bool active, double zoom) {
    // Parts that are off are left out, except the leading enabled or disabled. Enabled and active
    // at zoom 1, without composition or edits, gives "configure:enabled:active:1.000000".
    calls.push_back(std::string("configure:") + (enabled ? "enabled" : "disabled") +
                    (composition ? ":composition" : "") + (edits ? ":edits" : "") +
                    (active ? ":active" : "") + ":" + std::to_string(zoom));
}

void FakeBridge::agentRequest(const nlohmann::json& request, std::function<void(Result<std::string>)> done) {
    agentRequests.push_back(request);
    if (!answerAgentRequest) return done(fail("Unknown node operation", std::string(kNodeEditErrorCode)));
    done(answerAgentRequest(request));
}

void FakeBridge::command(std::string_view action, const StringMap& values) {
    std::string call = "command:" + std::string(action);
    for (const auto& [key, value] : values)
        call += " " + key + "=" + value;
    calls.push_back(call);
}

FakeFrameView::FakeFrameView(const FrameViewSetup& made) : CanvasFrameView(made.item.id), setup(made) {
    ++alive;
}

FakeFrameView::~FakeFrameView() {
    --alive;
}

int FakeFrameView::count(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

void FakeFrameView::update(const FrameViewUpdate& update) {
    updates.push_back(update);
    logicalSize = {update.item.width, update.item.height};
    zoomScale = update.scale;
}

std::shared_ptr<PooledWebView> FakeFrameView::releaseWebViewForReuse() {
    // `RecordingSurface::removeSubview` reads this count to tell whether the web view was released
    // before the view left the tree.
    ++releases;
    return webView;
}

void FakeFrameView::setPreviewSuspended(bool on, std::shared_ptr<const StillImage> image) {
    suspended = on;
    suspendedImage = std::move(image);
}

std::vector<CanvasSubview*> RecordingSurface::itemChildren() const {
    std::vector<CanvasSubview*> items;
    for (auto* child : children)
        if (child != &commentsPanel) items.push_back(child);
    return items;
}

std::shared_ptr<CanvasFrameView> RecordingSurface::makeFrameView(const FrameViewSetup& setup) {
    auto view = std::make_shared<FakeFrameView>(setup);
    if (prepare) prepare(*view);
    made.push_back(view);
    return view;
}

bool RecordingSurface::containsSubview(const CanvasSubview& view) const {
    return std::find(children.begin(), children.end(), &view) != children.end();
}

void RecordingSurface::insertSubview(CanvasSubview& view, CanvasSubview& sibling) {
    // Erasing first makes this a move when the view is already a child, so it never appears twice.
    // The sibling is looked up afterwards because erasing shifts positions. An unknown sibling
    // yields `end()`, which puts the view last.
    std::erase(children, &view);
    auto at = std::find(children.begin(), children.end(), &sibling);
    children.insert(at, &view);
}

void RecordingSurface::insertSubviewAbove(CanvasSubview& view, CanvasSubview& below) {
    std::erase(children, &view);
    auto at = std::find(children.begin(), children.end(), &below);
    // `std::next` must not be applied to `end()`, so a missing `below` appends instead.
    children.insert(at == children.end() ? at : std::next(at), &view);
}

void RecordingSurface::removeSubview(CanvasSubview& view) {
    // Stills and overlays fail the cast and are not counted.
    if (auto* frame = dynamic_cast<FakeFrameView*>(&view); frame && frame->releases == 0)
        ++removedBeforeRelease;
    std::erase(children, &view);
}

void RecordingSurface::setNeedsDisplay(const std::optional<CanvasRect>& area) {
    if (area)
        redrawnAreas.push_back(*area);
    else
        ++wholeRedraws;
}

void FakeFrameView::captureBackgroundPreview(std::function<void(std::shared_ptr<const StillImage>)> done) {
    ++backgroundCaptures;
    // There is one waiting slot, so a second deferred capture replaces the first callback.
    if (deferBackgroundCapture)
        pendingBackgroundCapture = std::move(done);
    else
        done(backgroundPreview);
}

void FakeStillView::setImage(std::shared_ptr<const StillImage> shown) {
    image = std::move(shown);
    const auto* sized = dynamic_cast<const FakeImage*>(image.get());
    // An 800-pixel image under a limit of 500 is shown at 500. An image without a size leaves 0
    // here, and `imageMaximumPixelDimension` then falls back to `imagePixels`.
    shownPixels = sized && sized->pixels > 0 ? std::min(sized->pixels, static_cast<int>(limit)) : 0;
}

void FakeStillView::limitPixelDimension(double value) {
    // The limit is stored even when no image is shown, so the next `setImage` obeys it. An image
    // already within the limit is left alone, and raising the limit does not enlarge one that was
    // cut down.
    limit = value;
    if (!image || imageMaximumPixelDimension() <= value) return;
    capturedPixelLimit = std::min(capturedPixelLimit, value);
    shownPixels = static_cast<int>(value);
}

void RecordingSurface::loadLastGoodSnapshots(
    const Uuid&, std::vector<StoredPictureRequest> requests,
    std::function<void(const Uuid& itemID, std::shared_ptr<const StillImage>)> found) {
    ++snapshotBatches;
    for (const auto& request : requests) {
        snapshotLoads.emplace_back(request.itemID, request.maximumPixels);
        // Items without a stored picture get no callback at all, though their load is still
        // recorded above.
        if (auto stored = storedSnapshots.find(request.itemID); stored != storedSnapshots.end())
            found(request.itemID,
                  std::make_shared<FakeImage>(std::min(stored->second, request.maximumPixels)));
    }
}

int RecordingSurface::lastGoodSnapshotPixelDimension(const Uuid&, const Uuid& itemID, std::uint64_t) const {
    auto stored = storedSnapshots.find(itemID);
    return stored == storedSnapshots.end() ? 0 : stored->second;
}

void RecordingSurface::answerSpills() {
    // The waiting list is emptied before any answer runs, so a spill started by an answer waits
    // for the next call instead of growing the list being walked.
    auto answers = std::move(pendingSpills);
    pendingSpills.clear();
    for (auto& answer : answers)
        answer();
}

void RecordingSurface::spillStill(const Uuid& itemID, const std::shared_ptr<const StillImage>& image,
                                  std::function<void(bool)> done) {
    spillWrites.push_back(itemID);
    pendingSpills.push_back([this, itemID, image, done = std::move(done)] {
        // `keepsSpills` is read when the answer runs, not when the write is queued, so a test can
        // still change the outcome in between. The captured image stays alive until then.
        if (keepsSpills) spilledPictures[itemID] = image;
        done(keepsSpills);
    });
}

void RecordingSurface::restoreSpilledStill(const Uuid& itemID, int maximumPixels,
                                           std::function<void(std::shared_ptr<const StillImage>)> done) {
    spillRestores.push_back(itemID);
    auto kept = spilledPictures.find(itemID);
    if (kept == spilledPictures.end()) return done(nullptr);
    const auto* sized = dynamic_cast<const FakeImage*>(kept->second.get());
    // Answers with a new image and keeps the stored one. A 900-pixel picture restored with a
    // maximum of 400 comes back as 400, and one of unknown type comes back with size 0.
    done(std::make_shared<FakeImage>(sized ? std::min(sized->pixels, maximumPixels) : 0));
}

void RecordingSurface::forgetSpilledStill(const std::optional<Uuid>& itemID) {
    if (itemID)
        spilledPictures.erase(*itemID);
    else
        spilledPictures.clear();
}

} // namespace morvex::test
