/*
 * Puts text or canvas items on the desktop clipboard and reads canvas items or a picture back
 * without blocking. Both reads first check the offered formats, then go through
 * readClipboardContent, which opens a stream and hands it to a ClipboardStreamReader that collects
 * chunks until the end or just past a limit. The result goes to the caller's function: bytes,
 * nothing, or an error. With nothing to read, that function runs before the read call returns;
 * otherwise it runs later.
 */
#include "app/Clipboard.h"

#include "document/CanvasNodesPayload.h"
#include "document/ImageImport.h"

#include <algorithm>
#include <gdkmm/clipboard.h>
#include <gdkmm/contentprovider.h>
#include <gdkmm/display.h>
#include <giomm/inputstream.h>
#include <glibmm/bytes.h>
#include <memory>
#include <vector>

namespace morvex {

namespace {

const std::string kCanvasNodesType(CanvasNodesPayload::kType);
// The most one asynchronous read asks for; larger content takes several rounds.
constexpr std::size_t kReadChunk = 256 * 1024;

// Null when there is no display, so callers test it first.
Glib::RefPtr<Gdk::Clipboard> generalClipboard() {
    auto display = Gdk::Display::get_default();
    return display ? display->get_clipboard() : Glib::RefPtr<Gdk::Clipboard>{};
}

// Reads a stream to its end, or to one byte past the limit, a chunk at a time
// on GIO's workers.
struct ClipboardStreamReader : std::enable_shared_from_this<ClipboardStreamReader> {
    // Must be owned by a shared_ptr, because readMore calls shared_from_this. Set stream and done
    // before the first readMore.
    Glib::RefPtr<Gio::InputStream> stream;
    std::size_t limit = CanvasNodesPayload::kMaximumBytes;
    std::string bytes;
    std::function<void(Result<std::optional<std::string>>)> done;

    void readMore() {
        // The pending read holds this reference, which alone keeps the reader alive between
        // chunks.
        auto self = shared_from_this();
        // Never zero, because reading stops once the size passes the limit. With exactly limit
        // bytes collected it asks for 1 more, which tells content that just fits from content that
        // is too long.
        std::size_t wanted = std::min(kReadChunk, limit + 1 - bytes.size());
        stream->read_bytes_async(wanted, [self](Glib::RefPtr<Gio::AsyncResult>& result) {
            try {
                auto chunk = self->stream->read_bytes_finish(result);
                gsize size = 0;
                const auto* data = static_cast<const char*>(chunk ? chunk->get_data(size) : nullptr);
                if (data && size > 0) self->bytes.append(data, size);
                // An empty chunk means the end of the stream. Oversized content is passed on with
                // limit + 1 bytes, so the receiver can recognise it by its length.
                if (size == 0 || self->bytes.size() > self->limit) {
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
    // Both providers copy the payload's bytes, so the string need not outlive this call.
    auto items =
        Gdk::ContentProvider::create(kCanvasNodesType, Glib::Bytes::create(payload.data(), payload.size()));
    auto text = Gdk::ContentProvider::create("text/plain;charset=utf-8",
                                             Glib::Bytes::create(payload.data(), payload.size()));
    // Both forms are offered together in one call, as a second set_content would replace the
    // first.
    clipboard->set_content(Gdk::ContentProvider::create({items, text}));
}

namespace {

// Reads the first of `types` the clipboard offers, up to one byte past `limit`.
void readClipboardContent(const Glib::RefPtr<Gdk::Clipboard>& clipboard, std::vector<Glib::ustring> types,
                          std::size_t limit, std::function<void(Result<std::optional<std::string>>)> done) {
    clipboard->read_async(types, G_PRIORITY_DEFAULT,
                          [clipboard, limit, done = std::move(done)](Glib::RefPtr<Gio::AsyncResult>& result) {
                              try {
                                  Glib::ustring type;
                                  auto reader = std::make_shared<ClipboardStreamReader>();
                                  reader->stream = clipboard->read_finish(result, type);
                                  reader->limit = limit;
                                  // Copied rather than moved, so the handler below can still
                                  // report an error.
                                  reader->done = done;
                                  reader->readMore();
                              } catch (const Glib::Error& error) {
                                  done(fail("The clipboard couldn’t be read: " + std::string(error.what())));
                              }
                          });
}

// The image types a copied picture arrives in, the lossless ones first.
const std::vector<Glib::ustring>& pastedImageTypes() {
    // The order is the order of preference passed to the clipboard.
    static const std::vector<Glib::ustring> types{"image/png", "image/jpeg", "image/gif", "image/webp",
                                                  "image/tiff"};
    return types;
}

} // namespace

void readCanvasNodesFromClipboard(std::function<void(Result<std::optional<std::string>>)> done) {
    auto clipboard = generalClipboard();
    // Checking the formats first makes a clipboard without canvas items an empty result rather
    // than a read error.
    if (!clipboard || !clipboard->get_formats()->contain_mime_type(kCanvasNodesType)) {
        done(std::optional<std::string>());
        return;
    }
    readClipboardContent(clipboard, {kCanvasNodesType}, CanvasNodesPayload::kMaximumBytes, std::move(done));
}

bool clipboardHoldsOnlyAnImage() {
    auto clipboard = generalClipboard();
    if (!clipboard) return false;
    auto formats = clipboard->get_formats();
    // Canvas items win: a clipboard that offers both them and a PNG does not count as a picture.
    if (formats->contain_mime_type(kCanvasNodesType)) return false;
    return std::ranges::any_of(pastedImageTypes(),
                               [&](const Glib::ustring& type) { return formats->contain_mime_type(type); });
}

void readImageFromClipboard(std::function<void(Result<std::optional<std::string>>)> done) {
    auto clipboard = generalClipboard();
    if (!clipboard || !clipboardHoldsOnlyAnImage()) {
        done(std::optional<std::string>());
        return;
    }
    // Keeps the order of preference: a clipboard offering WebP and PNG gives PNG, then WebP. The
    // check above ensures at least one entry.
    std::vector<Glib::ustring> offered;
    for (const auto& type : pastedImageTypes())
        if (clipboard->get_formats()->contain_mime_type(type)) offered.push_back(type);
    readClipboardContent(clipboard, std::move(offered), ImageImport::kMaximumBytes, std::move(done));
}

} // namespace morvex
