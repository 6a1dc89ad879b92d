#pragma once

#include "platform/ManualMainQueue.h"
#include "tests/preview/PreviewFakes.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <memory>

namespace morvex::test {

CanvasNode storyItem(StringMap args = {}, std::string base = "http://127.0.0.1:6006");
CanvasNode htmlContentItem(std::string html = "<main>Hi</main>",
                           std::optional<HTMLCanvasKind> kind = std::nullopt);
CanvasNode webPageItem(std::string url = "https://example.com/");

// One live artboard view without a display: the core over a recording
// surface, a fake web view and a manual clock.
class PreviewCoreTest : public testing::Test {
  protected:
    // What one test finds never yielding is no other test's.
    void TearDown() override;
    void make(const CanvasNode& item, FrameViewSetup setup = {});
    PreviewFrameViewCore& core() { return *m_view->core; }
    TestFrameView& view() { return *m_view; }
    FakeBrowser& browser() { return static_cast<FakeBrowser&>(*core().webView()); }
    // The canvas's update with the item as it is now, or changed.
    void update(std::optional<PreviewNotice> notice = std::nullopt, bool placeholder = false);
    // The page of a story reports its render state as its reporter would.
    bool post(const std::string& state, const std::string& extra = "");
    // Runs the hand-off of a ready page to its end.
    void completeHandoff();
    // Loads, renders and hands off the current page.
    void becomeReady();
    // Answers the read of the story's controls that a page's first snapshot
    // waits for, with none; false when no read is waiting.
    bool answerStoryControls();
    void advance(int milliseconds) { m_queue.advance(std::chrono::milliseconds(milliseconds)); }

    TempHome m_home;
    ManualMainQueue m_queue;
    RecordingFrameSurface m_surface;
    CanvasNode m_item;
    std::unique_ptr<TestFrameView> m_view;
};

} // namespace morvex::test
