#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"

#include <giomm/inputstream.h>
#include <gtkmm/droptargetasync.h>

namespace morvex {
namespace {

// A story id is short; anything longer is not one of ours.
constexpr gsize kStoryDragLimit = 4096;

bool offersStory(const Glib::RefPtr<Gdk::Drop>& drop) {
    return drop && drop->get_formats()->contain_mime_type(CanvasView::kStoryDragType);
}

} // namespace

void CanvasView::installStoryDropTarget() {
    auto target =
        Gtk::DropTargetAsync::create(Gdk::ContentFormats::create(kStoryDragType), Gdk::DragAction::COPY);
    auto answer = [](const Glib::RefPtr<Gdk::Drop>& drop, double, double) {
        return offersStory(drop) ? Gdk::DragAction::COPY : Gdk::DragAction(0);
    };
    target->signal_drag_enter().connect(answer, false);
    target->signal_drag_motion().connect(answer, false);
    target->signal_drop().connect(
        [this](const Glib::RefPtr<Gdk::Drop>& drop, double x, double y) {
            if (!offersStory(drop) || !hooks.onStoryDropped) return false;
            CanvasPoint point = m_core->camera().toWorld(viewPoint(x, y));
            std::weak_ptr<CanvasViewCore> alive = m_core;
            drop->read_async({kStoryDragType}, G_PRIORITY_DEFAULT,
                             [this, alive, drop, point](Glib::RefPtr<Gio::AsyncResult>& result) {
                                 Glib::ustring type;
                                 Glib::RefPtr<Gio::InputStream> stream;
                                 try {
                                     stream = drop->read_finish(result, type);
                                 } catch (const Glib::Error&) {
                                 }
                                 if (!stream) return drop->finish(Gdk::DragAction(0));
                                 readStoryID(stream, alive, drop, point);
                             });
            return true;
        },
        false);
    add_controller(target);
}

void CanvasView::readStoryID(const Glib::RefPtr<Gio::InputStream>& stream,
                             std::weak_ptr<CanvasViewCore> alive, const Glib::RefPtr<Gdk::Drop>& drop,
                             CanvasPoint point) {
    stream->read_bytes_async(
        kStoryDragLimit, [this, alive, stream, drop, point](Glib::RefPtr<Gio::AsyncResult>& result) {
            Glib::RefPtr<Glib::Bytes> bytes;
            try {
                bytes = stream->read_bytes_finish(result);
            } catch (const Glib::Error&) {
            }
            gsize size = 0;
            const char* data = bytes ? static_cast<const char*>(bytes->get_data(size)) : nullptr;
            drop->finish(data && size ? Gdk::DragAction::COPY : Gdk::DragAction(0));
            // The view may have gone while the bytes were on their way.
            if (!data || !size || alive.expired() || !hooks.onStoryDropped) return;
            hooks.onStoryDropped(std::string(data, size), point);
        });
}

} // namespace morvex
