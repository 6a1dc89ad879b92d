#pragma once

#include "canvas/CanvasView.h"
#include "document/CanvasModel.h"
#include "platform/GLibMainQueue.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Gtk {
class Window;
}

namespace morvex::test {

// A presented, undecorated window whose only child is a canvas view over a
// fresh model. Needs initGtk().
class CanvasWindow {
  public:
    explicit CanvasWindow(int width = 1200, int height = 800);
    ~CanvasWindow();
    CanvasWindow(const CanvasWindow&) = delete;
    CanvasWindow& operator=(const CanvasWindow&) = delete;

    CanvasModel& model() { return m_model; }
    CanvasView& canvas() { return *m_canvas; }
    Gtk::Window& window() { return *m_window; }

    // Runs the main loop until the canvas is mapped at its full size.
    [[nodiscard]] bool waitUntilShown();
    // Runs the main loop until the next frame has been drawn.
    [[nodiscard]] bool waitForFrame();
    // The canvas as drawn now, as PNG bytes; empty when it cannot be drawn.
    std::vector<std::uint8_t> renderPng();

  private:
    GLibMainQueue m_queue;
    CanvasModel m_model{m_queue};
    std::unique_ptr<Gtk::Window> m_window;
    std::unique_ptr<CanvasView> m_canvas;
};

} // namespace morvex::test
