/*
 * Checks the translation between the agent's JSON messages and what the panel shows or sends back.
 * Incoming tool calls, option lists and errors run through tables of named cases, where
 * SCOPED_TRACE puts the case name into a failure; outgoing answers are compared as parsed JSON, so
 * key order does not matter. The inputs include malformed ones, since the parsers have to give a
 * defined result for those too.
 */
#include "agent/AgentWire.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

using nlohmann::json;

TEST(AgentWireTest, AToolCallShowsItsContentElseItsInput) {
    struct Case {
        std::string name;
        json toolCall;
        std::string expected;
    };
    // The cases fix an order of preference: texts or paths from `content`, then the command of
    // `rawInput`, then its file path, then an empty string. Nested braces become a JSON object
    // only if their elements are all pairs that start with a string, so {"npm", "test"} is an
    // array here and not a usable command.
    const std::vector<Case> cases = {
        {"content texts, one per line",
         {{"content",
           {{{"type", "content"}, {"content", {{"type", "text"}, {"text", "a"}}}},
            {{"type", "content"}, {"content", {{"type", "text"}, {"text", "b"}}}}}}},
         "a\nb"},
        {"a diff shows its path",
         {{"content", {{{"type", "diff"}, {"path", "/src/App.tsx"}}}}},
         "/src/App.tsx"},
        {"a content object without text gives nothing, not its path",
         {{"content", {{{"content", {{"type", "image"}}}, {"path", "/x"}}}},
          {"rawInput", {{"command", "ls"}}}},
         "ls"},
        {"the command when there is no content", {{"rawInput", {{"command", "npm test"}}}}, "npm test"},
        {"a command that is no text falls back to the file",
         {{"rawInput", {{"command", {"npm", "test"}}, {"file_path", "/a.txt"}}}},
         "/a.txt"},
        {"an empty content list and no input", {{"content", json::array()}}, ""},
        {"nothing at all", json::object(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AgentWire::toolDetail(c.toolCall), c.expected);
    }
}

TEST(AgentWireTest, AToolDetailKeepsItsLastSixteenThousandCharacters) {
    // The text is five characters over the limit: 5 for "start", limit - 1 for the x run and 1 for
    // "é". Cutting from the front drops exactly "start". As "é" takes two bytes in UTF-8, the
    // expected result is one byte longer than the limit, which shows that characters are counted
    // and not bytes.
    std::string text = "start" + std::string(AgentWire::kToolDetailLimit - 1, 'x') + "é";
    auto detail = AgentWire::toolDetail({{"rawInput", {{"command", text}}}});
    EXPECT_EQ(detail, std::string(AgentWire::kToolDetailLimit - 1, 'x') + "é");
}

TEST(AgentWireTest, ConfigurationOptionsKeepOnlyWhatTheMenusCanShow) {
    // Makes a valid option and applies `changes` as a JSON merge patch: a null value removes its
    // key, which is how the case without a category is made, and an array replaces the old one as
    // a whole.
    auto option = [](json changes) {
        json base = {{"id", "model"},          {"name", "Model"},
                     {"category", "model"},    {"type", "select"},
                     {"currentValue", "fast"}, {"options", {{{"value", "fast"}, {"name", "Fast"}}}}};
        // option({}) passes null, not an empty object. Merging a patch that is no object would
        // replace the base with it, so the plain option has to skip this step.
        if (changes.is_object()) base.merge_patch(changes);
        return base;
    };
    struct Case {
        std::string name;
        json value;
        // nullopt means the value was refused as a whole and the current options stay; an empty
        // vector means a valid list of which nothing was left to show.
        std::optional<std::vector<std::string>> expected; // "id: value ids"
    };
    // A flaw inside one option or choice costs just that option or choice, but one element that is
    // no object, such as the 3 in the last case, makes the whole list unusable. In the group case
    // "low" comes out of its group and keeps its place before the ungrouped "high".
    const std::vector<Case> cases = {
        {"a plain option", json::array({option({})}), std::vector<std::string>{"model: fast"}},
        {"groups are flattened in place",
         json::array(
             {option({{"id", "effort"},
                      {"category", "thought_level"},
                      {"options",
                       {{{"group", "g"}, {"name", "G"}, {"options", {{{"value", "low"}, {"name", "Low"}}}}},
                        {{"value", "high"}, {"name", "High"}}}}})}),
         std::vector<std::string>{"effort: low high"}},
        {"choices without a value or name go",
         json::array({option({{"options", {{{"value", "fast"}}, {{"value", "deep"}, {"name", "Deep"}}}}})}),
         std::vector<std::string>{"model: deep"}},
        {"an option of another category goes",
         json::array(
             {option({{"category", "model_config"}}), option({{"id", "mode"}, {"category", "mode"}})}),
         std::vector<std::string>{"mode: fast"}},
        {"an option without a category goes", json::array({option({{"category", nullptr}})}),
         std::vector<std::string>{}},
        {"a boolean option goes", json::array({option({{"type", "boolean"}, {"currentValue", true}})}),
         std::vector<std::string>{}},
        {"an option left without choices goes", json::array({option({{"options", json::array()}})}),
         std::vector<std::string>{}},
        {"anything but a list changes nothing", json::object(), std::nullopt},
        {"a list with something but objects changes nothing", json::array({option({}), 3}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto options = AgentWire::configurationOptions(c.value);
        // Compares presence first, so that the expected list can be dereferenced below once
        // `options` is known to hold a value.
        ASSERT_EQ(options.has_value(), c.expected.has_value());
        if (!options) continue;
        std::vector<std::string> summary;
        for (const auto& parsed : *options) {
            std::string line = parsed.id + ":";
            for (const auto& choice : parsed.options)
                line += " " + choice.id;
            summary.push_back(line);
        }
        EXPECT_EQ(summary, *c.expected);
    }
}

TEST(AgentWireTest, AnErrorReplyReadsAsItsMessageAndDetail) {
    struct Case {
        std::string name;
        json error;
        std::optional<AgentProvider> provider;
        std::string expected;
    };
    const std::string signIn = "\nUse Agent setup to copy the Claude Code sign-in command.";
    // The second line comes from `data`: its details win over its message, a plain string is taken
    // as it is, and a number adds nothing. The sign-in pointer needs both a sign-in error and
    // Claude as the provider: the same error sent for Codex ends after its message. The words are
    // matched whatever their case, as "Not Logged In" shows.
    const std::vector<Case> cases = {
        {"message only",
         {{"code", -32603}, {"message", "Internal error"}},
         AgentProvider::codex,
         "Internal error"},
        {"no message", {{"code", 1}}, std::nullopt, "The agent request failed."},
        {"details of the data",
         {{"message", "M"}, {"data", {{"details", "D"}, {"message", "X"}}}},
         std::nullopt,
         "M\nD"},
        {"message of the data", {{"message", "M"}, {"data", {{"message", "X"}}}}, std::nullopt, "M\nX"},
        {"data as text", {{"message", "M"}, {"data", "T"}}, std::nullopt, "M\nT"},
        {"data as a number", {{"message", "M"}, {"data", 4}}, std::nullopt, "M"},
        {"Claude Code asks for sign-in by code",
         {{"code", -32000}, {"message", "Authentication required"}},
         AgentProvider::claude,
         "Authentication required" + signIn},
        {"Claude Code asks for sign-in in words",
         {{"code", 1}, {"message", "User is Not Logged In"}},
         AgentProvider::claude,
         "User is Not Logged In" + signIn},
        {"Codex gets no sign-in pointer",
         {{"code", -32000}, {"message", "Authentication required"}},
         AgentProvider::codex,
         "Authentication required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AgentWire::errorText(c.error, c.provider), c.expected);
    }
}

TEST(AgentWireTest, AnswersKeepTheAgentsRequestId) {
    // An id has to go back in the type it came in, the number 4 as a number and "p-1" as a string,
    // or the agent could not match the answer to its request. Without a chosen option the outcome
    // is "cancelled" and carries no option id.
    EXPECT_EQ(AgentWire::permissionAnswer(JsonRpcId(std::int64_t{4}), "allow"),
              json::parse(R"({"id":4,"result":{"outcome":{"outcome":"selected","optionId":"allow"}}})"));
    EXPECT_EQ(AgentWire::permissionAnswer(JsonRpcId(std::string("p-1")), std::nullopt),
              json::parse(R"({"id":"p-1","result":{"outcome":{"outcome":"cancelled"}}})"));
    EXPECT_EQ(AgentWire::unsupportedRequestAnswer(JsonRpcId(std::int64_t{7})),
              json::parse(R"({"id":7,"error":{"code":-32601,"message":"Unsupported client request"}})"));
}

TEST(AgentWireTest, BlankMeansWhiteSpaceOfAnyScript) {
    EXPECT_TRUE(AgentWire::isBlank(""));
    // Beyond ASCII these are the no-break space, the line separator and the ideographic space, so
    // a byte-wise isspace would not be enough.
    EXPECT_TRUE(AgentWire::isBlank(" \n\t\r\v\u00a0\u2028\u3000"));
    EXPECT_FALSE(AgentWire::isBlank("  a  "));
    // A byte that is not valid UTF-8 counts as content, not as white space.
    EXPECT_FALSE(AgentWire::isBlank("\xff"));
}

} // namespace
} // namespace morvex
