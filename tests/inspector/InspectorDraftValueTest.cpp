/*
 * Checks drafts of typed text and the session that drops them together. A draft remembers the
 * owner, value and control it was typed for and is shown only while all three match. A session
 * reset empties its living drafts and tells them through onChange, which may itself start a new
 * draft.
 */
#include "store/InspectorDraftValue.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

TEST(InspectorDraftValueTest, ResetReachesEachLivingDraftOnceAndEmptiesTheSession) {
    InspectorDraftSession session;
    session.reset(); // nothing registered: nothing happens

    auto kept = std::make_shared<InspectorDraftValue>();
    int keptChanges = 0;
    kept->onChange = [&] { ++keptChanges; };
    // Registers the same draft three times, yet the reset below must notify it once.
    for (const char* text : {"1", "12", "123"})
        kept->edit(text, std::nullopt, "1", "count", &session);
    auto released = std::make_shared<InspectorDraftValue>();
    released->edit("x", std::nullopt, "\"a\"", "label", &session);
    // Gives up the test's reference before the reset, which must cope with a registered draft that
    // is gone.
    released.reset();

    // Drops whatever the edits counted, so that only the reset is measured.
    keptChanges = 0;
    session.reset();
    EXPECT_EQ(keptChanges, 1);
    EXPECT_FALSE(kept->text());
    EXPECT_EQ(kept->controlID(), "count");
    EXPECT_FALSE(session.hasDrafts());

    // Already without text: no change is published.
    kept->discardDraft();
    EXPECT_EQ(keptChanges, 1);
}

TEST(InspectorDraftValueTest, DraftGoesStaleWhenItsValueChanges) {
    auto owner = Uuid::random();
    auto draft = std::make_shared<InspectorDraftValue>();
    draft->edit("12", owner, "10", "width", nullptr);
    EXPECT_EQ(draft->shownText(owner, "10", "width"), "12");
    EXPECT_FALSE(draft->shownText(owner, "11", "width"));
    EXPECT_FALSE(draft->shownText(Uuid::random(), "10", "width"));
    EXPECT_FALSE(draft->shownText(std::nullopt, "10", "width"));
    EXPECT_FALSE(draft->shownText(owner, "10", "height"));
}

TEST(InspectorDraftValueTest, DraftRegisteringDuringResetLandsInTheNewSession) {
    InspectorDraftSession session;
    auto draft = std::make_shared<InspectorDraftValue>();
    draft->onChange = [&] {
        // Edits only when the text is gone; without this condition a change published by the edit
        // itself would start another edit.
        if (!draft->text()) draft->edit("again", std::nullopt, "", "c", &session);
    };
    draft->edit("first", std::nullopt, "", "c", &session);
    session.reset();
    EXPECT_EQ(draft->text(), "again");
    EXPECT_TRUE(session.hasDrafts());
}

} // namespace
} // namespace morvex
