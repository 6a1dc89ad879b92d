/*
 * Finds out with real WebKit views which previews run in one web process and how long that process
 * lives. Views are opened through the fixture, joined to its group or kept apart, and each open
 * waits on the main loop until the page has finished, so that a process exists to be tested.
 * Sharing is proved by ending one view's process and watching whether the other page goes down
 * with it, so a test must load its pages again before it can ask a second time. Other checks count
 * web processes, or the groups' own contexts, before and after a change.
 */
#include "preview/PreviewBrowserView.h"
#include "preview/PreviewProcessGroup.h"
#include "tests/preview/WebProcessCensus.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>
#include <webkit/webkit.h>

namespace morvex::test {
namespace {

// One web view of a test, with what it reported.
struct GroupMember : PreviewBrowserDelegate {
    std::unique_ptr<PreviewBrowserView> browser;
    // Counts finished loads. A test that loads a second page sets it back to zero, or its wait
    // would be over before the new load ends.
    int finishes = 0;
    // The delegate sets this and does not clear it. A test that loads again must do so itself, or
    // shareOneProcess would take the old end for a new one.
    bool processTerminated = false;

    PolicyDecision decidePolicy(PreviewBrowser&, const std::string&, NavigationType) override {
        return PolicyDecision::allow;
    }
    void browserDidCommit(PreviewBrowser&) override {}
    void browserDidFinish(PreviewBrowser&) override { ++finishes; }
    void browserDidFail(PreviewBrowser&, const Error&) override {}
    void browserProcessDidTerminate(PreviewBrowser&) override { processTerminated = true; }
};

// isolatedStorage still hands the group to the view but gives it a data store of its own, so it
// shows that the group alone is not enough to share a process. noGroup passes null instead.
enum class Joining { sameGroup, isolatedStorage, noGroup };

class PreviewProcessGroupTest : public testing::Test {
  protected:
    // A fatal failure in SetUp keeps googletest from running the test body, which could make no
    // view without GTK.
    void SetUp() override { ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run"; }

    // A view with a page loaded, so that its web process is running.
    std::unique_ptr<GroupMember> open(Joining joining, bool pageScripts = true,
                                      const std::string& html = "<p>artboard</p>") {
        auto member = std::make_unique<GroupMember>();
        PreviewBrowserSettings settings;
        settings.allowsContentJavaScript = pageScripts;
        if (joining == Joining::isolatedStorage) settings.dataStore = std::make_shared<EphemeralDataStore>();
        member->browser =
            std::make_unique<PreviewBrowserView>(settings, joining == Joining::noGroup ? nullptr : m_group);
        // Set before the load starts, or a finish could go uncounted and the wait below would run
        // out. The browser gets the member's plain address, so the member must stay where it is;
        // the unique_ptr returned sees to that.
        member->browser->setDelegate(member.get());
        member->browser->loadHTML(html, "http://localhost/");
        EXPECT_TRUE(runMainLoopUntil([&] { return member->finishes > 0; }));
        return member;
    }

    // Whether the two views run in one web process: ending the process of
    // `killed` ends the page of `other` too, and only then.
    bool shareOneProcess(GroupMember& killed, GroupMember& other) {
        webkit_web_view_terminate_web_process(killed.browser->webView());
        // The question to the other page is worth something only after this process is known to
        // have ended; asked earlier, a doomed page could still answer.
        EXPECT_TRUE(runMainLoopUntil([&] { return killed.processTerminated; }));
        if (other.processTerminated) return true;
        // A page that answers a script after the other's process ended lives in another process.
        auto answer = waitForCallback<Result<std::string>>(
            [&](auto done) { other.browser->evaluateJavaScript("1 + 1", done); });
        // No answer in time, an error or a result other than 2 all count as a shared process, and
        // so does an end reported during the wait.
        return !(answer && *answer && **answer == "2") || other.processTerminated;
    }

    std::size_t webProcesses() const { return WebProcessCensus::take(getpid()).webProcessCount(); }

    TempHome m_home;
    // googletest makes a new fixture for each test, so the group starts without views of an
    // earlier one.
    std::shared_ptr<PreviewProcessGroup> m_group = std::make_shared<PreviewProcessGroup>();
};

TEST_F(PreviewProcessGroupTest, OnlyViewsOfTheSharedSessionJoinTheDocumentsProcess) {
    struct Case {
        Joining joining;
        bool sharesProcess;
    };
    const Case cases[] = {
        {Joining::sameGroup, true},
        {Joining::isolatedStorage, false},
        {Joining::noGroup, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.joining));
        // This one joins the group in every round, so the newcomer's way of joining decides the
        // result. Both are opened anew because shareOneProcess ends a process each time.
        auto first = open(Joining::sameGroup);
        auto newcomer = open(c.joining);
        EXPECT_EQ(shareOneProcess(*newcomer, *first), c.sharesProcess);
    }
}

TEST_F(PreviewProcessGroupTest, MoreViewsOfADocumentStartNoMoreProcesses) {
    std::vector<std::unique_ptr<GroupMember>> members;
    members.push_back(open(Joining::sameGroup));
    // Processes of earlier tests may still be ending, so the count may fall but must not grow.
    std::size_t processes = webProcesses();
    // A census that found nothing would let the comparison after the loop hold as 0 against 0.
    ASSERT_GE(processes, 1u);
    for (int i = 0; i < 5; ++i)
        members.push_back(open(Joining::sameGroup));
    EXPECT_LE(webProcesses(), processes);
    // Ends the process through the sixth view and looks at the first; the wait after it asks the
    // same of all six.
    EXPECT_TRUE(shareOneProcess(*members.back(), *members.front()));
    EXPECT_TRUE(runMainLoopUntil([&] {
        return std::ranges::all_of(members, [](const auto& member) { return member->processTerminated; });
    })) << "every view ran in the one process";
}

TEST_F(PreviewProcessGroupTest, TheFirstViewRetiresWhileTheOthersKeepTheProcess) {
    auto first = open(Joining::sameGroup);
    auto second = open(Joining::sameGroup);
    // The view that opened the process goes first. The group must drop it from its count, leaving
    // one of two, and offer the second view to newcomers instead.
    first.reset();
    EXPECT_EQ(m_group->livingViewCount(), 1u);
    EXPECT_EQ(m_group->relatedView(), second->browser->webView());
    auto third = open(Joining::sameGroup);
    EXPECT_TRUE(shareOneProcess(*third, *second)) << "a newcomer joins the survivor's process";
}

TEST_F(PreviewProcessGroupTest, AViewInTheSharedProcessKeepsItsOwnScriptSetting) {
    const std::string page = "<script>document.title = 'ran'</script>";
    auto scripted = open(Joining::sameGroup, true, page);
    auto still = open(Joining::sameGroup, false, page);
    auto titleOf = [](GroupMember& member) {
        auto answer = waitForCallback<Result<std::string>>(
            [&](auto done) { member.browser->evaluateJavaScript("document.title", done); });
        // Answers come as JSON text, so the title ran arrives in quotes and an empty title as a
        // pair of quotes. A missing answer gives a string without quotes, which matches neither
        // expectation.
        return answer && *answer ? **answer : std::string();
    };
    EXPECT_EQ(titleOf(*scripted), "\"ran\"");
    EXPECT_EQ(titleOf(*still), "\"\"") << "the related view's setting is not inherited";
    EXPECT_TRUE(shareOneProcess(*still, *scripted));
}

TEST_F(PreviewProcessGroupTest, PagesReloadedAfterTheProcessEndedShareOneProcessAgain) {
    auto first = open(Joining::sameGroup);
    auto second = open(Joining::sameGroup);
    ASSERT_TRUE(shareOneProcess(*second, *first));
    std::vector<GroupMember*> members{first.get(), second.get()};
    for (GroupMember* member : members) {
        // Both marks of the first round are cleared before loading, since the wait below and the
        // final check read them again.
        member->processTerminated = false;
        member->finishes = 0;
        member->browser->loadHTML("<p>again</p>", "http://localhost/");
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return first->finishes > 0 && second->finishes > 0; }));
    EXPECT_TRUE(shareOneProcess(*first, *second));
}

TEST_F(PreviewProcessGroupTest, TheProcessEndsWithTheLastViewOfTheGroup) {
    auto first = open(Joining::sameGroup);
    auto second = open(Joining::sameGroup);
    std::size_t processes = webProcesses();
    first.reset();
    EXPECT_FALSE(second->processTerminated) << "a view that is not the last keeps the process";
    EXPECT_EQ(webProcesses(), processes);
    second.reset();
    // The process goes some time after its last view, so the count is polled on the main loop and
    // not read once.
    EXPECT_TRUE(runMainLoopUntil([&] { return webProcesses() < processes; }))
        << "the process outlived its pages";
}

TEST_F(PreviewProcessGroupTest, AGroupWithoutLivingViewsStartsAfresh) {
    auto only = open(Joining::sameGroup);
    only.reset();
    // Null, not the address of the destroyed view: the next view would otherwise be related to
    // something that is gone.
    EXPECT_EQ(m_group->relatedView(), nullptr);
    auto next = open(Joining::sameGroup);
    EXPECT_EQ(m_group->relatedView(), next->browser->webView());
}

// Captures made in one pass make their groups before any of their views:
// each must count at once, or more than the most would start processes.
TEST_F(PreviewProcessGroupTest, GroupsOfTheirOwnCountFromTheirMakingUntilTheirContextGoes) {
    // Contexts made elsewhere in this run may still be alive, so the checks are on the difference
    // from this count.
    const int before = PreviewProcessGroup::ownContextsAlive();
    {
        std::vector<std::shared_ptr<PreviewProcessGroup>> groups;
        for (int index = 0; index < PreviewProcessGroup::kMostOwnContexts; ++index)
            groups.push_back(std::make_shared<PreviewProcessGroup>(PreviewProcessGroup::Context::ownContext));
        // A group made without ownContext has no context and adds nothing to the count. At the end
        // of the block the last references go, and the count must return to where it began.
        PreviewProcessGroup shared;
        EXPECT_EQ(shared.ownContext(), nullptr);
        EXPECT_EQ(PreviewProcessGroup::ownContextsAlive(), before + PreviewProcessGroup::kMostOwnContexts);
    }
    EXPECT_EQ(PreviewProcessGroup::ownContextsAlive(), before);
}

} // namespace
} // namespace morvex::test
