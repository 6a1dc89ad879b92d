#include "app/Clipboard.h"

#include "document/CanvasNodesPayload.h"

#include <gdkmm/clipboard.h>
#include <gdkmm/contentprovider.h>
#include <gdkmm/display.h>
#include <giomm/inputstream.h>
#include <glibmm/bytes.h>
#include <memory>

namespace morvex {

namespace {

const std::string kCanvasNodesType(CanvasNodesPayload::kType);
constexpr std::size_t kReadChunk = 256 * 1024;

Glib::RefPtr<Gdk::Clipboard> generalClipboard() {
    auto display = Gdk::Display::get_default();
    return display ? display->get_clipboard() : Glib::RefPtr<Gdk::Clipboard>{};
}

// Reads a stream to its end, or to one byte past the limit, a chunk at a time
// on GIO's workers.
struct ClipboardStreamReader : std::enable_shared_from_this<ClipboardStreamReader> {
    Glib::RefPtr<Gio::InputStream> stream;
    std::string bytes;
    std::function<void(Result<std::optional<std::string>>)> done;

    void readMore() {
        auto self = shared_from_this();
        std::size_t wanted = std::min(kReadChunk, CanvasNodesPayload::kMaximumBytes + 1 - bytes.size());
        stream->read_bytes_async(wanted, [self](Glib::RefPtr<Gio::AsyncResult>& result) {
            try {
                auto chunk = self->stream->read_bytes_finish(result);
                gsize size = 0;
                const auto* data = static_cast<const char*>(chunk ? chunk->get_data(size) : nullptr);
                if (data && size > 0) self->bytes.append(data, size);
                if (size == 0 || self->bytes.size() > CanvasNodesPayload::kMaximumBytes) {
                    self->stream->close_async([](Glib::RefPtr<Gio::AsyncResult>&) {});
                    self->done(std::optional<std::string>(std::move(self->bytes)));
                    return;
                }
                self->readMore();
            } catch (const Glib::Error& error) {
                self->done(fail("The clipboard couldn’t be read: " + std::string(error.what())));
            }
        });
    }
};

} // namespace

void copyToClipboard(const std::string& text) {
    if (auto clipboard = generalClipboard()) clipboard->set_text(text);
}

void copyCanvasNodesToClipboard(const std::string& payload) {
    auto clipboard = generalClipboard();
    if (!clipboard) return;
    auto items =
        Gdk::ContentProvider::create(kCanvasNodesType, Glib::Bytes::create(payload.data(), payload.size()));
    auto text = Gdk::ContentProvider::create("text/plain;charset=utf-8",
                                             Glib::Bytes::create(payload.data(), payload.size()));
    clipboard->set_content(Gdk::ContentProvider::create({items, text}));
}

void readCanvasNodesFromClipboard(std::function<void(Result<std::optional<std::string>>)> done) {
    auto clipboard = generalClipboard();
    if (!clipboard || !clipboard->get_formats()->contain_mime_type(kCanvasNodesType)) {
        done(std::optional<std::string>());
        return;
    }
    clipboard->read_async({kCanvasNodesType}, G_PRIORITY_DEFAULT,
                          [clipboard, done = std::move(done)](Glib::RefPtr<Gio::AsyncResult>& result) {
                              try {
                                  Glib::ustring type;
                                  auto reader = std::make_shared<ClipboardStreamReader>();
                                  reader->stream = clipboard->read_finish(result, type);
                                  reader->done = done;
                                  reader->readMore();
                              } catch (const Glib::Error& error) {
                                  done(fail("The clipboard couldn’t be read: " + std::string(error.what())));
                              }
                          });
}

} // namespace morvex
