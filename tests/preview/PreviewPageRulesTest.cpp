/*
 * Tests the rules that decide what a preview page is given and what is accepted from it: which
 * scripts are injected, which messages are read, what covers the page, where a navigation goes and
 * when the page may have the keyboard. No browser or window takes part. Each test fills a plain
 * state value, passes it to one function and compares the result, mostly from a table whose rows
 * differ in the condition under test. The tests share no state and can run in any order.
 */
#include "preview/NavigationPolicy.h"
#include "preview/PreviewCovers.h"
#include "preview/PreviewFocusPolicy.h"
#include "preview/PreviewMessage.h"
#include "preview/PreviewScriptSources.h"
#include "preview/PreviewScripts.h"
#include "tests/preview/PreviewFakes.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

// Which scripts a plan holds, by their first distinguishing words, in order.
std::vector<std::string> scriptNames(const PreviewScriptPlan& plan) {
    std::vector<std::string> names;
    // Looks for the known source anywhere in the script, because a plan may put text around it,
    // such as the token line before the reporter or the arguments after the applier.
    auto contains = [](const UserScript& script, std::string_view part) {
        return script.source.find(part) != std::string::npos;
    };
    for (const auto& script : plan.scripts) {
        std::string when = script.time == UserScriptTime::documentStart ? "start:" : "end:";
        // The first match wins, so each script gives exactly one name. One that matches nothing
        // becomes "?", which no expected list contains, so an unknown script fails the test
        // instead of going unnoticed.
        if (contains(script, previewScripts::snapshotRuntime()))
            names.push_back(when + "shim");
        else if (contains(script, previewScripts::diagnosticsRecorder()))
            names.push_back(when + "diagnostics");
        else if (contains(script, previewScripts::pausedInteraction()))
            names.push_back(when + "paused");
        else if (contains(script, previewScripts::stateReporter()))
            names.push_back(when + "reporter");
        else if (contains(script, previewScripts::viteOverlayRemover()))
            names.push_back(when + "overlay");
        else if (contains(script, previewScripts::argsApplier()))
            names.push_back(when + "applier");
        else if (contains(script, previewScripts::wheelPassThrough()))
            names.push_back(when + "wheel");
        else
            names.push_back(when + "?");
    }
    return names;
}

TEST(PreviewScriptsTest, EachKindOfViewGetsItsScriptsInOrder) {
    struct Case {
        const char* view;
        PreviewScriptContext context;
        std::vector<std::string> scripts;
        bool handler;
    };
    // The flags are positional, in the order live, presentation, worker, cached, typed. The token
    // is set for every row, so it plays no part in the differences between plans.
    auto context = [](bool live, bool presentation, bool worker, bool cached, bool typed) {
        PreviewScriptContext c;
        c.livePreview = live;
        c.presentationPreview = presentation;
        c.snapshotWorker = worker;
        c.showsCachedHTML = cached;
        c.token = "TOKEN";
        if (typed) c.typedArgs = {{"count", 3}};
        return c;
    };
    // Typed args add the applier only to a live story: the HTML frame row has them and gets
    // diagnostics alone. Cached markup gets no scripts even with every flag set. In each row the
    // handler is registered exactly when the plan holds the reporter or the wheel script, the two
    // that go with messages from the page.
    const Case cases[] = {
        {"story",
         context(true, false, false, false, false),
         {"start:diagnostics", "start:paused", "start:reporter", "end:overlay"},
         true},
        {"story with typed args",
         context(true, false, false, false, true),
         {"start:diagnostics", "start:paused", "start:reporter", "end:overlay", "end:applier"},
         true},
        {"web page or HTML frame", context(false, false, false, false, true), {"start:diagnostics"}, false},
        {"presented HTML frame",
         context(false, true, false, false, false),
         {"start:diagnostics", "end:wheel"},
         true},
        {"presented story worker",
         context(true, true, true, false, false),
         {"start:shim", "start:diagnostics", "end:wheel", "start:paused", "start:reporter", "end:overlay"},
         true},
        {"cached markup", context(true, true, true, true, true), {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view);
        PreviewScriptPlan plan = previewScriptPlan(c.context);
        EXPECT_EQ(scriptNames(plan), c.scripts);
        EXPECT_EQ(plan.registersPreviewHandler, c.handler);
    }
}

TEST(PreviewScriptsTest, ReporterCarriesTheTokenAndTheApplierItsValues) {
    PreviewScriptContext context;
    context.livePreview = true;
    context.token = "4F1C7E0A-0000-4000-8000-000000000001";
    context.typedArgs = {{"count", 3}};
    context.typedGlobals = {{"theme", "dark"}};
    // Given out of order on purpose: the applier must receive them sorted, as ["alpha","zeta"].
    context.knownArgKeys = {"zeta", "alpha"};
    PreviewScriptPlan plan = previewScriptPlan(context);
    EXPECT_FALSE(plan.reportsEmptyReview);
    bool tokenFound = false, applierFound = false;
    for (const auto& script : plan.scripts) {
        // The token has to be the script's very first line, so that it is set before the code
        // after it runs.
        if (script.source.starts_with(
                "window.__MORVEX_PREVIEW_TOKEN__ = \"4F1C7E0A-0000-4000-8000-000000000001\";\n"))
            tokenFound = true;
        // The text starts with a closing parenthesis, because the raw string itself opens at R"(
        // and the next character already belongs to it. It is the end of a function expression
        // that is called with args, globals and known keys.
        if (script.source.ends_with(R"()({"count":3}, {"theme":"dark"}, ["alpha","zeta"]);)"))
            applierFound = true;
    }
    EXPECT_TRUE(tokenFound);
    EXPECT_TRUE(applierFound);

    // The typed globals are still set here, so it is the args alone that decide whether there is
    // something to review.
    context.typedArgs.clear();
    EXPECT_TRUE(previewScriptPlan(context).reportsEmptyReview) << "nothing to review without typed args";
}

TEST(PreviewMessageTest, ReadsOnlyWhatTheReceiverAccepts) {
    // The first flag lets playScroll through and the second the state messages. All three
    // receivers expect the same token.
    PreviewMessageReceiver live{false, true, "T"};
    PreviewMessageReceiver presented{true, true, "T"};
    PreviewMessageReceiver page{false, false, "T"};
    struct Case {
        const char* body;
        PreviewMessageReceiver receiver;
        std::optional<PreviewMessage::Type> type;
    };
    // State messages need a known state and the receiver's token: an old token or none drops them.
    // A playScroll carries no token but needs a numeric deltaY, so text and null are refused.
    // Bodies that are not objects, or not JSON, give no message instead of an exception.
    const Case cases[] = {
        {R"({"state":"ready","token":"T"})", live, PreviewMessage::Type::ready},
        {R"({"state":"ready","token":"OLD"})", live, std::nullopt},
        {R"({"state":"ready"})", live, std::nullopt},
        {R"({"state":"ready","token":"T"})", page, std::nullopt},
        {R"({"state":"failed","token":"T"})", live, PreviewMessage::Type::failed},
        {R"({"state":"properties","keys":["a"],"knownKeys":["a","b"],"token":"T"})", live,
         PreviewMessage::Type::properties},
        {R"({"state":"loading","token":"T"})", live, std::nullopt},
        {R"({"kind":"playScroll","deltaY":40})", presented, PreviewMessage::Type::playScroll},
        {R"({"kind":"playScroll","deltaY":40})", live, std::nullopt},
        {R"({"kind":"playScroll","deltaY":"40"})", presented, std::nullopt},
        {R"({"kind":"playScroll","deltaY":null})", presented, std::nullopt},
        {R"(["ready"])", live, std::nullopt},
        {R"({})", live, std::nullopt},
        {"not json", live, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto message = readPreviewMessage(c.body, c.receiver);
        // Fatal, so that the type below is compared only when both sides hold a value.
        ASSERT_EQ(message.has_value(), c.type.has_value());
        if (message) {
            EXPECT_EQ(message->type, *c.type);
        }
    }
}

TEST(PreviewMessageTest, FailureAndPropertiesKeepOnlyTextsAndLists) {
    PreviewMessageReceiver live{false, true, "T"};
    // The number in place of the message is treated as absent, yet the failure itself is still
    // delivered with its kind.
    auto failed = readPreviewMessage(R"({"state":"failed","message":42,"kind":"missing","token":"T"})", live);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->message);
    EXPECT_EQ(failed->kind, "missing");
    // The 1 is dropped and the texts around it keep their order. A knownKeys that is no list reads
    // as empty and does not reject the message.
    auto properties =
        readPreviewMessage(R"({"state":"properties","keys":["a",1,"b"],"knownKeys":"x","token":"T"})", live);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->keys, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(properties->knownKeys.empty());
}

TEST(PreviewCoversTest, CoversFollowNoticeReadinessAndImages) {
    std::shared_ptr<const StillImage> loading = std::make_shared<test::TestImage>("loading");
    std::shared_ptr<const StillImage> lastGood = std::make_shared<test::TestImage>("last good");
    PreviewNotice keeps{"Reconnecting preview…", "", "wifi.slash", false, std::nullopt, true, std::nullopt};
    // Differs from the other notice only in preservesPreview, so any difference in the covers
    // comes from that flag.
    PreviewNotice hides = keeps;
    hides.preservesPreview = false;

    struct Case {
        const char* situation;
        PreviewCoverState state;
        bool plate;
        std::shared_ptr<const StillImage> image;
        bool imageVisible;
        bool band;
    };
    // Each state lists the notice, whether the page is ready, whether the previous page is in
    // front, the loading image and the last good image. A notice removes the loading plate, and it
    // shows only the last good image: without one, the loading image is not used in its place.
    // With the previous page in front, the loading image is handed over but stays hidden.
    const Case cases[] = {
        {"loading without an image",
         {std::nullopt, false, false, nullptr, lastGood},
         true,
         nullptr,
         false,
         false},
        {"loading with an image",
         {std::nullopt, false, false, loading, lastGood},
         true,
         loading,
         true,
         false},
        {"ready", {std::nullopt, true, false, loading, lastGood}, false, nullptr, false, false},
        {"previous page in front",
         {std::nullopt, false, true, loading, lastGood},
         false,
         loading,
         false,
         false},
        {"notice over the last good image",
         {keeps, false, false, loading, lastGood},
         false,
         lastGood,
         true,
         true},
        {"notice without a last good image",
         {keeps, false, false, loading, nullptr},
         false,
         nullptr,
         false,
         false},
        {"notice that hides the preview",
         {hides, false, false, loading, lastGood},
         false,
         nullptr,
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        PreviewCovers covers = previewCovers(c.state);
        EXPECT_EQ(covers.loadingCoverVisible, c.plate);
        // Compares pointers, so the very image from the state must come back. A different image
        // with equal content would fail.
        EXPECT_EQ(covers.snapshotImage, c.image);
        EXPECT_EQ(covers.snapshotVisible, c.imageVisible);
        EXPECT_EQ(covers.noticeHasSnapshot, c.band);
        // The notice passes through unchanged in every row, including those without one.
        EXPECT_EQ(covers.notice, c.state.notice);
    }
    // Over a snapshot the card takes at most 120 of the height and no more than there is: 300
    // gives 120, 80 gives 80. Without a snapshot it fills all 300.
    EXPECT_EQ(noticeCardHeight(300, true), 120);
    EXPECT_EQ(noticeCardHeight(80, true), 80);
    EXPECT_EQ(noticeCardHeight(300, false), 300);
}

TEST(NavigationPolicyTest, CopyLinkAndStorybookSiteLeaveTheCanvas) {
    struct Case {
        const char* url;
        bool link;
        NavigationDecision expected;
    };
    const Case cases[] = {
        {"morvex://copy-connection", true, NavigationDecision::copyConnection},
        {"morvex://copy-connection", false, NavigationDecision::copyConnection},
        {"https://storybook.js.org/docs", true, NavigationDecision::openExternally},
        {"https://storybook.js.org/docs", false, NavigationDecision::allow},
        {"https://www.storybook.js.org/", true, NavigationDecision::allow},
        {"https://example.com/", true, NavigationDecision::allow},
        {"morvex://copy-connection/x", true, NavigationDecision::allow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(decideNavigation(c.url, c.link), c.expected);
    }
}

TEST(PreviewFocusPolicyTest, KeyboardGoesToThePageOnlyWhenPlayedOrEdited) {
    struct Case {
        const char* situation;
        PreviewFocusState state;
        bool permits;
    };
    // Each row names just the members that matter and leaves the rest at their defaults.
    // Suspension outweighs playing, and being a snapshot worker outweighs the editing focus of an
    // HTML frame. Cached markup needs static authoring as well as playing: the last two rows
    // differ in that flag alone.
    const Case cases[] = {
        {"paused story", {}, false},
        {"playing story", {.playing = true}, true},
        {"suspended while playing", {.suspended = true, .playing = true}, false},
        {"HTML frame", {.allowsEditingFocus = true}, true},
        {"HTML frame worker", {.allowsEditingFocus = true, .snapshotWorker = true}, false},
        {"story editing text", {.editingText = true}, true},
        {"cached markup without authoring", {.showsCachedHTML = true, .playing = true}, false},
        {"cached markup with authoring",
         {.showsCachedHTML = true, .allowsStaticAuthoring = true, .playing = true},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(permitsCanvasFocus(c.state), c.permits);
    }
}

} // namespace
} // namespace morvex
