/*
 * The labels, filters and texts of the agent panel are checked as plain function results, without
 * building any widget. Small helpers fill in only the fields a rule looks at, and tables pair each
 * input with the exact text or list expected. The groups are independent: composer titles and
 * buttons, the thread list with its folders and ages, project labels and paths, and the recap
 * handed to a new session.
 */
#include "agent/AgentComposerOptions.h"
#include "agent/AgentProjectRules.h"
#include "agent/AgentThreadFilter.h"
#include "agent/AgentThreadRecap.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace morvex {
namespace {

// The category also supplies id and name, since the tests tell groups apart by category. The value
// need not match any option; one case relies on that.
AgentConversationConfiguration optionGroup(std::string category, std::string value,
                                           std::vector<InspectorOption> options = {}) {
    return {
        .id = category + "-id", .name = category, .category = category, .value = value, .options = options};
}

TEST(AgentComposerOptionsTest, TitleNamesTheModelThenTheReasoningLevel) {
    const std::vector<InspectorOption> models = {{"gpt-5", "GPT-5"}, {"gpt-5-mini", "GPT-5 Mini"}};
    const std::vector<InspectorOption> levels = {{"high", "High"}, {"low", "Low"}};
    struct Case {
        std::string name;
        std::vector<AgentConversationConfiguration> configuration;
        std::string title;
    };
    // Groups are found by category, not by position, and a value is shown by the label of its
    // option: "gpt-5" and "high" become "GPT-5 · High" even with the level listed first. Without a
    // model or level the title falls back to "Options".
    const std::vector<Case> cases = {
        {"model and level, level listed first",
         {optionGroup("thought_level", "high", levels), optionGroup("model", "gpt-5", models)},
         "GPT-5 · High"},
        {"only a model", {optionGroup("model", "gpt-5-mini", models)}, "GPT-5 Mini"},
        {"only other categories", {optionGroup("mode", "auto")}, "Options"},
        {"nothing", {}, "Options"},
        {"two models: the first counts",
         {optionGroup("model", "gpt-5", models), optionGroup("model", "gpt-5-mini", models)},
         "GPT-5"},
        {"a value no option has shows raw", {optionGroup("model", "o3", models)}, "o3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AgentComposerOptions::configurationTitle(c.configuration), c.title);
    }
}

TEST(AgentComposerOptionsTest, ModelsButtonOnlyForAnAccountWithoutOptions) {
    using S = AgentSetup::Status;
    // With both flags off the account status alone decides. The last two checks turn on one flag
    // each, and either is enough to hide the button for an account that would otherwise show it.
    EXPECT_TRUE(AgentComposerOptions::showsModelsButton(S::chatGPT, false, false));
    EXPECT_TRUE(AgentComposerOptions::showsModelsButton(S::claudeAccount, false, false));
    EXPECT_FALSE(AgentComposerOptions::showsModelsButton(S::apiBilling, false, false));
    EXPECT_FALSE(AgentComposerOptions::showsModelsButton(S::signedOut, false, false));
    EXPECT_FALSE(AgentComposerOptions::showsModelsButton(S::chatGPT, true, false));
    EXPECT_FALSE(AgentComposerOptions::showsModelsButton(S::chatGPT, false, true));
}

// Sets title and folder only; the other fields keep their defaults because filtering is checked
// through these two.
AgentConversationThread historyThread(std::string title, std::string directory) {
    AgentConversationThread thread;
    thread.title = std::move(title);
    thread.directory = std::move(directory);
    return thread;
}

std::vector<std::string> threadTitles(const std::vector<AgentConversationThread>& threads) {
    std::vector<std::string> found;
    for (const auto& thread : threads)
        found.push_back(thread.title);
    return found;
}

TEST(AgentThreadFilterTest, FoldersAreListedOnceInByteOrderWithTheirLabels) {
    // Asked from the code under test, because the temporary folder can differ between machines.
    const auto tmp = AgentThreadFilter::temporaryFolder();
    const std::vector<AgentConversationThread> threads = {
        historyThread("a", "/work/zeta"), historyThread("b", "/work/Alpha"), historyThread("c", "/work/zeta"),
        historyThread("d", tmp), historyThread("e", "/other/zeta")};
    auto folders = AgentThreadFilter::directories(threads);
    std::vector<std::string> expected = {"/other/zeta", "/work/Alpha", "/work/zeta", tmp};
    // The place of the temporary folder in the order is not known beforehand, so the expected list
    // is sorted here. Strings compare by bytes, which puts "/work/Alpha" before "/work/zeta".
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folders, expected);
    auto options = AgentThreadFilter::directoryOptions(folders);
    // Four distinct folders, with "/work/zeta" counted once though two threads use it, plus the
    // "All projects" entry in front.
    ASSERT_EQ(options.size(), 5u);
    EXPECT_EQ(options[0], (InspectorOption{"", "All projects"}));
    EXPECT_EQ(AgentThreadFilter::scopeLabel(tmp), "Canvas only");
    // Two folders of the same last name read the same.
    EXPECT_EQ(AgentThreadFilter::scopeLabel("/other/zeta"), AgentThreadFilter::scopeLabel("/work/zeta/"));
}

TEST(AgentThreadFilterTest, FiltersByFolderAndQuery) {
    const auto tmp = AgentThreadFilter::temporaryFolder();
    const std::vector<AgentConversationThread> threads = {
        historyThread("Make the button blue", "/work/shop"), historyThread("fix header", "/work/blog"),
        historyThread("Sketch a logo", tmp), historyThread("Ümlaut Tag", "/work/shop")};
    struct Case {
        std::string name;
        std::string query;
        // No value means that threads of every folder are considered.
        std::optional<std::string> directory;
        std::vector<std::string> titles;
    };
    // A query is looked for in the title and in the folder's label, not in its path. So "blog"
    // finds "fix header" through its folder and "canvas" finds the thread whose label is "Canvas
    // only", while "/work" finds nothing. The query is not trimmed: " fix" fails because that
    // title starts with the word.
    const std::vector<Case> cases = {
        {"everything", "", std::nullopt, threadTitles(threads)},
        {"capitals find small letters", "HEADER", std::nullopt, {"fix header"}},
        {"a leading space is kept", " fix", std::nullopt, {}},
        {"the folder's name matches", "blog", std::nullopt, {"fix header"}},
        {"canvas only, any case", "canvas", std::nullopt, {"Sketch a logo"}},
        {"non-ASCII case", "ümlaut", std::nullopt, {"Ümlaut Tag"}},
        {"the full path is not searched", "/work", std::nullopt, {}},
        {"folder and query must both match", "header", "/work/shop", {}},
        {"folder alone", "", "/work/shop", {"Make the button blue", "Ümlaut Tag"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(threadTitles(AgentThreadFilter::filter(threads, c.query, c.directory)), c.titles);
    }
    // The text depends on the query, to tell an empty history from a search without results.
    EXPECT_EQ(AgentThreadFilter::emptyText(""), "No conversations yet");
    EXPECT_EQ(AgentThreadFilter::emptyText("x"), "No matching conversations");
}

TEST(AgentThreadFilterTest, AgesCountUp) {
    // Ages are in seconds. A negative one, from a date ahead of the clock, counts as now.
    EXPECT_EQ(AgentThreadFilter::age(-5), "now");
    EXPECT_EQ(AgentThreadFilter::age(59), "now");
    EXPECT_EQ(AgentThreadFilter::age(60), "1 min ago");
    // 10805 seconds are three hours and a bit; the remainder is dropped, not rounded.
    EXPECT_EQ(AgentThreadFilter::age(3 * 3600 + 5), "3 hr ago");
    EXPECT_EQ(AgentThreadFilter::age(86400), "1 day ago");
    EXPECT_EQ(AgentThreadFilter::age(2 * 86400), "2 days ago");
}

TEST(AgentProjectRulesTest, StorybookPathsAndButtonTitlesBelowTheRoot) {
    EXPECT_EQ(AgentProjectRules::storybookPath("/repo", "/repo"), ".");
    // A trailing slash must not make the root look like a folder below itself.
    EXPECT_EQ(AgentProjectRules::storybookPath("/repo", "/repo/"), ".");
    EXPECT_EQ(AgentProjectRules::storybookPath("/repo", "/repo/packages/ui/"), "packages/ui");
    // For the root itself the title is the full path, where storybookPath gives ".".
    EXPECT_EQ(AgentProjectRules::candidateTitle("/repo", "/repo"), "/repo");
    EXPECT_EQ(AgentProjectRules::candidateTitle("/repo", "/repo/packages/ui"), "packages/ui");
    // "/repository" begins with the letters of "/repo" but is not inside it, so a match has to end
    // at a path separator and the full path is shown.
    EXPECT_EQ(AgentProjectRules::candidateTitle("/repo", "/repository/ui"), "/repository/ui");
}

TEST(AgentProjectRulesTest, ProjectLabel) {
    // A fixed path is enough here because the temporary folder is part of the input, unlike in the
    // filter tests.
    const std::string tmp = "/tmp";
    using Input = AgentProjectRules::LabelInput;
    struct Case {
        std::string name;
        Input input;
        std::string label;
    };
    // The inputs add one field after another to show what overrides what: the folder name gives
    // way to the branch read by the panel, and that branch to the store's branch or to the folder
    // of a titled thread running elsewhere. Designated initializers must keep the order in which
    // LabelInput declares its fields.
    const std::vector<Case> cases = {
        {"no project", {}, "Connect Repo"},
        {"folder before its branch is read", {.effectivePath = "/work/shop", .temporaryFolder = tmp}, "shop"},
        {"the branch read by the panel",
         {.effectivePath = "/work/shop", .temporaryFolder = tmp, .branch = "main"},
         "main"},
        {"the store's branch wins for a connection",
         {.effectivePath = "/work/shop",
          .temporaryFolder = tmp,
          .hasRepositoryRoot = true,
          .currentBranch = "feature",
          .branch = "main"},
         "feature"},
        {"a thread running in another folder names it",
         {.effectivePath = "/work/shop",
          .threadHasTitle = true,
          .threadDirectory = "/work/blog",
          .temporaryFolder = tmp,
          .branch = "main"},
         "blog"},
        {"a thread in the temporary folder does not",
         {.effectivePath = "/work/shop",
          .threadHasTitle = true,
          .threadDirectory = tmp,
          .temporaryFolder = tmp,
          .branch = "main"},
         "main"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AgentProjectRules::projectLabel(c.input), c.label);
    }
    // The key is spelled out in full, so a change to its prefix or to the letter case of the id
    // fails here.
    EXPECT_EQ(
        AgentProjectRules::rememberedFolderKey(Uuid::parse("7A1C2D3E-0000-4000-8000-00000000ABCD").value()),
        "Morvex.terminalProject.7A1C2D3E-0000-4000-8000-00000000ABCD");
}

AgentConversationEntry recapEntry(AgentConversationEntry::Kind kind, std::string text,
                                  std::string status = {}) {
    AgentConversationEntry entry;
    entry.kind = kind;
    // Tool entries carry their text in the title too, as the recap names a tool by it. This must
    // happen before the next line moves the text away.
    entry.title = kind == AgentConversationEntry::Kind::tool ? text : "";
    entry.text = std::move(text);
    entry.status = std::move(status);
    return entry;
}

TEST(AgentThreadRecapTest, TellsANewSessionWhatWasSaid) {
    using K = AgentConversationEntry::Kind;
    // Without entries there is no introduction either, so a fresh session gets no empty recap.
    EXPECT_EQ(AgentThreadRecap::text({}), "");
    const std::vector<AgentConversationEntry> entries = {recapEntry(K::user, "Make the button blue"),
                                                         recapEntry(K::tool, "Edit Button.tsx", "completed"),
                                                         recapEntry(K::reply, "Done.")};
    EXPECT_EQ(
        AgentThreadRecap::text(entries),
        "This conversation continues an earlier session that could not be resumed. What was said so far:\n"
        "Person: Make the button blue\nTool: Edit Button.tsx (completed)\nAgent: Done.");

    // Over the limit, the newest entries stay, and a long one is cut on a
    // character boundary.
    std::vector<AgentConversationEntry> many;
    // Each message takes 110 to 112 bytes, so the 200 of them come to about 22000 bytes, far
    // beyond the limit of 4000 used below.
    for (int i = 0; i < 200; ++i)
        many.push_back(recapEntry(K::user, "message " + std::to_string(i) + " " + std::string(100, 'x')));
    // The newest entry alone is over 20000 bytes. It has to be shortened as well, or it would
    // leave no room for message 199, which must still be found.
    many.push_back(recapEntry(K::reply, std::string(400, 'a') + "é" + std::string(20000, 'b')));
    auto recap = AgentThreadRecap::text(many, 4000);
    // The check allows 8 bytes over the limit.
    EXPECT_LE(recap.size(), 4000u + 8);
    EXPECT_NE(recap.find("(Earlier messages are left out.)"), std::string::npos);
    EXPECT_EQ(recap.find("message 0 "), std::string::npos);
    EXPECT_NE(recap.find("message 199 "), std::string::npos);
    // A cut through the two-byte letter, or any other split character, would make the text invalid
    // UTF-8.
    EXPECT_TRUE(g_utf8_validate(recap.c_str(), static_cast<gssize>(recap.size()), nullptr));
}

} // namespace
} // namespace morvex
