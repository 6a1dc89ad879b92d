/*
 * Tests how a process is read from a stat line and how it is then told apart from others.
 * parseProcessStat is fed hand-written lines with known answers, while ProcessIdentity and
 * processGroupMembers are tried on the test's own live process. Two ideas run through the cases:
 * an id counts only together with a start time, and malformed input gives an empty result.
 */
#include "platform/ProcessIdentity.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace morvex {
namespace {

TEST(ProcessIdentityTest, ParsesStatLines) {
    struct Case {
        const char* name;
        std::string line;
        std::optional<ProcessStat> expected;
    };
    // Begins at field 10 of a Linux stat line: ten zeros fill fields 10 to 19, then 1 and 0, so
    // 4242 lands in field 22, the start time. Adding or dropping a number here would shift it.
    std::string tail = " 0 0 0 0 0 0 0 0 0 0 1 0 4242 1000 200";
    std::vector<Case> cases{
        {"plain", "17 (bash) S 1 17 17 0 -1 4194560" + tail, ProcessStat{17, 'S', 1, 17, 17, 4242}},
        {"name with blanks and parentheses", "99 (a (b) c) R 5 6 7 0 -1 0" + tail,
         ProcessStat{99, 'R', 5, 6, 7, 4242}},
        {"zombie", "8 (x) Z 1 8 8 0 -1 0" + tail, ProcessStat{8, 'Z', 1, 8, 8, 4242}},
        {"cut short", "8 (x) S 1 8 8 0", std::nullopt},
        {"no name", "8 S 1 8 8", std::nullopt},
        {"not a number", "8 (x) S one 8 8 0 -1 0" + tail, std::nullopt},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        auto stat = parseProcessStat(item.line);
        ASSERT_EQ(stat.has_value(), item.expected.has_value());
        if (!stat) continue;
        EXPECT_EQ(stat->pid, item.expected->pid);
        EXPECT_EQ(stat->state, item.expected->state);
        EXPECT_EQ(stat->parentPid, item.expected->parentPid);
        EXPECT_EQ(stat->processGroup, item.expected->processGroup);
        EXPECT_EQ(stat->session, item.expected->session);
        EXPECT_EQ(stat->startTime, item.expected->startTime);
    }
}

TEST(ProcessIdentityTest, NamesOneLiveProcessByIdAndStartTime) {
    auto self = ProcessIdentity::of(getpid());
    ASSERT_TRUE(self);
    EXPECT_TRUE(self->isAlive());
    // The id is alive but the start time is one off, so this stands for a process that has since
    // reused the id.
    EXPECT_FALSE((ProcessIdentity{self->pid, self->startTime + 1}).isAlive());
    EXPECT_FALSE(ProcessIdentity::of(0));
    EXPECT_FALSE(ProcessIdentity::of(-1));
}

TEST(ProcessIdentityTest, GroupMembersNeedTheLeadersGroupAndALaterStart) {
    auto self = ProcessIdentity::of(getpid());
    ASSERT_TRUE(self);
    // Every member of this group started before a leader that claims to have
    // started at the end of time, so none of them can be that leader's.
    EXPECT_TRUE(processGroupMembers(ProcessIdentity{getpgrp(), ~0ull}).empty());
}

} // namespace
} // namespace morvex
