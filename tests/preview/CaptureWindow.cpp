/*
 * Gives capture tests a real GTK window to render in and a way to look at the PNG that comes out.
 * SetUp shows a window holding a capture host, then builds an exporter that reaches the host
 * through a callback. A test starts its capture through waitForPNG, which runs the main loop until
 * the answer arrives. redSquareFrame supplies markup with known colours, and decodePNGFile reads
 * back the size and one pixel.
 */
#include "tests/preview/CaptureWindow.h"

#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

namespace morvex::test {

std::optional<DecodedPNG> decodePNGFile(const std::filesystem::path& file, int x, int y) {
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), &error);
    if (!pixbuf) {
        g_clear_error(&error);
        return std::nullopt;
    }
    DecodedPNG decoded;
    decoded.width = gdk_pixbuf_get_width(pixbuf);
    decoded.height = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    // A point outside the image still yields the size, with the colour left at 0, 0, 0, 0.
    if (x >= 0 && y >= 0 && x < decoded.width && y < decoded.height) {
        // Rows can be padded, so a row's offset comes from the rowstride and not from width ×
        // channels.
        const guchar* pixel =
            gdk_pixbuf_read_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) + x * channels;
        decoded.r = pixel[0];
        decoded.g = pixel[1];
        decoded.b = pixel[2];
        // An image without an alpha channel counts as fully opaque.
        decoded.a = channels == 4 ? pixel[3] : 255;
    }
    g_object_unref(pixbuf);
    return decoded;
}

CanvasNode redSquareFrame(const std::string& title, double x, double y, double width, double height) {
    return CanvasNode::make(
        title, x, y, width, height,
        HTMLArtboardContent{"<style>html,body{margin:0;height:100%;background:rgb(0,0,255)}</style>"
                            "<div style=\"position:absolute;left:0;top:0;width:100px;height:100px;"
                            "background:rgb(255,0,0)\"></div>",
                            false, ""});
}

void CaptureWindowTest::SetUp() {
    ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run";
    m_window = std::make_unique<Gtk::Window>();
    m_window->set_title("Morvex capture test");
    m_window->set_default_size(320, 200);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    box->append(*Gtk::make_managed<Gtk::Label>("The person's own content"));
    m_host = Gtk::make_managed<OffscreenCaptureHost>();
    box->append(*m_host);
    m_window->set_child(*box);
    m_window->present();
    ASSERT_TRUE(runMainLoopUntil([&] { return m_host->isPresented(); })) << "the window was never shown";
    m_exporter = std::make_shared<CanvasPNGExporter>(m_queue, [this] { return m_host; });
}

void CaptureWindowTest::TearDown() {
    // The exporter's callback hands out m_host, a managed child of the window, so the exporter
    // goes first.
    m_exporter.reset();
    // TearDown also runs when SetUp stopped at the display check, before a window existed.
    if (m_window) m_window->destroy();
    m_window.reset();
}

Result<std::vector<std::uint8_t>>
CaptureWindowTest::waitForPNG(const std::function<void(PreviewCaptureService::PNGCompletion)>& start) {
    auto answer = waitForCallback<Result<std::vector<std::uint8_t>>>(start);
    // An empty optional means the callback was not called in time; an error from the capture
    // itself passes through below.
    if (!answer) return fail("The capture never answered.");
    return std::move(*answer);
}

} // namespace morvex::test
