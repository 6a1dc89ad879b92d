/*
 * Checks how conversation records are written to JSON and read back, and the small value rules
 * around them. A thread goes through toJson and threadFromJson and must come back equal, then
 * damaged copies of a valid document show which faults make reading fail. The remaining tests
 * cover provider names, request ids, the grouping of entries into turns, option labels and the
 * text that points an agent at the canvas.
 */
#include "agent/AgentRecords.h"

#include "agent/AgentConnectionPrompt.h"
#include "agent/AgentTurn.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

using Entry = AgentConversationEntry;

Entry entry(Entry::Kind kind, std::string text) {
    Entry made;
    made.kind = kind;
    made.text = std::move(text);
    return made;
}

// The display name is also what the stored form uses, so changing one would make threads already
// on disk unreadable. The lookup is case-sensitive and gives no value for a near miss.
TEST(AgentProviderTest, RawValuesAreTheDisplayNames) {
    EXPECT_EQ(displayName(AgentProvider::codex), "Codex");
    EXPECT_EQ(displayName(AgentProvider::claude), "Claude Code");
    EXPECT_EQ(agentProviderNamed("Claude Code"), AgentProvider::claude);
    EXPECT_EQ(agentProviderNamed("claude code"), std::nullopt);
    EXPECT_EQ(loginArguments(AgentProvider::claude), (std::vector<std::string>{"auth", "login"}));
    EXPECT_EQ(logoutArguments(AgentProvider::codex), (std::vector<std::string>{"logout"}));
}

// Fills the optional fields on the first entry and leaves several unset on the second, so one
// round trip covers both forms.
TEST(AgentRecordsTest, AThreadSurvivesItsFileForm) {
    Entry prompt = entry(Entry::Kind::user, "Make the button blue");
    prompt.title = "You";
    prompt.elapsed = 2.5;
    prompt.context = "Button";
    prompt.canvasItemID = Uuid::random();
    Entry tool = entry(Entry::Kind::tool, "npm test");
    tool.title = "Run tests";
    tool.status = "completed";
    tool.toolKind = "execute";
    // The time ends in .25, which a binary floating-point number holds exactly, so the equality
    // checks further down need no tolerance.
    AgentConversationThread thread{Uuid::random(),     AgentProvider::claude, "Make the button blue",
                                   Date{765432100.25}, "/work/project",       "session-7",
                                   {prompt, tool}};

    auto json = toJson(thread);
    EXPECT_EQ(json["id"], thread.id.toString());
    EXPECT_EQ(json["provider"], "Claude Code");
    EXPECT_EQ(json["updated"], 765432100.25);
    // An unset optional is left out of the object instead of being written as null. The session id
    // follows the same rule below.
    EXPECT_FALSE(json["entries"][1].contains("context"));
    auto decoded = threadFromJson(json, "");
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
    EXPECT_EQ(*decoded, thread);

    thread.sessionID.reset();
    EXPECT_FALSE(toJson(thread).contains("sessionID"));
}

TEST(AgentRecordsTest, ReadingAThreadAppliesItsRules) {
    // The smallest document the reader accepts here. The extra braces around the entry make
    // nlohmann build an array holding one object, which the cases rely on when they index entries
    // with 0. The null elapsed stands for no value, and the whole number in updated is accepted as
    // a time.
    const nlohmann::json valid = {
        {"id", "0f8fad5b-d9cb-469f-a165-70867728950e"},
        {"provider", "Codex"},
        {"title", "T"},
        {"updated", 10},
        {"directory", "/p"},
        {"entries",
         {{{"id", "7c9e6679-7425-40de-944b-e07fc1f90ae7"},
           {"kind", "user"},
           {"title", "You"},
           {"text", "x"},
           {"status", ""},
           {"elapsed", nullptr}}}},
    };
    struct Case {
        std::string name;
        std::function<void(nlohmann::json&)> change;
        bool reads;
    };
    // Unknown keys and a null session id are tolerated, but one missing required key or one bad
    // value rejects the whole thread. A fault inside a single entry does so too: the entry is not
    // skipped.
    const std::vector<Case> cases = {
        {"as written", [](nlohmann::json&) {}, true},
        {"unknown keys are ignored", [](nlohmann::json& j) { j["colour"] = "red"; }, true},
        {"a null session id is none", [](nlohmann::json& j) { j["sessionID"] = nullptr; }, true},
        {"without updated", [](nlohmann::json& j) { j.erase("updated"); }, false},
        {"without directory", [](nlohmann::json& j) { j.erase("directory"); }, false},
        {"without entries", [](nlohmann::json& j) { j.erase("entries"); }, false},
        {"an unknown provider", [](nlohmann::json& j) { j["provider"] = "Gemini"; }, false},
        {"an unknown entry kind", [](nlohmann::json& j) { j["entries"][0]["kind"] = "note"; }, false},
        {"an entry without status", [](nlohmann::json& j) { j["entries"][0].erase("status"); }, false},
        {"a title that is no text", [](nlohmann::json& j) { j["title"] = 3; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes its own copy, so the damage from one does not reach the next.
        auto json = valid;
        c.change(json);
        auto thread = threadFromJson(json, "");
        EXPECT_EQ(thread.has_value(), c.reads);
        if (thread) {
            EXPECT_EQ(thread->sessionID, std::nullopt);
            EXPECT_EQ(thread->entries.at(0).elapsed, std::nullopt);
            // Ids are read in either case and kept in their standard form.
            EXPECT_EQ(thread->id.toString(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
        }
    }
}

TEST(AgentRecordsTest, RequestIdsAreNumbersOrTexts) {
    struct Case {
        nlohmann::json message;
        std::optional<JsonRpcId> expected;
    };
    // Zero is a real id and must not be taken for a missing one. Null, a fraction and an absent
    // key all give no id, which is how a message without a usable id is told apart.
    const std::vector<Case> cases = {
        {{{"id", 7}}, JsonRpcId(std::int64_t{7})},
        {{{"id", 0}}, JsonRpcId(std::int64_t{0})},
        {{{"id", "req-1"}}, JsonRpcId(std::string("req-1"))},
        {{{"id", nullptr}}, std::nullopt},
        {{{"id", 1.5}}, std::nullopt},
        {{{"method", "x"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.dump());
        EXPECT_EQ(jsonRpcId(c.message), c.expected);
        if (c.expected) {
            // An id has to go back in the type it came in: 7 stays a number and "req-1" stays a
            // text, since a JSON-RPC reply must repeat the id of its request.
            EXPECT_EQ(toJson(*c.expected), c.message["id"]);
        }
    }
}

TEST(AgentTurnTest, GroupsEntriesUnderThePromptBeforeThem) {
    auto orphan = entry(Entry::Kind::reply, "before any prompt");
    auto first = entry(Entry::Kind::user, "first");
    auto reply = entry(Entry::Kind::reply, "answer");
    auto tool = entry(Entry::Kind::tool, "ls");
    auto second = entry(Entry::Kind::user, "second");

    EXPECT_TRUE(AgentTurn::group({}).empty());
    EXPECT_TRUE(AgentTurn::group({orphan}).empty());
    // Five entries give two turns. The orphan has no prompt before it and is dropped, "first"
    // collects the reply and the tool in order, and "second" opens a turn that is still empty. A
    // turn takes its id from its prompt.
    auto turns = AgentTurn::group({orphan, first, reply, tool, second});
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ(turns[0].id(), first.id);
    EXPECT_EQ(turns[0].entries, (std::vector<Entry>{reply, tool}));
    EXPECT_EQ(turns[0].tools(), (std::vector<Entry>{tool}));
    EXPECT_TRUE(turns[1].entries.empty());
}

TEST(AgentRecordsTest, AnOptionIsLabelledWithItsChoiceOrItsRawValue) {
    AgentConversationConfiguration model{
        "model", "Model", "model", "deep", {{"fast", "Fast"}, {"deep", "Deep"}}};
    EXPECT_EQ(model.selectionTitle(), "Deep");
    // No choice carries this value, so the label falls back to the raw value instead of becoming
    // empty.
    model.value = "gpt-9";
    EXPECT_EQ(model.selectionTitle(), "gpt-9");
}

TEST(AgentConnectionPromptTest, NamesTheCanvasAndTheDocument) {
    // The id is parsed from lower case but appears in upper case in the prompt, the standard form
    // that toString gives. The flag only decides whether the sentence about working without a
    // repository is included.
    auto id = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(
        agentConnectionPrompt(id, true),
        "Use the running Morvex canvas at http://127.0.0.1:7357/mcp. Read this URL locally for connection "
        "instructions. Target file: 0F8FAD5B-D9CB-469F-A165-70867728950E.");
    EXPECT_EQ(
        agentConnectionPrompt(id, false),
        "Use the running Morvex canvas at http://127.0.0.1:7357/mcp. Read this URL locally for connection "
        "instructions. Work without a repository. Target file: 0F8FAD5B-D9CB-469F-A165-70867728950E.");
}

} // namespace
} // namespace morvex
