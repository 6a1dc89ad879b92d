/*
 * Gives page editors their desktop services, each answering through a callback on the main loop. A
 * clipboard read opens a stream and gathers it in chunks, while an image import runs on its own
 * thread and posts its result back to the queue. State that must outlast a call lives in a heap
 * record: it is released into GTK or GIO as user data, and the next callback takes it back into a
 * unique_ptr.
 */
#include "preview/GtkDesignEditorDesktop.h"

#include "preview/PreviewBrowserView.h"
#include "store/RemoteImageImport.h"

#include <gtk/gtk.h>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

namespace morvex {
namespace {

// In order of preference for reading; the first is also the type under which plain text is
// written.
constexpr const char* kPlainTextTypes[] = {"text/plain;charset=utf-8", "text/plain"};
constexpr gsize kClipboardChunk = 256 * 1024;

GdkClipboard* designEditorClipboard() {
    GdkDisplay* display = gdk_display_get_default();
    return display ? gdk_display_get_clipboard(display) : nullptr;
}

// The bytes are copied, so the text may go away afterwards. The caller owns the returned
// reference.
GdkContentProvider* bytesProvider(const char* type, const std::string& text) {
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    GdkContentProvider* provider = gdk_content_provider_new_for_bytes(type, bytes);
    g_bytes_unref(bytes);
    return provider;
}

// One clipboard read: the stream is read a chunk at a time on GIO's workers,
// and given up past the limit.
struct DesignClipboardRead {
    // Owned; null until the clipboard has opened the stream.
    GInputStream* stream = nullptr;
    bool designLayers = false;
    std::string bytes;
    std::function<void(DesignEditorClipboard)> done;

    ~DesignClipboardRead() { g_clear_object(&stream); }

    // Reports the outcome once per read. A failed or oversized read yields empty contents, so the
    // caller is answered either way but cannot tell it from a clipboard with nothing usable.
    void finish(bool complete) {
        DesignEditorClipboard contents;
        if (complete && bytes.size() <= DesignEditorDesktop::kMaximumClipboardBytes) {
            if (designLayers)
                contents.designLayers = std::move(bytes);
            else
                contents.text = std::move(bytes);
        }
        done(std::move(contents));
    }

    static void readMore(std::unique_ptr<DesignClipboardRead> read) {
        // Fetched before the call because release() empties the pointer, and the order in which
        // arguments are evaluated is not fixed.
        GInputStream* stream = read->stream;
        g_input_stream_read_bytes_async(stream, kClipboardChunk, G_PRIORITY_DEFAULT, nullptr, chunkRead,
                                        read.release());
    }

    static void chunkRead(GObject* source, GAsyncResult* result, gpointer data) {
        // Takes the record back from GIO: each early return frees it, and the last line hands it
        // on to the next read.
        std::unique_ptr<DesignClipboardRead> read(static_cast<DesignClipboardRead*>(data));
        GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr);
        if (!chunk) {
            read->finish(false);
            return;
        }
        gsize size = 0;
        const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
        if (size > 0) read->bytes.append(bytes, size);
        g_bytes_unref(chunk);
        // An empty chunk marks the end of the stream. The limit is tested after appending, so the
        // buffer can pass it by at most one chunk of 262144 bytes before the read is given up.
        if (size == 0 || read->bytes.size() > DesignEditorDesktop::kMaximumClipboardBytes) {
            // The pending close holds its own reference to the stream, so the record may drop its
            // one right after.
            g_input_stream_close_async(read->stream, G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
            read->finish(size == 0);
            return;
        }
        readMore(std::move(read));
    }

    static void streamOpened(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<DesignClipboardRead> read(static_cast<DesignClipboardRead*>(data));
        read->stream = gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, nullptr);
        if (!read->stream) {
            read->finish(false);
            return;
        }
        readMore(std::move(read));
    }
};

// Carries the chooser and the callback from showing the dialog to its answer.
struct ImageChooserRequest {
    GtkFileChooserNative* chooser = nullptr;
    std::function<void(std::optional<std::filesystem::path>)> done;
};

void imageChooserAnswered(GtkNativeDialog* dialog, int response, gpointer data) {
    std::unique_ptr<ImageChooserRequest> request(static_cast<ImageChooserRequest*>(data));
    std::optional<std::filesystem::path> chosen;
    // Any other response, and a chosen file that has no local path, leaves the result empty.
    if (response == GTK_RESPONSE_ACCEPT) {
        GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
        if (char* path = file ? g_file_get_path(file) : nullptr) {
            chosen = std::filesystem::path(path);
            g_free(path);
        }
        g_clear_object(&file);
    }
    // A native dialog is not freed by being answered: it is destroyed, then the reference from its
    // creation is dropped. The callback comes last, when the dialog is already gone.
    gtk_native_dialog_destroy(dialog);
    g_object_unref(request->chooser);
    request->done(std::move(chosen));
}

} // namespace

void GtkDesignEditorDesktop::writeDesignLayers(const std::string& html, const std::string& text) {
    GdkClipboard* clipboard = designEditorClipboard();
    if (!clipboard) return;
    // The same layers are offered three ways: under their own type for another editor, as HTML,
    // and as plain text for programs that take nothing richer.
    GdkContentProvider* providers[] = {bytesProvider(kDesignLayersType, html),
                                       bytesProvider("text/html", html),
                                       bytesProvider(kPlainTextTypes[0], text)};
    // The union takes over the three providers, so only the union itself is released below.
    GdkContentProvider* content = gdk_content_provider_new_union(providers, G_N_ELEMENTS(providers));
    gdk_clipboard_set_content(clipboard, content);
    g_object_unref(content);
}

void GtkDesignEditorDesktop::readClipboard(std::function<void(DesignEditorClipboard)> done) {
    GdkClipboard* clipboard = designEditorClipboard();
    GdkContentFormats* formats = clipboard ? gdk_clipboard_get_formats(clipboard) : nullptr;
    const char* type = nullptr;
    // Design layers win over plain text when the clipboard offers both.
    if (formats && gdk_content_formats_contain_mime_type(formats, kDesignLayersType)) {
        type = kDesignLayersType;
    } else if (formats) {
        for (const char* plain : kPlainTextTypes)
            if (gdk_content_formats_contain_mime_type(formats, plain)) {
                type = plain;
                break;
            }
    }
    if (!type) {
        // Always on a later turn, as a read would be.
        m_queue.post([done = std::move(done)] { done({}); });
        return;
    }
    auto read = std::make_unique<DesignClipboardRead>();
    read->designLayers = std::string_view(type) == kDesignLayersType;
    read->done = std::move(done);
    // GDK expects a null-terminated list. Naming just the chosen type keeps the stream's contents
    // in step with the designLayers flag set above.
    const char* types[] = {type, nullptr};
    gdk_clipboard_read_async(clipboard, types, G_PRIORITY_DEFAULT, nullptr, DesignClipboardRead::streamOpened,
                             read.release());
}

void GtkDesignEditorDesktop::chooseImageFile(PreviewBrowser& browser,
                                             std::function<void(std::optional<std::filesystem::path>)> done) {
    // Stays null when the browser is no GTK view or its widget is in no window; the chooser then
    // opens without a parent.
    GtkWindow* parent = nullptr;
    if (auto* view = dynamic_cast<PreviewBrowserView*>(&browser))
        if (GtkRoot* root = gtk_widget_get_root(view->widget()); root && GTK_IS_WINDOW(root))
            parent = GTK_WINDOW(root);
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        "Choose an Image", parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), FALSE);
    GtkFileFilter* images = gtk_file_filter_new();
    gtk_file_filter_set_name(images, "Images");
    gtk_file_filter_add_mime_type(images, "image/*");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), images);
    // The chooser keeps its own reference to the filter.
    g_object_unref(images);
    // The response handler becomes the owner of this record, and through it of the chooser.
    auto request = std::make_unique<ImageChooserRequest>(ImageChooserRequest{chooser, std::move(done)});
    g_signal_connect(chooser, "response", G_CALLBACK(imageChooserAnswered), request.release());
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void GtkDesignEditorDesktop::focusWebView(PreviewBrowser& browser) {
    auto* view = dynamic_cast<PreviewBrowserView*>(&browser);
    // A widget outside a window has no root and cannot take the focus.
    if (!view || !gtk_widget_get_root(view->widget())) return;
    gtk_widget_grab_focus(view->widget());
}

void GtkDesignEditorDesktop::importImageFile(const std::filesystem::path& file,
                                             std::function<void(Result<ImportedImage>)> done) {
    // The path is captured by value because the worker runs after this call has returned.
    importOnWorker([file] { return ImageImport::importImage(file); }, std::move(done));
}

void GtkDesignEditorDesktop::importRemoteImage(const std::string& url,
                                               std::function<void(Result<ImportedImage>)> done) {
    importOnWorker([url] { return RemoteImageImport::importRemoteImage(url); }, std::move(done));
}

// Reading, decoding and hashing up to 50 MB, or waiting on the network,
// would stall the window.
void GtkDesignEditorDesktop::importOnWorker(std::function<Result<ImportedImage>()> import,
                                            std::function<void(Result<ImportedImage>)> done) {
    // This needs the object to be owned by a shared_ptr; otherwise the weak pointer is empty from
    // the start and every result is dropped.
    std::weak_ptr<GtkDesignEditorDesktop> weak = weak_from_this();
    // The thread holds the queue by reference and posts to it even if this object is gone, so the
    // queue must outlive running imports too.
    std::thread([weak, &queue = m_queue, import = std::move(import), done = std::move(done)]() mutable {
        auto imported = import();
        queue.post([weak, imported = std::move(imported), done = std::move(done)]() mutable {
            // Checked on the queue's side, just before delivery: once the object is gone, the
            // result is discarded and the callback is not called.
            if (weak.expired()) return;
            done(std::move(imported));
        });
    }).detach();
}

} // namespace morvex
