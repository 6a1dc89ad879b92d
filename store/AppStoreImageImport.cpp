#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "document/HTMLFrameContent.h"
#include "store/AppStore.h"
#include "store/RemoteImageImport.h"

#include <algorithm>
#include <thread>

namespace morvex {

namespace {

constexpr std::string_view kInsertImageUndoName = "Insert image";
constexpr std::string_view kImageItemTitle = "Image";
constexpr double kImagePlacementGap = 80;
// How far each further dropped image lands from the one before, so none hides another.
constexpr double kDroppedImageCascade = 24;

bool insertedImageLandsIn(const CanvasNode& item, CanvasPoint point) {
    return takesInsertedElements(item) && point.x >= item.x && point.x < item.x + item.width &&
           point.y >= item.y && point.y < item.y + item.height;
}

} // namespace

void AppStore::insertImageFile(std::filesystem::path file) {
    importImageOnWorker([file = std::move(file)] { return ImageImport::importImage(file); });
}

void AppStore::insertImageData(std::string bytes) {
    importImageOnWorker(
        [bytes = std::move(bytes)]() mutable { return ImageImport::importImageData(std::move(bytes)); });
}

void AppStore::insertDroppedImageFiles(const std::vector<std::filesystem::path>& files, CanvasPoint point) {
    CanvasPoint at = point;
    for (const auto& file : files) {
        importImageOnWorker([file] { return ImageImport::importImage(file); }, at);
        // Canvas y grows upward: lower right is +x, -y.
        at = {at.x + kDroppedImageCascade, at.y - kDroppedImageCascade};
    }
}

void AppStore::importRemoteImage(std::string url, std::function<void(Result<ImportedImage>)> done) {
    // The download waits on the network for up to its timeout; never on the main loop.
    std::thread([weak = weak_from_this(), &queue = m_queue, url = std::move(url), done = std::move(done)] {
        auto imported = RemoteImageImport::importRemoteImage(url);
        queue.post([weak, imported = std::move(imported), done = std::move(done)]() mutable {
            if (weak.expired()) return;
            done(std::move(imported));
        });
    }).detach();
}

void AppStore::importImageOnWorker(std::function<Result<ImportedImage>()> import,
                                   std::optional<CanvasPoint> at) {
    // Reading, decoding and hashing up to 50 MB would stall the window.
    std::thread([weak = weak_from_this(), &queue = m_queue, import = std::move(import), at] {
        auto imported = import();
        queue.post([weak, imported = std::move(imported), at] {
            auto self = weak.lock();
            if (!self) return;
            if (!imported) {
                self->m_designEditorSession.setError(imported.error().message);
                if (self->m_presentError) self->m_presentError(imported.error());
                return;
            }
            self->placeImportedImage(*imported, at);
        });
    }).detach();
}

void AppStore::placeImportedImage(const ImportedImage& image, std::optional<CanvasPoint> at) {
    if (!acceptsEdits()) return;
    auto size = ImageImport::insertedSize(image.width, image.height);
    StringMap insertion{{"kind", "image"},
                        {"width", HTMLFrameContent::cssNumber(size.width)},
                        {"height", HTMLFrameContent::cssNumber(size.height)},
                        {"src", image.source}};
    if (at) {
        // A drop goes where it was let go: into the topmost frame under it, else onto the canvas.
        auto items = m_model.items();
        auto target = std::find_if(items.rbegin(), items.rend(),
                                   [&](const CanvasNode& item) { return insertedImageLandsIn(item, *at); });
        if (target != items.rend()) {
            // The page measures from the frame's top-left corner, downwards.
            insertion["x"] = HTMLFrameContent::cssNumber(at->x - target->x - size.width / 2);
            insertion["y"] =
                HTMLFrameContent::cssNumber(target->y + target->height - at->y - size.height / 2);
            insertion["atRoot"] = "true";
            m_canvasView.select(target->id, true);
            m_canvasView.sendDesignEditorCommand(target->id, "insert", insertion);
            showInspector(true);
            return;
        }
    } else if (auto selected = selectedItem(); selected && takesInsertedElements(*selected)) {
        sendDesignEditorCommand("insert", insertion);
        return;
    }
    HTMLFrameElement element;
    element.kind = HTMLFrameElement::Kind::image;
    element.imageURL = image.source;
    // Centred where it was dropped, else where the person looks; a view
    // without a size yet falls back to the next free place, which is then
    // brought into view.
    auto centre = at ? at : m_canvasView.visibleCenter();
    auto origin = centre ? CanvasPoint{centre->x - size.width / 2, centre->y - size.height / 2}
                         : m_model.nextPlacement(kImagePlacementGap);
    auto item =
        CanvasNode::make(std::string(kImageItemTitle), origin.x, origin.y, size.width, size.height,
                         HTMLFrameContent::content(element, {size.width, size.height}, kImageItemTitle));
    item.canvasKind = HTMLCanvasKind::image;
    std::optional<Uuid> added;
    editCanvas(kInsertImageUndoName, [&] { added = m_model.add(item, false); });
    if (!added) return;
    m_canvasView.select(*added, true);
    showInspector(true);
    if (!centre) m_canvasView.revealItems({*added}, sidePanelInsets().left, sidePanelInsets().right);
}

} // namespace morvex
