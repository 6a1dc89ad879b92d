#pragma once

#include "platform/GLibMainQueue.h"
#include "preview/PreviewFrameView.h"
#include "tests/canvas/CanvasWindow.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/PngImage.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace morvex::test {

// The stand-in Storybook preview frame of tests/preview/fixtures/storybook.
std::string stubStorybookURL();
CanvasNode stubStory(const std::string& storyID, double width = 400, double height = 300);

// A shown canvas whose items are live artboard views, with what each view
// reported. Needs a display.
class PreviewCanvasTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    CanvasView& canvas() { return m_window->canvas(); }
    CanvasModel& model() { return m_window->model(); }
    Uuid add(const CanvasNode& item);
    PreviewFrameView& frame(const Uuid& id);
    // Runs the main loop until the item's page is shown.
    [[nodiscard]] bool waitUntilReady(const Uuid& id);
    // The page's answer to a script, as JSON; null when it failed.
    nlohmann::json evaluate(const Uuid& id, const std::string& script);
    // Saves the canvas as it is on screen into the build folder; empty when it cannot be read.
    std::vector<std::uint8_t> screenshot(const std::string& name);
    // Captures the canvas frame after frame until `shows` holds for what is on
    // screen (web views present their pages a few frames after they have
    // drawn them), and saves the last capture. None when it never does.
    std::optional<PngImage> screenshotShowing(const std::string& name,
                                              const std::function<bool(const PngImage&)>& shows);

    TempHome m_home;
    GLibMainQueue m_queue;
    std::unique_ptr<CanvasWindow> m_window;
    std::map<Uuid, std::vector<std::optional<ArtboardPreviewFailure>>> m_states;
};

} // namespace morvex::test
