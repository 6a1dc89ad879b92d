/*
 * Tests the parts of AgentConversation that need no running agent: the title made from a prompt,
 * and the draft with its focus requests and observers. The conversations get no search paths and a
 * history folder that does not exist, which is enough because nothing is sent.
 */
#include "agent/AgentConversation.h"
#include "platform/ManualMainQueue.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

TEST(AgentThreadTitleTest, TitlesAThreadByTheFirstLineOfItsPrompt) {
    const std::string word70(70, 'w');
    const std::string exactly54 = "Make the primary button blue and the secondary one red";
    const std::string exactly55 = exactly54 + "!";
    ASSERT_EQ(exactly54.size(), 54u);
    struct Case {
        std::string name;
        std::string prompt;
        std::string expected;
    };
    // Up to 54 characters stay whole; a longer line is cut to at most 50 and gets an ellipsis. The
    // 55-character line loses " red!" and keeps exactly 50, while a single long word is cut
    // inside. Length counts visible characters: 53 letters, an "e" and its combining accent are 54
    // characters in 56 bytes, and the two code points of a flag count as one.
    const std::vector<Case> cases = {
        {"a short line is its own title", "Fix the header", "Fix the header"},
        {"a line break first gives the default", "\nFix the header", "New thread"},
        {"only the first of two lines", "Fix the header\nand the footer", "Fix the header"},
        {"a carriage return and line feed break once", "Fix\r\nit", "Fix"},
        {"a line separator breaks", "Fix\u2028it", "Fix"},
        {"54 characters stay whole", exactly54, exactly54},
        {"55 characters lose their last word", exactly55,
         "Make the primary button blue and the secondary one…"},
        {"one long word keeps 50 characters", word70, std::string(50, 'w') + "…"},
        {"leading spaces before one long word are kept in the 50", "   " + word70,
         "   " + std::string(47, 'w') + "…"},
        {"a short line keeps its leading spaces", "  indented", "  indented"},
        {"runs of spaces collapse when cut", "alpha    beta " + std::string(60, 'g'), "alpha beta…"},
        {"characters are what a reader sees", std::string(53, 'a') + "e\u0301",
         std::string(53, 'a') + "e\u0301"},
        {"a flag is one character", std::string(53, 'a') + "\U0001F1F3\U0001F1F4",
         std::string(53, 'a') + "\U0001F1F3\U0001F1F4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AgentConversation::threadTitle(c.prompt), c.expected);
    }
}

TEST(AgentConversationDraftTest, StagingAddsAPromptOnceAndAlwaysAsksForFocus) {
    ManualMainQueue queue;
    auto conversation = AgentConversation::create(queue, {}, "/nonexistent");
    struct Step {
        std::string before;
        std::string staged;
        std::string after;
    };
    // A blank draft is replaced, a draft that already contains the staged text stays as it is, and
    // otherwise the text is added after a blank line. The search respects case, so "resolve" does
    // not match "Resolve", and the trailing space of "First idea " is kept.
    const std::vector<Step> steps = {
        {"", "Resolve 2 comments", "Resolve 2 comments"},
        {" \n\t", "Resolve 2 comments", "Resolve 2 comments"},
        {"Resolve 2 comments", "Resolve 2 comments", "Resolve 2 comments"},
        {"Please also Resolve 2 comments now", "Resolve 2 comments", "Please also Resolve 2 comments now"},
        {"First idea ", "Second", "First idea \n\nSecond"},
        {"resolve 2 comments", "Resolve 2 comments", "resolve 2 comments\n\nResolve 2 comments"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.before + " + " + step.staged);
        conversation->setDraft(step.before);
        auto focusBefore = conversation->draftFocusRequest();
        conversation->stageDraft(step.staged);
        EXPECT_EQ(conversation->draft(), step.after);
        EXPECT_TRUE(conversation->draftFocusRequest().has_value());
        // The request has to differ from the one before even where the draft did not change.
        EXPECT_NE(conversation->draftFocusRequest(), focusBefore);
    }
}

TEST(AgentConversationDraftTest, ObserversHearOfEachChange) {
    ManualMainQueue queue;
    auto conversation = AgentConversation::create(queue, {}, "/nonexistent");
    std::vector<AgentConversation::Published> heard;
    auto subscription = conversation->observe([&](auto change) { heard.push_back(change); });
    conversation->setDraft("hello");
    conversation->setDraft("hello");
    subscription.cancel();
    conversation->setDraft("bye");
    // Three calls give one entry: the second sets the same text again, and the third comes after
    // the subscription was cancelled.
    EXPECT_EQ(heard, (std::vector<AgentConversation::Published>{AgentConversation::Published::draft}));
}

} // namespace
} // namespace morvex
