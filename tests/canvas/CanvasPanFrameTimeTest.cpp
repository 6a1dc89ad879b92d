/*
 * Fills a real GTK window with a grid of 2,000 mixed items, pans across it by one scroll a frame,
 * and prints how long the frames took. Handlers on the widget's frame clock stamp each frame's
 * phases into one shared record, while a tick callback moves the pan forward. The core's own
 * recorder adds the times of placement and mounting passes. The checks cover the steps made and
 * that live and rasterized items still add up to the whole grid.
 */
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "tests/canvas/CanvasWindow.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <iostream>
#include <numeric>

namespace morvex::test {
namespace {

using Clock = std::chrono::steady_clock;

struct Summary {
    double mean = 0, median = 0, p95 = 0, worst = 0;
};

// Takes a copy because it sorts. No samples give all zeros. With an even number the median is the
// upper of the two middle values: of 4 samples, index 2.
Summary summarise(std::vector<double> samples) {
    Summary s;
    if (samples.empty()) return s;
    std::sort(samples.begin(), samples.end());
    s.mean = std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
    s.median = samples[samples.size() / 2];
    // For 300 samples the index is 300 * 95 / 100 = 285, the 286th smallest.
    s.p95 = samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
    s.worst = samples.back();
    return s;
}

std::ostream& operator<<(std::ostream& out, const Summary& s) {
    return out << "mean " << s.mean << " ms, median " << s.median << " ms, p95 " << s.p95 << " ms, worst "
               << s.worst << " ms";
}

// Measures, and prints, the frame time of a scripted pan across 2,000 items.
// A figure to watch, not a limit: nothing here fails on time.
TEST(CanvasPanFrameTimeTest, PanAcrossTwoThousandItems) {
    ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run";
    CanvasWindow window(1400, 900);
    ASSERT_TRUE(window.waitUntilShown());
    CanvasModel& model = window.model();
    CanvasView& canvas = window.canvas();
    {
        // The batch closes with this scope, before the counts below are read.
        ChangeBatch batch(model);
        for (int row = 0; row < 40; ++row)
            for (int column = 0; column < 50; ++column) {
                double x = column * 300, y = -row * 220;
                std::string title = "Item " + std::to_string(row * 50 + column);
                CanvasNode::Content content;
                // Of the columns 0 to 49, 17 leave remainder 0, 17 leave 1 and 16 leave 2. Over 40
                // rows that makes 680 stories, 680 HTML frames and 640 web pages.
                if (column % 3 == 0)
                    content = StoryArtboardContent{"http://127.0.0.1:6006", "s--" + title, {}, {}, {}};
                else if (column % 3 == 1)
                    content = HTMLArtboardContent{"<main></main>", false, "src/styles.css"};
                else
                    content = WebPageContent{"https://example.com"};
                model.add(CanvasNode::make(title, x, y, 240, 160, content), false);
            }
    }
    // The 640 web pages always run live; of the stories and frames only the
    // few the rules choose do, and every other one shows its still.
    ASSERT_EQ(canvas.core().artboards().size() + canvas.core().rasterizedFrameIDs().size(), 2000u);
    EXPECT_LE(canvas.core().artboards().size(), 640u + 16u);
    // The first item sits at the grid's left edge, where the pan begins.
    canvas.core().focusPerformanceFrame(model.items().front().id, 0.5);
    ASSERT_TRUE(window.waitForFrame());

    // A widget has a frame clock only once it is realized, so this comes after the window is
    // shown.
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(canvas.gobj()));
    ASSERT_NE(clock, nullptr);
    // Each frame runs the tick (the pan step and placement), layout, then
    // paint; the handlers connected here run after GTK's own for each phase.
    struct Timing {
        Clock::time_point frameStart, layoutDone, lastFrameEnd;
        std::vector<double> work, tickAndLayout, paint, intervals;
        bool on = false;
    } timing;
    auto since = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double, std::milli>(to - from).count();
    };
    // The plus turns a lambda without captures into a plain function pointer, as the cast in
    // G_CALLBACK needs. The swapped connection passes the timing record as the first argument.
    auto onBefore = +[](Timing* t) { t->frameStart = Clock::now(); };
    auto onLayout = +[](Timing* t) { t->layoutDone = Clock::now(); };
    auto onAfter = +[](Timing* t) {
        auto now = Clock::now();
        auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
        if (t->on) {
            t->work.push_back(ms(now - t->frameStart));
            t->tickAndLayout.push_back(ms(t->layoutDone - t->frameStart));
            t->paint.push_back(ms(now - t->layoutDone));
            // The first frame seen has no earlier end to measure from, so it adds no interval.
            if (t->lastFrameEnd != Clock::time_point{}) t->intervals.push_back(ms(now - t->lastFrameEnd));
        }
        t->lastFrameEnd = now;
    };
    gulong before = g_signal_connect_swapped(clock, "before-paint", G_CALLBACK(onBefore), &timing);
    gulong layout = g_signal_connect_swapped(clock, "layout", G_CALLBACK(onLayout), &timing);
    gulong after = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(onAfter), &timing);

    // One step per frame: 300 frames of 25 points cross the whole grid at scale 0.5.
    constexpr int kSteps = 300;
    struct Pan {
        CanvasViewCore* core;
        int step = 0;
    } pan{&canvas.core()};
    canvas.core().performance().start();
    timing.on = true;
    auto started = Clock::now();
    gtk_widget_add_tick_callback(
        GTK_WIDGET(canvas.gobj()),
        +[](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
            auto* p = static_cast<Pan*>(data);
            // The tick after the last step removes the callback. Until then it uses the pan record
            // on this stack frame, so the test must wait for the steps to finish.
            if (p->step >= kSteps) return G_SOURCE_REMOVE;
            ScrollInput scroll;
            // The grid is 49 * 300 + 240 = 14940 units wide, or 7470 points at scale 0.5; 300
            // steps of 25 cover 7500.
            scroll.dx = 25;
            p->core->scrollWheel(scroll);
            ++p->step;
            return G_SOURCE_CONTINUE;
        },
        &pan, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return pan.step >= kSteps; }, std::chrono::minutes(5)));
    // The step counter reaches its end during a tick, before that frame is painted. Waiting for a
    // frame lets the last step's layout and paint be recorded too.
    ASSERT_TRUE(window.waitForFrame());
    double wall = since(started, Clock::now());
    timing.on = false;
    // The handlers hold a pointer to a local record, so they must be gone before the function
    // ends.
    for (gulong handler : {before, layout, after})
        g_signal_handler_disconnect(clock, handler);
    auto& samples = canvas.core().performance().samples();
    canvas.core().performance().stop();

    // A name with no samples gives an empty list, which is then summed up as zeros; a pan may
    // cause no mounting pass at all.
    auto sampled = [&](const char* name) {
        auto found = samples.find(name);
        return found == samples.end() ? std::vector<double>{} : found->second;
    };
    std::cout << "[ MEASURE  ] pan across 2000 items at scale 0.5, " << kSteps << " steps in " << wall
              << " ms (" << wall / kSteps << " ms per step), " << timing.work.size() << " frames\n"
              << "[ MEASURE  ] frame work (before-paint to after-paint): " << summarise(timing.work) << "\n"
              << "[ MEASURE  ]   of which pan step, placement and layout: " << summarise(timing.tickAndLayout)
              << "\n"
              << "[ MEASURE  ]   of which drawing and rendering: " << summarise(timing.paint) << "\n"
              << "[ MEASURE  ] frame interval: " << summarise(timing.intervals) << "\n"
              << "[ MEASURE  ] placement per step (syncArtboardFrames): "
              << summarise(sampled("syncArtboardFrames")) << "\n"
              << "[ MEASURE  ] mounting passes during the pan: " << sampled("reload").size() << ", "
              << summarise(sampled("reload")) << std::endl;
    EXPECT_EQ(pan.step, kSteps);
    EXPECT_EQ(canvas.core().artboards().size() + canvas.core().rasterizedFrameIDs().size(), 2000u);
}

} // namespace
} // namespace morvex::test
