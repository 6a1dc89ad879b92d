/*
 * Creates a text, shape, image or frame element, either inside the selected item or as an item of
 * its own. If the selected item takes inserted elements, the design editor gets an insert command;
 * otherwise a 240 by 180 item is built, placed, added under one undo step and selected. Nothing
 * happens while file sync refuses edits.
 */
#include "document/CanvasNodeAccessors.h"
#include "document/HTMLFrameContent.h"
#include "store/AppStore.h"

#include <cctype>

namespace morvex {
namespace {

constexpr CanvasSize kInsertedElementSize{240, 180};
constexpr std::string_view kInsertElementUndoName = "Create object";
constexpr double kInsertedElementPlacementGap = 80;

HTMLFrameElement insertedElement(HTMLFrameElement::Kind kind) {
    HTMLFrameElement element;
    element.kind = kind;
    element.text = "Text";
    element.fill = "#FFFFFF";
    element.color = "#202020";
    element.fontSize = 20;
    return element;
}

HTMLCanvasKind canvasKindOfElement(HTMLFrameElement::Kind kind) {
    switch (kind) {
    case HTMLFrameElement::Kind::text:
        return HTMLCanvasKind::text;
    case HTMLFrameElement::Kind::shape:
        return HTMLCanvasKind::shape;
    case HTMLFrameElement::Kind::image:
        return HTMLCanvasKind::image;
    // A frame leaves the switch and takes the return below it, as would a value outside the enum.
    case HTMLFrameElement::Kind::frame:
        break;
    }
    return HTMLCanvasKind::frame;
}

} // namespace

void AppStore::insertHTMLFrameElement(HTMLFrameElement::Kind kind) {
    if (!m_model.fileSync().acceptsEdits()) return;
    if (auto selected = selectedItem(); selected && takesInsertedElements(*selected)) {
        sendDesignEditorCommand("insert",
                                {{"kind", std::string(toString(kind))},
                                 {"width", HTMLFrameContent::cssNumber(kInsertedElementSize.width)},
                                 {"height", HTMLFrameContent::cssNumber(kInsertedElementSize.height)}});
        return;
    }
    std::string title(toString(kind));
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    if (!title.empty()) title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
    auto centre = m_canvasView.visibleCenter();
    // Half the size is taken off so the item sits in the middle of the view: a centre of (500,
    // 400) puts its corner at (380, 310).
    auto at = centre ? CanvasPoint{centre->x - kInsertedElementSize.width / 2,
                                   centre->y - kInsertedElementSize.height / 2}
                     : m_model.nextPlacement(kInsertedElementPlacementGap);
    auto item =
        CanvasNode::make(title, at.x, at.y, kInsertedElementSize.width, kInsertedElementSize.height,
                         HTMLFrameContent::content(insertedElement(kind), kInsertedElementSize, title));
    item.canvasKind = canvasKindOfElement(kind);
    std::optional<Uuid> added;
    editCanvas(kInsertElementUndoName, [&] { added = m_model.add(item, false); });
    if (!added) return;
    m_canvasView.select(*added, true);
    // An item placed around the visible centre is already in view. One placed by nextPlacement may
    // not be, so it is revealed between the side panels.
    if (!centre) m_canvasView.revealItems({*added}, sidePanelInsets().left, sidePanelInsets().right);
}

} // namespace morvex
