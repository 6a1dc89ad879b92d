#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "document/HTMLFrameContent.h"
#include "store/AppStore.h"

#include <thread>

namespace morvex {

namespace {

constexpr std::string_view kInsertImageUndoName = "Insert image";
constexpr std::string_view kImageItemTitle = "Image";
constexpr double kImagePlacementGap = 80;

// A selected frame takes the image into its own page instead of the canvas.
bool takesInsertedElements(const CanvasNode& item) {
    bool frameLike = !item.canvasKind || *item.canvasKind == HTMLCanvasKind::frame;
    return frameLike && (storyContent(item) || htmlContent(item) || designPageContent(item));
}

} // namespace

void AppStore::insertImageFile(std::filesystem::path file) {
    importImageOnWorker([file = std::move(file)] { return ImageImport::importImage(file); });
}

void AppStore::insertImageData(std::string bytes) {
    importImageOnWorker(
        [bytes = std::move(bytes)]() mutable { return ImageImport::importImageData(std::move(bytes)); });
}

void AppStore::importImageOnWorker(std::function<Result<ImportedImage>()> import) {
    // Reading, decoding and hashing up to 50 MB would stall the window.
    std::thread([weak = weak_from_this(), &queue = m_queue, import = std::move(import)] {
        auto imported = import();
        queue.post([weak, imported = std::move(imported)] {
            auto self = weak.lock();
            if (!self) return;
            if (!imported) {
                self->m_designEditorSession.error = imported.error().message;
                self->publish(Published::designEditorSession);
                if (self->m_presentError) self->m_presentError(imported.error());
                return;
            }
            self->placeImportedImage(*imported);
        });
    }).detach();
}

void AppStore::placeImportedImage(const ImportedImage& image) {
    if (!acceptsEdits()) return;
    auto size = ImageImport::insertedSize(image.width, image.height);
    if (auto selected = selectedItem(); selected && takesInsertedElements(*selected)) {
        sendDesignEditorCommand("insert", {{"kind", "image"},
                                           {"width", HTMLFrameContent::cssNumber(size.width)},
                                           {"height", HTMLFrameContent::cssNumber(size.height)},
                                           {"src", image.source}});
        return;
    }
    HTMLFrameElement element;
    element.kind = HTMLFrameElement::Kind::image;
    element.imageURL = image.source;
    // Centred where the person looks; a view without a size yet falls back
    // to the next free place, which is then brought into view.
    auto centre = m_canvasView.visibleCenter();
    auto at = centre ? CanvasPoint{centre->x - size.width / 2, centre->y - size.height / 2}
                     : m_model.nextPlacement(kImagePlacementGap);
    auto item =
        CanvasNode::make(std::string(kImageItemTitle), at.x, at.y, size.width, size.height,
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
