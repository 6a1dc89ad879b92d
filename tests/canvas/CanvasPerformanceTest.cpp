/*
 * Feeds a display-cadence recorder hand-made timestamps and checks the intervals, hitches, samples
 * and reports it derives from them. Time comes from a manual queue, so results can be compared
 * exactly. The usual path is to start the recorder, pass in frames and camera inputs in the order
 * they would arrive, and then read its cadence, samples or JSON report. Starting again wipes the
 * earlier recording, which lets table-driven cases share one recorder.
 */
#include "canvas/CanvasPerformance.h"

#include "platform/ManualMainQueue.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace morvex {
namespace {

using namespace std::chrono_literals;
using Phase = std::string;

class CanvasPerformanceTest : public testing::Test {
  protected:
    // A moment `milliseconds` after the queue's start.
    CanvasPerformance::TimePoint at(double milliseconds) const {
        // The explicit cast is needed because chrono does not turn a fractional count into whole
        // clock ticks by itself; anything finer than a tick is cut off.
        return start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double, std::milli>(milliseconds));
    }
    // A display frame arriving at `milliseconds`, its timestamp the same moment.
    void frame(double milliseconds, double targetMilliseconds = 20) {
        recorder.displayCallback(at(milliseconds), CanvasPerformance::Seconds(targetMilliseconds / 1000),
                                 at(milliseconds));
    }
    // Throws when no interval was recorded for the phase, so a wrong phase fails the test instead
    // of reading as zeros.
    const CanvasPerformance::Cadence& cadence(const std::string& phase) const {
        return recorder.cadence().at(phase);
    }

    // Declared first because both members below are initialised from it, and destroyed after the
    // recorder that refers to it.
    ManualMainQueue queue;
    CanvasPerformance::TimePoint start = queue.now();
    CanvasPerformance recorder{queue};
};

TEST_F(CanvasPerformanceTest, JudgesHitchesAgainstOneAndAHalfTargetIntervals) {
    struct Case {
        double gapMs;
        int hitches;
        int missedTicks;
    };
    // With a 20 ms target the limit is 30 ms, and 30 itself is a hitch. The missed ticks fit the
    // gap in targets, rounded half up, less one: 48 / 20 = 2.4 gives 2 - 1 = 1, while 50 / 20 =
    // 2.5 gives 3 - 1 = 2.
    const Case cases[] = {
        {20, 0, 0}, {29.8, 0, 0}, {30, 1, 1}, {48, 1, 1}, {50, 1, 2}, {100, 1, 4},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.gapMs);
        recorder.start();
        // The first frame has no predecessor and only sets the baseline, so two frames give one
        // interval.
        frame(0);
        frame(test.gapMs);
        EXPECT_EQ(cadence("idle").callbacks, 1);
        EXPECT_EQ(cadence("idle").hitches, test.hitches);
        EXPECT_EQ(cadence("idle").estimatedMissedTicks, test.missedTicks);
        ASSERT_EQ(recorder.worstHitches().size(), std::size_t(test.hitches));
        if (test.hitches) {
            EXPECT_DOUBLE_EQ(recorder.worstHitches()[0].gapMs, test.gapMs);
            EXPECT_DOUBLE_EQ(recorder.worstHitches()[0].targetMs, 20);
            EXPECT_FALSE(recorder.worstHitches()[0].mountedViews) << "idle hitches name no mounted views";
        }
    }
}

TEST_F(CanvasPerformanceTest, AttributesAnIntervalToThePhaseOfItsGoverningInput) {
    // The previous frame arrives at 1000 ms and the next one target interval later.
    struct Case {
        const char* name;
        double inputAtMs;
        double targetMs;
        Phase phase;
    };
    // Both windows include their far end: an input exactly 80 ms old still means zoom, one exactly
    // 300 ms old still means settling. An input after the previous frame governs up to one target
    // interval on: 1010 lies before 1016.7, 1020 does not.
    const Case cases[] = {
        {"80 ms before the previous frame", 920, 20, "zoom"},
        {"81 ms before", 919, 20, "settling"},
        {"300 ms before", 700, 20, "settling"},
        {"301 ms before", 699, 20, "idle"},
        {"after the previous frame, within one interval", 1010, 16.7, "zoom"},
        {"later than one interval after it", 1020, 16.7, "idle"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        recorder.start();
        bool before = test.inputAtMs < 1000;
        if (before) recorder.noteCameraInput(CanvasPerformance::CameraInput::zoom, at(test.inputAtMs), 7);
        frame(1000, test.targetMs);
        if (!before) recorder.noteCameraInput(CanvasPerformance::CameraInput::zoom, at(test.inputAtMs), 7);
        // Late enough to be a hitch, so the hitch shows what governed it.
        frame(1000 + 2 * test.targetMs, test.targetMs);
        ASSERT_TRUE(recorder.cadence().contains(test.phase));
        EXPECT_EQ(cadence(test.phase).callbacks, 1);
        ASSERT_EQ(recorder.worstHitches().size(), 1u);
        EXPECT_EQ(recorder.worstHitches()[0].phase, test.phase);
        // Settling still belongs to the camera input, so it carries the mounted view count and a
        // camera sample just as zoom does.
        EXPECT_EQ(recorder.worstHitches()[0].mountedViews.has_value(), test.phase != "idle");
        EXPECT_EQ(recorder.samples().contains("cameraDisplayCallbackInterval"), test.phase != "idle");
    }
}

TEST_F(CanvasPerformanceTest, KeepsTheTwelveWorstHitchesInTheOrderTheyHappened) {
    recorder.start();
    double now = 0;
    frame(now);
    auto hitch = [&](double gap) {
        now += gap;
        frame(now);
    };
    // Twelve hitches, two of them equal.
    for (double gap : {40.0, 41.0, 42.0, 43.0, 44.0, 45.0, 46.0, 47.0, 48.0, 49.0, 50.0, 50.0})
        hitch(gap);
    const auto& worst = recorder.worstHitches();
    ASSERT_EQ(worst.size(), 12u);
    // The list runs from the largest gap to the smallest; time decides only between equal gaps.
    EXPECT_EQ(worst[0].gapMs, 50);
    EXPECT_LT(worst[0].offsetMs, worst[1].offsetMs) << "equal gaps keep the order they happened in";

    hitch(40);
    EXPECT_EQ(worst.back().gapMs, 40) << "a gap equal to the smallest is not admitted";
    // The kept 40 ms gap is the first one of all. The refused one began at 545 ms, the sum of the
    // twelve gaps before it.
    EXPECT_LT(worst.back().offsetMs, 50);
    hitch(40.5);
    ASSERT_EQ(worst.size(), 12u);
    EXPECT_EQ(worst.back().gapMs, 40.5) << "a larger gap replaces the smallest";
    // Hitches that are not in the list are counted too: twelve, then 40 and 40.5.
    EXPECT_EQ(cadence("idle").hitches, 14);
}

TEST_F(CanvasPerformanceTest, ReportsPercentilesWithoutInterpolation) {
    struct Case {
        std::vector<double> samples;
        double p50;
        double p95;
        double p99;
        double max;
    };
    // The expected values match the element at floor(p * (n - 1)) of the sorted samples. For ten
    // samples p95 gives floor(8.55) = 8, which holds 9; for two samples even p99 gives index 0, so
    // 3 and not 7.
    const Case cases[] = {
        {{5}, 5, 5, 5, 5},
        {{7, 3}, 3, 3, 3, 7},
        {{4, 9, 1, 10, 6, 2, 8, 3, 7, 5}, 5, 9, 9, 10},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.samples.size());
        recorder.start();
        for (double sample : test.samples)
            recorder.record("reload", sample);
        auto report = recorder.report().at("reload");
        EXPECT_EQ(report["count"], test.samples.size());
        EXPECT_EQ(report["p50Ms"], test.p50);
        EXPECT_EQ(report["p95Ms"], test.p95);
        EXPECT_EQ(report["p99Ms"], test.p99);
        EXPECT_EQ(report["maxMs"], test.max);
    }
}

TEST_F(CanvasPerformanceTest, CountsSamplesStrictlyOverEachBudget) {
    recorder.start();
    // Close values straddle each budget. 16.67 is still within the first and 16.68 is over it,
    // which leaves five of six; 33.34 and 100.0 are likewise within theirs. The sum is 300.14, so
    // the mean is 50.0233.
    for (double sample : {16.67, 16.68, 33.34, 33.35, 100.0, 100.1})
        recorder.record("cameraPan", sample);
    auto report = recorder.report().at("cameraPan");
    EXPECT_EQ(report["over16ms"], 5);
    EXPECT_EQ(report["over33ms"], 3);
    EXPECT_EQ(report["over100ms"], 1);
    EXPECT_NEAR(report["meanMs"].get<double>(), 50.0233, 0.001);
}

TEST_F(CanvasPerformanceTest, KeepsTheFirstTenThousandSamplesOfEachName) {
    recorder.start();
    // Runs one past the limit. The extra value is refused and nothing older is pushed out, so the
    // last one kept is the limit minus one.
    for (std::size_t i = 0; i <= CanvasPerformance::kSampleLimit; ++i)
        recorder.record("reload", double(i));
    recorder.record("cameraZoom", 1);
    EXPECT_EQ(recorder.samples().at("reload").size(), CanvasPerformance::kSampleLimit);
    EXPECT_EQ(recorder.samples().at("reload").back(), double(CanvasPerformance::kSampleLimit - 1));
    EXPECT_EQ(recorder.samples().at("cameraZoom").size(), 1u);
}

TEST_F(CanvasPerformanceTest, MeasuresABodyThatThrows) {
    recorder.start();
    // The sample has to be taken while the exception leaves the body, and the exception must still
    // reach the caller. The body moves the manual clock, which makes the duration exact.
    EXPECT_THROW(recorder.measure("reload",
                                  [&] {
                                      queue.advance(5ms);
                                      throw std::runtime_error("failed");
                                  }),
                 std::runtime_error);
    ASSERT_EQ(recorder.samples().at("reload").size(), 1u);
    EXPECT_EQ(recorder.samples().at("reload")[0], 5);
}

TEST_F(CanvasPerformanceTest, KeepsTheStoppedRecordingUntilTheNextStart) {
    recorder.start();
    recorder.noteCameraInput(CanvasPerformance::CameraInput::pan, at(0), 2);
    recorder.record("reload", 3);
    recorder.stop();
    recorder.record("reload", 4);
    EXPECT_FALSE(recorder.enabled());
    EXPECT_EQ(recorder.report()["reload"]["count"], 1) << "a sample after stop is dropped";
    EXPECT_EQ(recorder.stutterReport()["cameraInputs"]["pan"], 1);

    recorder.start();
    EXPECT_TRUE(recorder.report().empty());
    EXPECT_TRUE(recorder.stutterReport()["cameraInputs"].empty());
}

TEST_F(CanvasPerformanceTest, TimesInputToTheNextFrameFromTheFirstInputOfABurst) {
    recorder.start();
    frame(0);
    recorder.noteCameraInput(CanvasPerformance::CameraInput::pan, at(3), 1);
    recorder.noteCameraInput(CanvasPerformance::CameraInput::pan, at(9), 1);
    frame(20);
    frame(40);
    // The wait runs from the input at 3 ms to the frame at 20 ms, hence 17 and not the 11 of the
    // later input. The frame at 40 ms has no input waiting and adds no sample.
    ASSERT_EQ(recorder.samples().at("inputToNextDisplayCallback").size(), 1u);
    EXPECT_EQ(recorder.samples().at("inputToNextDisplayCallback")[0], 17);
    EXPECT_EQ(recorder.samples().at("displayFrameInterval").size(), 2u);
}

TEST_F(CanvasPerformanceTest, RecordsDispatchDelayOnlyForEventsOfTheLastMinute) {
    struct Case {
        double eventAgoMs;
        bool recorded;
    };
    // The minute excludes its far end, and an event stamped after its own handling, here by 1 ms,
    // is dropped as well.
    const Case cases[] = {{0, true}, {5, true}, {59'999, true}, {60'000, false}, {-1, false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.eventAgoMs);
        recorder.start();
        recorder.noteCameraInput(CanvasPerformance::CameraInput::zoom, at(60'000), 1,
                                 at(60'000 - test.eventAgoMs));
        EXPECT_EQ(recorder.samples().contains("inputDispatchDelay"), test.recorded);
    }
}

TEST_F(CanvasPerformanceTest, FollowsTheDisplayOnlyWhileRecording) {
    struct Link : DisplayLink {
        explicit Link(bool& alive) : alive(alive) { alive = true; }
        ~Link() override { alive = false; }
        bool& alive;
    };
    // Declared before the recorder that may own a link, because the link's destructor writes to
    // it.
    bool linkAlive = false;
    DisplayTickHandler tick;
    // The factory passes the recorder's tick handler to the test, which then plays the display by
    // calling it.
    CanvasPerformance followed(queue, [&](DisplayTickHandler handler) {
        tick = std::move(handler);
        return std::make_unique<Link>(linkAlive);
    });

    followed.start();
    EXPECT_FALSE(followed.displayLinkAttached()) << "a plain start follows no display";
    followed.startFollowingDisplay();
    EXPECT_TRUE(followed.displayLinkAttached());
    EXPECT_TRUE(linkAlive);
    tick({at(0), CanvasPerformance::Seconds(0.02)});
    queue.advance(50ms);
    tick({at(50), CanvasPerformance::Seconds(0.02)});
    EXPECT_EQ(followed.cadence().at("idle").hitches, 1);
    EXPECT_FALSE(followed.samples().at("mainLoopDelay").empty()) << "the heartbeat runs while recording";

    followed.stop();
    EXPECT_FALSE(linkAlive);
    EXPECT_EQ(queue.pendingCount(), 0u) << "stopping ends the heartbeat";
    // The report tells whether a display was followed during the recording, so it stays true
    // although the link is gone.
    EXPECT_TRUE(followed.stutterReport()["displayLinkAttached"].get<bool>());
}

TEST_F(CanvasPerformanceTest, StutterReportCarriesItsFixedEntries) {
    recorder.start();
    recorder.noteCameraInput(CanvasPerformance::CameraInput::pan, at(0), 4);
    // The input is 10 ms old at this frame, so the 45 ms interval that follows belongs to pan. 45
    // / 20 = 2.25 rounds to 2, which makes one missed tick.
    frame(10);
    frame(55);
    auto report = recorder.stutterReport();
    EXPECT_EQ(report["hitchThresholdIntervals"], 1.5);
    EXPECT_EQ(report["cameraInputWindowMs"], 80);
    EXPECT_EQ(report["cameraSettlingWindowMs"], 300);
    EXPECT_EQ(report["measurement"],
              "Main-thread display callback cadence. WebKit presentation is not directly observed.");
    EXPECT_EQ(report["phases"]["pan"],
              (nlohmann::json{{"callbacks", 1}, {"hitches", 1}, {"estimatedMissedTicks", 1}}));
    auto hitch = report["worstHitches"].at(0);
    EXPECT_EQ(hitch["phase"], "pan");
    EXPECT_EQ(hitch["callbackGapMs"], 45);
    EXPECT_EQ(hitch["targetIntervalMs"], 20);
    // The offset marks where the gap begins, counted from the start of the recording, and not the
    // late frame at 55 ms.
    EXPECT_EQ(hitch["offsetMs"], 10);
    EXPECT_EQ(hitch["mountedViewsAtLastInput"], 4);
}

} // namespace
} // namespace morvex
