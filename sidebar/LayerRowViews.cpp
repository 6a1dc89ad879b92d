/*
 * Builds one tree row from a content record and turns pointer, click and drag events into calls on
 * the owner's callbacks. The constructor appends the parts from left to right and attaches the
 * controllers, so most of the look is fixed from then on; later calls change only the title, the
 * state classes and the outline. A drop travels through two asynchronous reads before the owner
 * sees its text, and a shared token tells those reads whether the row still stands for what it
 * showed when the drop began.
 */
#include "sidebar/LayerRowViews.h"

#include "inspector/InspectorStyle.h"
#include "inspector/SidebarTreeRow.h"
#include "inspector/SymbolImage.h"
#include "sidebar/LibrarySidebarStyle.h"

#include <algorithm>
#include <gdkmm/contentprovider.h>
#include <gdkmm/drop.h>
#include <giomm/inputstream.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/droptargetasync.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/stylecontext.h>

namespace morvex {

using namespace library_views;

namespace {

constexpr int kDisclosureSize = 12;
constexpr int kIconWidth = 14;
constexpr int kHandleWidth = 18;
constexpr int kHandleHeight = 25;
// Layer ids are short; a drop of more text than this, from anywhere, is not a layer.
constexpr gsize kDroppedTextLimit = 16 * 1024;
// One list decides both which drags are accepted and which types the read asks for, so an accepted
// drag can be read as one of them.
constexpr const char* kTextTypes[] = {"text/plain;charset=utf-8", "text/plain"};

bool offersText(const Glib::RefPtr<Gdk::Drop>& drop) {
    auto formats = drop ? drop->get_formats() : nullptr;
    return formats && std::ranges::any_of(kTextTypes,
                                          [&](const char* type) { return formats->contain_mime_type(type); });
}

// A hover that comes from the canvas shows like the pointer's own; the drop
// target is outlined in the accent colour with the row's rounded corners.
void installRowStyle() {
    // The rules apply to the whole display, so one provider serves all rows. The flag is set only
    // once a display exists, which lets a call made too early be repeated later.
    static bool installed = false;
    auto display = Gdk::Display::get_default();
    if (installed || !display) return;
    installed = true;
    auto accent = InspectorStyle::accent().to_string();
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(".sidebar-tree-row.hovered { background-color: rgba(53, 132, 228, 0.08); }\n"
                             ".sidebar-tree-row.layer-drop-target { box-shadow: inset 0 0 0 1px " +
                             accent +
                             "; border-radius: 4px; }\n"
                             ".layer-drag-handle { opacity: 0.55; }\n");
    Gtk::StyleContext::add_provider_for_display(display, provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
}

Gtk::Image& iconOf(std::string_view symbol) {
    auto* image = makeSymbolImage(symbol, 11);
    image->set_size_request(kIconWidth, -1);
    return *image;
}

} // namespace

LayerRowView::LayerRowView(LayerRowContent content)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 5), m_content(std::move(content)) {
    installStyle();
    installRowStyle();
    set_margin_start(m_content.leadingPadding);
    set_margin_end(6);
    if (m_content.nested) set_tooltip_text("Drag above or below to reorder; drop on a container to nest");
    addDisclosure();
    addLabel();
    if (m_content.nested) addDragHandle();
    addDropTarget();

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) {
        // Callbacks are looked up when the event fires, so the owner can assign them after
        // construction or leave them empty.
        if (onHover) onHover(true);
    });
    motion->signal_leave().connect([this] {
        if (onHover) onHover(false);
    });
    add_controller(motion);
    applySidebarTreeRow(*this, false, m_content.nested);
}

void LayerRowView::addDisclosure() {
    // An empty optional means no children, while false means children that are showing. The first
    // leaves the disclosure pointer null.
    if (!m_content.collapsed) {
        auto& spacer = *Gtk::make_managed<Gtk::Box>();
        spacer.set_size_request(kDisclosureSize, kDisclosureSize);
        append(spacer);
        return;
    }
    bool collapsed = *m_content.collapsed;
    m_disclosure = &makePlainButton([this] {
        if (onDisclosure) onDisclosure();
    });
    m_disclosure->set_child(*makeSymbolImage(collapsed ? "chevron.right" : "chevron.down", 9));
    m_disclosure->set_size_request(kDisclosureSize, kDisclosureSize);
    m_disclosure->set_valign(Gtk::Align::CENTER);
    setAccessibleLabel(*m_disclosure, collapsed ? "Expand layers" : "Collapse layers");
    append(*m_disclosure);
}

void LayerRowView::addLabel() {
    makePlain(m_label);
    m_label.set_hexpand(true);
    auto& stack = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    stack.append(iconOf(m_content.icon));
    if (m_content.secondaryIcon) {
        auto& secondary = iconOf(*m_content.secondaryIcon);
        setAccessibleLabel(secondary, "Contains components");
        stack.append(secondary);
    }
    m_title = &makeLabel(m_content.title, {"library-layer-title"});
    m_title->set_hexpand(true);
    stack.append(*m_title);
    if (m_content.locked) stack.append(iconOf("lock.fill"));
    if (m_content.hidden) stack.append(iconOf("eye.slash"));
    m_label.set_child(stack);
    // The click's modifiers are read when it is pressed; activation alone does not carry them.
    auto press = Gtk::GestureClick::create();
    // The capture phase runs before the button's own click handling, so the Shift state is already
    // stored when the clicked signal arrives.
    press->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // The handler holds a plain pointer to its gesture; a counted reference would make the gesture
    // keep itself alive through its own signal.
    press->signal_pressed().connect([this, gesture = press.get()](int, double, double) {
        m_shiftPressed = (gesture->get_current_event_state() & Gdk::ModifierType::SHIFT_MASK) ==
                         Gdk::ModifierType::SHIFT_MASK;
    });
    m_label.add_controller(press);
    m_label.signal_clicked().connect([this] {
        // Taking the flag also clears it, so a later activation from the keyboard does not inherit
        // this click's Shift.
        bool shift = std::exchange(m_shiftPressed, false);
        if (onActivate) onActivate(shift);
    });
    append(m_label);
}

void LayerRowView::addDragHandle() {
    auto& handle = *makeSymbolImage("line.3.horizontal", 11);
    handle.set_size_request(kHandleWidth, kHandleHeight);
    handle.add_css_class("layer-drag-handle");
    handle.set_tooltip_text("Drag to reorder, nest, or move " + m_content.title + " to another frame");
    setAccessibleLabel(handle, "Drag " + m_content.title + " to reorder");
    auto drag = Gtk::DragSource::create();
    drag->set_actions(Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
    drag->signal_prepare().connect(
        [payload = m_content.dragPayload](double, double) -> Glib::RefPtr<Gdk::ContentProvider> {
            Glib::Value<Glib::ustring> value;
            // A string-typed value lets GDK offer the payload as plain text, which is what the
            // drop target accepts.
            value.init(Glib::Value<Glib::ustring>::value_type());
            value.set(payload);
            return Gdk::ContentProvider::create(value);
        },
        false);
    handle.add_controller(drag);
    append(handle);
    m_handle = &handle;
}

void LayerRowView::addDropTarget() {
    GdkContentFormatsBuilder* builder = gdk_content_formats_builder_new();
    for (const char* type : kTextTypes)
        gdk_content_formats_builder_add_mime_type(builder, type);
    auto target =
        Gtk::DropTargetAsync::create(Glib::wrap(gdk_content_formats_builder_free_to_formats(builder)),
                                     Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
    target->signal_drag_enter().connect(
        [this](const Glib::RefPtr<Gdk::Drop>& drop, double, double) {
            // A drag without text gets no action and never reaches the owner, so it draws no
            // outline.
            if (!offersText(drop)) return Gdk::DragAction(0);
            if (onDragOver) onDragOver(true);
            return Gdk::DragAction::MOVE;
        },
        false);
    target->signal_drag_motion().connect(
        [](const Glib::RefPtr<Gdk::Drop>& drop, double, double) {
            return offersText(drop) ? Gdk::DragAction::MOVE : Gdk::DragAction(0);
        },
        false);
    target->signal_drag_leave().connect([this](const Glib::RefPtr<Gdk::Drop>&) {
        if (onDragOver) onDragOver(false);
    });
    target->signal_drop().connect(
        [this](const Glib::RefPtr<Gdk::Drop>& drop, double, double y) {
            if (!offersText(drop)) return false;
            readDroppedText(drop, y);
            // True promises GTK that the drop will be finished later, so each way out of the read
            // has to call finish.
            return true;
        },
        false);
    add_controller(target);
}

void LayerRowView::readDroppedText(const Glib::RefPtr<Gdk::Drop>& drop, double y) {
    // The handlers capture the row's plain pointer, which may dangle by the time they run. They
    // may touch it only after this token proves unexpired; the drop and the stream are held by
    // reference count instead.
    std::weak_ptr<bool> alive = m_alive;
    std::vector<Glib::ustring> types(std::begin(kTextTypes), std::end(kTextTypes));
    drop->read_async(
        types, G_PRIORITY_DEFAULT, [this, alive, drop, y](Glib::RefPtr<Gio::AsyncResult>& result) {
            Glib::ustring type;
            Glib::RefPtr<Gio::InputStream> stream;
            try {
                stream = drop->read_finish(result, type);
            } catch (const Glib::Error&) {
            }
            // A failed read leaves the stream null, and finishing with no action tells the source
            // that nothing was moved.
            if (!stream) return drop->finish(Gdk::DragAction(0));
            // One byte past the limit tells an oversized text from one that just fits.
            stream->read_bytes_async(
                kDroppedTextLimit + 1, [this, alive, stream, drop, y](Glib::RefPtr<Gio::AsyncResult>& read) {
                    Glib::RefPtr<Glib::Bytes> bytes;
                    try {
                        bytes = stream->read_bytes_finish(read);
                    } catch (const Glib::Error&) {
                    }
                    gsize size = 0;
                    // Failed and empty reads are refused along with oversized ones: 16384 bytes
                    // pass, 16385 do not. The token is tested before the member call because the
                    // conditions stop at the first false one. The method needs its explicit this,
                    // as the captured drop hides its name.
                    const char* data = bytes ? static_cast<const char*>(bytes->get_data(size)) : nullptr;
                    // The row may have been rebuilt while the text was on its way.
                    bool taken = data && size && size <= kDroppedTextLimit && !alive.expired() &&
                                 this->drop(std::string(data, size), y);
                    drop->finish(taken ? Gdk::DragAction::MOVE : Gdk::DragAction(0));
                });
        });
}

bool LayerRowView::drop(const std::string& text, double y) {
    // The outline goes first, whether or not the drop is then taken. Without an owner callback the
    // answer is false.
    if (onDragOver) onDragOver(false);
    return onDrop && onDrop({text}, y);
}

bool LayerRowView::canShow(const LayerRowContent& content) const {
    // A layer row's handle has its payload and tooltip fixed at construction, so it is always
    // rebuilt.
    if (m_content.nested || content.nested) return false;
    // Copying the new content and overwriting the two replaceable fields makes the comparison
    // cover everything else. A row going from collapsed to expanded therefore differs and is
    // rebuilt, and a field added to the record forces a rebuild until it is exempted here.
    auto shape = content;
    shape.identifier = m_content.identifier;
    shape.title = m_content.title;
    return shape == m_content;
}

void LayerRowView::setContent(LayerRowContent content) {
    m_content = std::move(content);
    // Only the title widget is refreshed. Icons, padding and disclosure keep their old look, so
    // canShow must have accepted the content first.
    m_title->set_text(m_content.title);
    m_menu.clear();
    // Replacing the token expires the copies held by pending reads, so a drop begun on the old
    // content is refused when its text arrives.
    m_alive = std::make_shared<bool>(true);
}

void LayerRowView::setState(bool selected, bool hovered) {
    applySidebarTreeRow(*this, selected, m_content.nested);
    if (hovered)
        add_css_class("hovered");
    else
        remove_css_class("hovered");
}

void LayerRowView::setDropOutline(bool shown) {
    if (shown)
        add_css_class("layer-drop-target");
    else
        remove_css_class("layer-drop-target");
}

} // namespace morvex
