#pragma once

#include "platform/GLibMainQueue.h"
#include "preview/CanvasPNGExporter.h"
#include "preview/OffscreenCaptureHost.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace Gtk {
class Window;
}

namespace morvex::test {

// A decoded PNG file, read back with gdk-pixbuf as any other program would.
struct DecodedPNG {
    int width = 0;
    int height = 0;
    int r = 0, g = 0, b = 0, a = 0;
};
// The file's size and its colour at (x, y); none when it does not decode.
std::optional<DecodedPNG> decodePNGFile(const std::filesystem::path& file, int x, int y);

// An HTML frame of `width` × `height` points: blue, with a red square of
// 100 × 100 CSS pixels at its top-left corner.
CanvasNode redSquareFrame(const std::string& title, double x, double y, double width, double height);

// A presented window holding a capture host, and an exporter rendering in it.
class CaptureWindowTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the main loop until the export or screenshot answers.
    Result<std::vector<std::uint8_t>>
    waitForPNG(const std::function<void(PreviewCaptureService::PNGCompletion)>& start);

    TempHome m_home;
    GLibMainQueue m_queue;
    std::unique_ptr<Gtk::Window> m_window;
    OffscreenCaptureHost* m_host = nullptr;
    std::shared_ptr<CanvasPNGExporter> m_exporter;
};

} // namespace morvex::test
