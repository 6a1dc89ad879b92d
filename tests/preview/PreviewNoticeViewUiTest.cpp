/*
 * Shows notices on a card that belongs to no window and reads back what a user would see: label
 * texts, buttons, the spinner and the image. The helpers walk the widget tree afresh on each call,
 * so a card can be given several notices in turn and every check sees its present state. Size
 * rules need an explicit measure and allocation, because no parent lays the card out. Button
 * presses are emitted as signals, so their callbacks have run by the time the next line checks
 * them.
 */
#include "preview/PreviewNoticeView.h"
#include "store/PreviewHealthNotice.h"
#include "tests/support/ui/WebViewWindow.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <string>
#include <vector>

namespace morvex::test {
namespace {

// The shown descendants of a type, in tree order.
template <typename W> void collect(Gtk::Widget& root, std::vector<W*>& found) {
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        // get_visible() tells only the widget's own flag, so a label inside a hidden box still
        // reports true. Skipping the hidden parent leaves out its whole subtree.
        if (!child->get_visible()) continue;
        // A match is stored before its children are visited, so a parent comes before its
        // descendants, and matches nested in matches are found too.
        if (auto* typed = dynamic_cast<W*>(child)) found.push_back(typed);
        collect(*child, found);
    }
}

template <typename W> std::vector<W*> shown(Gtk::Widget& root) {
    std::vector<W*> found;
    collect(root, found);
    return found;
}

// A button made with a text holds it in a child label. Labels directly under a button are left
// out, so captions do not mix with the notice's own lines.
std::vector<std::string> labelTexts(Gtk::Widget& card) {
    std::vector<std::string> texts;
    for (auto* label : shown<Gtk::Label>(card))
        if (!dynamic_cast<Gtk::Button*>(label->get_parent())) texts.push_back(label->get_text());
    return texts;
}

std::vector<Gtk::Button*> buttons(Gtk::Widget& card) {
    return shown<Gtk::Button>(card);
}

// Has both a retry title and details, which is what makes both buttons appear. Tests alter the
// details of a copy to reach the other layouts.
PreviewNotice failedLoad() {
    return {"Reconnecting preview…", "Your design is preserved.", "wifi.slash", false, "Retry preview", true,
            "Connection refused"};
}

class PreviewNoticeViewTest : public testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so no widget is built without a
        // display.
        if (!initGtk()) GTEST_SKIP() << "no display";
    }

    // Lays the card out at the size its host gives it, as the artboard does.
    static void allocate(PreviewNoticeView& card, int width, int height) {
        // The measured sizes are thrown away. The calls are made because GTK expects a widget to
        // be measured before it is allocated, and the height is asked for the given width since
        // wrapped text depends on it.
        int minimum = 0, natural = 0, baseline = -1;
        card.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
        card.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, baseline, baseline);
        card.size_allocate(Gtk::Allocation(0, 0, width, height), -1);
    }

    static void press(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }
};

TEST_F(PreviewNoticeViewTest, TooSmallACardKeepsOnlyItsHeader) {
    struct Case {
        int width;
        int height;
        bool explains;
    };
    // Both limits are inclusive: 200 by 90 still explains. The last two rows miss one limit by a
    // single pixel while the other side has ample room, so each limit is tested alone.
    const std::vector<Case> cases = {{400, 300, true}, {200, 90, true}, {199, 300, false}, {400, 89, false}};
    for (const auto& c : cases) {
        PreviewNoticeView card;
        card.show(failedLoad(), false);
        allocate(card, c.width, c.height);
        EXPECT_EQ(card.showsExplanation(), c.explains) << c.width << "×" << c.height;
    }
}

TEST_F(PreviewNoticeViewTest, OverTheLastPictureTheHeaderNamesThePictureAndTheTextCarriesTheTitle) {
    PreviewNoticeView card;
    auto offline = *previewHealthNotice(PreviewHealth::offline);
    card.show(offline, true);
    EXPECT_EQ(labelTexts(card),
              (std::vector<std::string>{"Last successful preview",
                                        "Preview is offline. Reconnecting automatically."}));
    card.show(offline, false);
    EXPECT_EQ(labelTexts(card),
              (std::vector<std::string>{"Preview is offline", "Reconnecting automatically."}));
    EXPECT_TRUE(buttons(card).empty()) << "a health notice offers no buttons";
}

TEST_F(PreviewNoticeViewTest, TheFirstLineOfWhatWentWrongShowsUnderTheTitle) {
    PreviewNoticeView card;
    auto failed = failedLoad();
    // The leading line break and the spaces around the text are trimmed, and the second line is
    // dropped, which leaves "invalid language tag: C".
    failed.details = "\n  invalid language tag: C \nDateTimeFormat@[native code]";
    card.show(failed, false);
    EXPECT_EQ(labelTexts(card), (std::vector<std::string>{"Reconnecting preview…", "invalid language tag: C",
                                                          "Your design is preserved."}));
    card.show(failed, true);
    EXPECT_EQ(labelTexts(card),
              (std::vector<std::string>{"Last successful preview", "invalid language tag: C",
                                        "Reconnecting preview…. Your design is preserved."}));
    // Absent details and details of blank lines alone must give the same labels, with no empty
    // label left showing.
    for (std::optional<std::string> nothing :
         {std::optional<std::string>(), std::optional<std::string>(" \n\n")}) {
        failed.details = nothing;
        card.show(failed, false);
        EXPECT_EQ(labelTexts(card),
                  (std::vector<std::string>{"Reconnecting preview…", "Your design is preserved."}));
    }
}

TEST_F(PreviewNoticeViewTest, ABusyNoticeShowsASpinnerInsteadOfItsSymbol) {
    PreviewNoticeView card;
    card.show(*previewHealthNotice(PreviewHealth::starting), false);
    EXPECT_EQ(shown<Gtk::Spinner>(card).size(), 1u);
    EXPECT_TRUE(shown<Gtk::Image>(card).empty());
    // The same card is reused, so the spinner of the earlier notice has to go when the next one is
    // not busy.
    card.show(*previewHealthNotice(PreviewHealth::offline), false);
    EXPECT_TRUE(shown<Gtk::Spinner>(card).empty());
    EXPECT_EQ(shown<Gtk::Image>(card).size(), 1u);
}

TEST_F(PreviewNoticeViewTest, EachButtonCallsOnlyItsOwnAction) {
    PreviewNoticeView card;
    std::vector<std::string> calls;
    card.retry = [&] { calls.push_back("retry"); };
    card.help = [&] { calls.push_back("help"); };
    card.show(failedLoad(), false);
    auto offered = buttons(card);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0]->get_label(), "Retry preview");
    EXPECT_EQ(offered[1]->get_label(), "Details…");
    // Pressed in reverse of their order on the card, so the recorded calls show which button ran
    // which action.
    press(*offered[1]);
    press(*offered[0]);
    EXPECT_EQ(calls, (std::vector<std::string>{"help", "retry"}));

    // Without details the second button goes, although the help callback is still set.
    auto withoutDetails = failedLoad();
    withoutDetails.details.reset();
    card.show(withoutDetails, false);
    ASSERT_EQ(buttons(card).size(), 1u);
    EXPECT_EQ(buttons(card)[0]->get_label(), "Retry preview");
}

} // namespace
} // namespace morvex::test
