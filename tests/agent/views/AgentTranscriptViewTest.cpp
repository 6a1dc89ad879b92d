#include "agent/views/AgentTranscriptView.h"

#include "agent/AgentConversation.h"
#include "agent/AgentHistory.h"
#include "agent/views/AgentPanelView.h"
#include "agent/views/AgentTurnView.h"
#include "document/CanvasModel.h"
#include "platform/GLibMainQueue.h"
#include "platform/ManualMainQueue.h"
#include "store/AppStore.h"
#include "storybook/WorkspaceService.h"
#include "tests/agent/views/AgentPanelTestSupport.h"
#include "tests/store/StoreTestDoubles.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/window.h>

namespace morvex {
namespace {

using test::widgetsUnder;

constexpr int kMessages = 2000;

std::string promptText(int index) {
    return "Move the card " + std::to_string(index) + " next to the button";
}

// Prompts and answers in turn, every tenth answer after a tool call.
AgentConversationThread longThread() {
    AgentConversationThread thread;
    thread.id = Uuid::random();
    thread.provider = AgentProvider::claude;
    thread.title = "A long thread";
    thread.updated = Date::now();
    thread.directory = std::filesystem::temp_directory_path().string();
    for (int index = 0; index < kMessages; ++index) {
        AgentConversationEntry entry;
        entry.id = Uuid::random();
        if (index % 2 == 0) {
            entry.kind = AgentConversationEntry::Kind::user;
            entry.text = promptText(index);
        } else {
            if (index % 10 == 1) {
                AgentConversationEntry tool;
                tool.id = Uuid::random();
                tool.kind = AgentConversationEntry::Kind::tool;
                tool.title = "canvas_update_item";
                tool.status = "completed";
                thread.entries.push_back(tool);
            }
            entry.kind = AgentConversationEntry::Kind::reply;
            entry.text = "Done: the **card** now sits at `x = " + std::to_string(index) + "`.";
        }
        thread.entries.push_back(std::move(entry));
    }
    return thread;
}

// The agent panel of a tab whose document has one saved thread of 2,000
// messages, read from its file as a reopened document reads it.
class AgentTranscriptLongThreadTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(test::initGtk()) << "no display: run under xvfb-run";
        store = AppStore::create(AppStoreServices{
            .model = model,
            .canvasView = canvas,
            .queue = storeQueue,
            .workspaceService = WorkspaceService::create({.queue = storeQueue}),
            .agentConversation = nullptr,
            .makeWorkspaceDocuments = {},
        });
        auto history = AgentConversation::defaultHistoryDirectory();
        ASSERT_TRUE(AgentHistory::write(longThread(), history / (model.documentID().toString() + ".json"))
                        .has_value());
        conversation = AgentConversation::create(queue, {}, history);
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(285, 900);
        panel = std::make_unique<AgentPanelView>(*store, conversation);
        window->set_child(*panel);
        window->present();
        ASSERT_TRUE(test::runMainLoopUntil([&] {
            return !conversation->historyLoading() && conversation->turns().size() == kMessages / 2;
        }));
    }

    void TearDown() override {
        if (window) window->unset_child();
        panel.reset();
        window.reset();
        conversation.reset();
        AgentHistory::waitForPendingWork();
    }

    AgentTranscriptView& transcript() { return panel->transcript(); }

    // Lets the panel draw until the rows near the screen are built and the
    // view stays where it is for two frames in a row.
    void settle() {
        panel->update();
        int calmFrames = 0;
        for (int frame = 0; frame < 300 && calmFrames < 2; ++frame) {
            ASSERT_TRUE(test::waitForPaint(GTK_WIDGET(panel->gobj())));
            calmFrames = transcript().isSettling() ? 0 : calmFrames + 1;
        }
        ASSERT_EQ(calmFrames, 2) << "the transcript never came to rest";
    }

    // Whether a label reading `text` lies, at least in part, in the visible
    // stretch of the transcript.
    bool showsOnScreen(const std::string& text) {
        auto& scroller = transcript().scroller();
        for (auto* label : widgetsUnder<Gtk::Label>(transcript(), [&](Gtk::Label& label) {
                 return label.is_drawable() && label.get_text().raw() == text;
             })) {
            graphene_rect_t bounds;
            if (!gtk_widget_compute_bounds(GTK_WIDGET(label->gobj()), GTK_WIDGET(scroller.gobj()), &bounds))
                continue;
            if (bounds.origin.y + bounds.size.height > 0 && bounds.origin.y < scroller.get_height())
                return true;
        }
        return false;
    }

    // Scrolls to `value`, then lets the list measure what it built and place
    // the view again, until it comes to rest.
    void scrollTo(const std::function<double(Gtk::Adjustment&)>& value) {
        auto adjustment = transcript().scroller().get_vadjustment();
        for (int pass = 0; pass < 10; ++pass) {
            adjustment->set_value(value(*adjustment));
            settle();
            if (adjustment->get_value() == value(*adjustment)) return;
        }
    }

    std::size_t builtTurnRows() { return widgetsUnder<AgentTurnView>(transcript()).size(); }

    // The tallest stretch of the visible transcript that no drawn turn
    // covers: a turn whose view is not built yet shows as a blank.
    double largestBlankOnScreen() {
        auto& scroller = transcript().scroller();
        const double height = scroller.get_height();
        std::vector<std::pair<double, double>> covered;
        for (auto* view : widgetsUnder<AgentTurnView>(
                 transcript(), [](AgentTurnView& view) { return view.is_drawable(); })) {
            graphene_rect_t bounds;
            if (!gtk_widget_compute_bounds(GTK_WIDGET(view->gobj()), GTK_WIDGET(scroller.gobj()), &bounds))
                continue;
            covered.emplace_back(bounds.origin.y, bounds.origin.y + bounds.size.height);
        }
        std::sort(covered.begin(), covered.end());
        double reached = 0;
        double largest = 0;
        for (const auto& [top, bottom] : covered) {
            if (bottom <= 0 || top >= height) continue;
            largest = std::max(largest, top - reached);
            reached = std::max(reached, bottom);
        }
        return std::max(largest, height - reached);
    }

    test::TempHome home;
    ManualMainQueue storeQueue;
    GLibMainQueue queue;
    CanvasModel model{storeQueue};
    test::RecordingCanvasView canvas;
    std::shared_ptr<AppStore> store;
    std::shared_ptr<AgentConversation> conversation;
    std::unique_ptr<Gtk::Window> window;
    std::unique_ptr<AgentPanelView> panel;
};

// A screen of 900 pixels shows a handful of turns; the list builds those
// and a screen's worth around them, never the thousand of the thread.
constexpr std::size_t kMostBuiltTurnRows = 60;

TEST_F(AgentTranscriptLongThreadTest, OpensAtItsEndBuildingOnlyTheTurnsNearTheScreenAndScrollsToItsStart) {
    settle();
    const std::string last = promptText(kMessages - 2);
    const std::string first = promptText(0);
    EXPECT_TRUE(showsOnScreen(last)) << "a thread opens at its latest turn";
    EXPECT_FALSE(showsOnScreen(first));
    EXPECT_GT(builtTurnRows(), 0u);
    EXPECT_LE(builtTurnRows(), kMostBuiltTurnRows);
    EXPECT_TRUE(transcript().followsLatest());
    test::saveScreenshot(*panel, "agent-transcript-long-end.png");

    scrollTo([](Gtk::Adjustment& adjustment) { return adjustment.get_lower(); });
    EXPECT_TRUE(showsOnScreen(first));
    EXPECT_TRUE(showsOnScreen("Done: the card now sits at x = 1."))
        << "the first answer is drawn as markdown under its prompt";
    EXPECT_FALSE(showsOnScreen(last));
    EXPECT_LE(builtTurnRows(), kMostBuiltTurnRows);
    EXPECT_FALSE(transcript().followsLatest()) << "scrolled up, the view stays where the person put it";
    test::saveScreenshot(*panel, "agent-transcript-long-start.png");

    scrollTo([](Gtk::Adjustment& adjustment) { return adjustment.get_upper() - adjustment.get_page_size(); });
    EXPECT_TRUE(showsOnScreen(last));
    EXPECT_TRUE(showsOnScreen("Done: the card now sits at x = 1999."));
    EXPECT_FALSE(showsOnScreen(first));
    EXPECT_LE(builtTurnRows(), kMostBuiltTurnRows);
    EXPECT_TRUE(transcript().followsLatest()) << "back at the bottom, the view follows new answers again";
}

TEST_F(AgentTranscriptLongThreadTest, ScrollingUpAStepAFrameFindsEveryTurnOnScreenBuilt) {
    settle();
    // The turns coming into view are built ahead, a few a frame: no frame
    // shows a blank where a turn should be. Between two turns lie only
    // their margins.
    constexpr double kMostGapBetweenTurns = 40;
    auto adjustment = transcript().scroller().get_vadjustment();
    for (int frame = 0; frame < 60; ++frame) {
        adjustment->set_value(adjustment->get_value() - 120);
        ASSERT_TRUE(test::waitForPaint(GTK_WIDGET(panel->gobj())));
        ASSERT_LE(largestBlankOnScreen(), kMostGapBetweenTurns) << "frame " << frame;
    }
    EXPECT_LE(builtTurnRows(), kMostBuiltTurnRows);
    EXPECT_FALSE(transcript().followsLatest());
    // The list binds rows far beyond the screen and rebinds them as it
    // moves: turn views are put back only near the screen, where they are
    // seen, not out there, where they would be laid out for nothing. A
    // screen shows about five turns; four are built ahead on either side.
    constexpr std::size_t kMostTurnViewsWhileScrolling = 24;
    EXPECT_LE(builtTurnRows(), kMostTurnViewsWhileScrolling);
}

TEST_F(AgentTranscriptLongThreadTest, ANewThreadShowsTheEmptyConversationAndTheOldOneComesBackAtItsEnd) {
    settle();
    auto saved = conversation->threads().front();
    conversation->clearThread();
    settle();
    EXPECT_TRUE(transcript().emptyConversation().is_drawable());
    EXPECT_EQ(builtTurnRows(), 0u);
    EXPECT_FALSE(showsOnScreen(promptText(kMessages - 2)));

    conversation->openThread(saved);
    settle();
    EXPECT_FALSE(transcript().emptyConversation().is_drawable());
    EXPECT_TRUE(showsOnScreen(promptText(kMessages - 2)));
    EXPECT_LE(builtTurnRows(), kMostBuiltTurnRows);
}

} // namespace
} // namespace morvex
