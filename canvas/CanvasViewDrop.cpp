/*
 * Lets the canvas take two kinds of drag: a story, carried as an id under its own MIME type, and
 * image files from a file list. While a drag hovers, the answer depends on the formats offered and
 * the hooks set; a drop then starts an asynchronous read. The read's callback finishes the drop
 * with copy or no action, and only after that calls the hook with the dropped content and a world
 * point. A weak pointer to the core travels with the read and is checked before the hook is
 * called.
 */
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"

#include <gio/gio.h>
#include <giomm/inputstream.h>
#include <gtkmm/droptargetasync.h>

namespace morvex {
namespace {

// A story id is short; anything longer is not one of ours.
constexpr gsize kStoryDragLimit = 4096;
// The file manager's way of handing over files.
constexpr const char* kUriListType = "text/uri-list";

bool offersStory(const Glib::RefPtr<Gdk::Drop>& drop) {
    return drop && drop->get_formats()->contain_mime_type(CanvasView::kStoryDragType);
}

bool offersFiles(const Glib::RefPtr<Gdk::Drop>& drop) {
    if (!drop) return false;
    auto formats = drop->get_formats();
    return formats->contain_gtype(GDK_TYPE_FILE_LIST) || formats->contain_mime_type(kUriListType);
}

// GTK turns away a drag that matches none of these before the handlers run, so a type tested in
// offersStory or offersFiles must be listed here too.
Glib::RefPtr<Gdk::ContentFormats> canvasDropFormats() {
    GdkContentFormatsBuilder* builder = gdk_content_formats_builder_new();
    gdk_content_formats_builder_add_mime_type(builder, CanvasView::kStoryDragType);
    gdk_content_formats_builder_add_gtype(builder, GDK_TYPE_FILE_LIST);
    gdk_content_formats_builder_add_mime_type(builder, kUriListType);
    return Glib::wrap(gdk_content_formats_builder_free_to_formats(builder));
}

// Judged by name only: the import reads the bytes and refuses what is no image.
bool namesAnImage(const std::filesystem::path& file) {
    // With no data passed, the guess rests on the name: photo.png gives image/png and is kept,
    // notes.txt gives text/plain and is left out. A content type is not a MIME type on every
    // platform, hence the second call.
    gchar* type = g_content_type_guess(file.filename().c_str(), nullptr, 0, nullptr);
    gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
    bool image = mime && g_str_has_prefix(mime, "image/");
    g_free(mime);
    g_free(type);
    return image;
}

// The local image files of a dropped file list; files elsewhere (a web
// address, a remote share) are not read.
std::vector<std::filesystem::path> droppedImageFiles(const GValue* value) {
    std::vector<std::filesystem::path> files;
    if (!value || !G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return files;
    auto* list = static_cast<GdkFileList*>(g_value_get_boxed(value));
    if (!list) return files;
    GSList* entries = gdk_file_list_get_files(list);
    for (GSList* entry = entries; entry; entry = entry->next) {
        char* path = g_file_get_path(G_FILE(entry->data));
        if (!path) continue;
        std::filesystem::path file(path);
        g_free(path);
        if (namesAnImage(file)) files.push_back(std::move(file));
    }
    // Only the list's links are the caller's to free; the files still belong to the GdkFileList.
    g_slist_free(entries);
    return files;
}

// What a file drop needs once its list arrives.
struct FileDropRead {
    // Weak, so that a pending read does not keep the core alive. It must be checked before hooks
    // is followed, as that points into the view.
    std::weak_ptr<CanvasViewCore> alive;
    CanvasViewHooks* hooks;
    CanvasPoint point;
};

void finishFileDrop(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes ownership of the object the drop handler made with new, so that every return frees it.
    std::unique_ptr<FileDropRead> read(static_cast<FileDropRead*>(data));
    GdkDrop* drop = GDK_DROP(source);
    GError* error = nullptr;
    const GValue* value = gdk_drop_read_value_finish(drop, result, &error);
    // The error itself is not needed: a failed read gives a null value, which becomes an empty
    // file list and ends the drop with no action.
    g_clear_error(&error);
    // The paths are copied out before the drop is finished, because the value belongs to the drop.
    auto files = droppedImageFiles(value);
    gdk_drop_finish(drop, files.empty() ? GdkDragAction(0) : GDK_ACTION_COPY);
    // The view may have gone while the list was on its way.
    if (files.empty() || read->alive.expired() || !read->hooks->onImageFilesDropped) return;
    read->hooks->onImageFilesDropped(files, read->point);
}

} // namespace

void CanvasView::installStoryDropTarget() {
    auto target = Gtk::DropTargetAsync::create(canvasDropFormats(), Gdk::DragAction::COPY);
    auto answer = [this](const Glib::RefPtr<Gdk::Drop>& drop, double, double) {
        bool taken =
            (offersStory(drop) && hooks.onStoryDropped) || (offersFiles(drop) && hooks.onImageFilesDropped);
        return taken ? Gdk::DragAction::COPY : Gdk::DragAction(0);
    };
    // False connects ahead of GTK's default handler, so that this answer is the one that counts.
    target->signal_drag_enter().connect(answer, false);
    target->signal_drag_motion().connect(answer, false);
    target->signal_drop().connect(
        [this](const Glib::RefPtr<Gdk::Drop>& drop, double x, double y) {
            // Worked out at once, so that a pan or zoom during the read does not change the point
            // the hook gets.
            CanvasPoint point = m_core->camera().toWorld(viewPoint(x, y));
            std::weak_ptr<CanvasViewCore> alive = m_core;
            // Stories come first: a drag offering both a story and files is read as files only
            // when no story hook is set.
            if (offersStory(drop) && hooks.onStoryDropped) {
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
                // True claims the drop, so from here the callbacks must finish it, even when a
                // read fails.
                return true;
            }
            if (offersFiles(drop) && hooks.onImageFilesDropped) {
                // The list is read (and turned from a URI list when need be) by GTK, off this turn.
                gdk_drop_read_value_async(drop->gobj(), GDK_TYPE_FILE_LIST, G_PRIORITY_DEFAULT, nullptr,
                                          finishFileDrop, new FileDropRead{alive, &hooks, point});
                return true;
            }
            return false;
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
            // The bytes carry no terminating zero, so the length goes with them.
            hooks.onStoryDropped(std::string(data, size), point);
        });
}

} // namespace morvex
