/*
 * Reads loosely typed JSON from an agent into the values the application shows, and builds the
 * JSON replies sent back. The readers go through member() and text(), which turn a missing key, a
 * null or a wrong type into "no value", so malformed input leads to a fallback or a dropped
 * element rather than an exception. Two UTF-8 helpers, for blank text and for trimming to the end,
 * work on bytes without converting the text.
 */
#include "agent/AgentWire.h"

#include <algorithm>
#include <cctype>
#include <glib.h>

namespace morvex::AgentWire {

namespace {

// The pointer refers into `object` and is valid only while that lives unchanged.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    // An explicit null counts as absent, so callers need a single check for both.
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

std::optional<std::string> text(const nlohmann::json& object, std::string_view key) {
    const auto* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Choices, flattening groups in place; choices without a text value or name go.
std::vector<InspectorOption> choices(const nlohmann::json& list) {
    std::vector<InspectorOption> result;
    if (!list.is_array()) return result;
    for (const auto& element : list) {
        if (!element.is_object()) continue;
        // An element with "options" but no "value" is a group. Recursion handles groups within
        // groups, and its choices land where the group stood, so the order is kept; the group's
        // own name is dropped.
        if (const auto* group = member(element, "options"); group && !member(element, "value")) {
            auto flattened = choices(*group);
            result.insert(result.end(), flattened.begin(), flattened.end());
            continue;
        }
        auto value = text(element, "value");
        auto name = text(element, "name");
        if (value && name) result.push_back(InspectorOption{*value, *name});
    }
    return result;
}

std::optional<AgentConversationConfiguration> configurationOption(const nlohmann::json& object) {
    auto id = text(object, "id");
    auto name = text(object, "name");
    auto category = text(object, "category");
    auto value = text(object, "currentValue");
    const auto* list = member(object, "options");
    // All five parts are required; a missing current value drops the option just as a missing id
    // does.
    if (!id || !name || !category || !value || !list || !list->is_array()) return std::nullopt;
    if (*category != "model" && *category != "thought_level" && *category != "mode") return std::nullopt;
    auto options = choices(*list);
    // Checked after filtering, because a list that held elements may still yield no usable choice.
    if (options.empty()) return std::nullopt;
    return AgentConversationConfiguration{*id, *name, *category, *value, std::move(options)};
}

} // namespace

// Empty text is blank: the loop does not run.
bool isBlank(std::string_view text) {
    const char* position = text.data();
    const char* end = text.data() + text.size();
    while (position < end) {
        gunichar character = g_utf8_get_char_validated(position, end - position);
        // GLib reports invalid or cut-off UTF-8 as values above the Unicode range. Such bytes
        // count as content, and stopping here also keeps g_utf8_next_char() from stepping over
        // them.
        if (character >= 0x110000) return false;
        // GLib leaves out the line tabulation and the next-line control.
        if (!g_unichar_isspace(character) && character != 0x0B && character != 0x85) return false;
        position = g_utf8_next_char(position);
    }
    return true;
}

std::string lastCharacters(std::string_view text, std::size_t count) {
    std::size_t start = text.size();
    for (std::size_t seen = 0; start > 0 && seen < count;) {
        --start;
        // Continuation bytes look like 10xxxxxx and are not counted, so the cut falls on the start
        // of a character. For "aé" (61 C3 A9) and a count of 1, A9 is passed over, C3 is counted,
        // and the result starts at byte 1.
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++seen;
    }
    return std::string(text.substr(start));
}

std::string toolDetail(const nlohmann::json& toolCall) {
    std::vector<std::string> taken;
    if (const auto* content = member(toolCall, "content"); content && content->is_array()) {
        for (const auto& item : *content) {
            if (!item.is_object()) continue;
            const auto* inner = member(item, "content");
            // An item whose "content" is an object is read for its text alone; its path is not
            // tried, even when the text is missing.
            if (inner && inner->is_object()) {
                if (auto value = text(*inner, "text")) taken.push_back(*value);
            } else if (auto path = text(item, "path")) {
                taken.push_back(*path);
            }
        }
    }
    std::string detail;
    if (!taken.empty()) {
        for (std::size_t i = 0; i < taken.size(); ++i)
            detail += (i ? "\n" : "") + taken[i];
    } else if (const auto* input = member(toolCall, "rawInput")) {
        // Reached only when the content gave nothing. text() copes with a "rawInput" that is not
        // an object.
        if (auto command = text(*input, "command"))
            detail = *command;
        else if (auto file = text(*input, "file_path"))
            detail = *file;
    }
    // The end is kept rather than the start when the detail is too long.
    return lastCharacters(detail, kToolDetailLimit);
}

std::optional<std::vector<AgentConversationConfiguration>> configurationOptions(const nlohmann::json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<AgentConversationConfiguration> options;
    for (const auto& element : value) {
        // One element that is not an object voids the whole list, while an object that fails the
        // option rules is merely skipped. A valid list can therefore come back empty, which
        // differs from nullopt.
        if (!element.is_object()) return std::nullopt;
        if (auto option = configurationOption(element)) options.push_back(std::move(*option));
    }
    return options;
}

std::string errorText(const nlohmann::json& error, std::optional<AgentProvider> provider) {
    std::string result = text(error, "message").value_or("The agent request failed.");
    if (const auto* data = member(error, "data")) {
        // "data" may be the detail itself, as a string, or an object holding it. "message" is
        // tried when "details" is absent or null, but not when it has another type.
        const nlohmann::json* detail = data;
        if (data->is_object()) {
            detail = member(*data, "details");
            if (!detail) detail = member(*data, "message");
        }
        if (detail && detail->is_string()) result += "\n" + detail->get<std::string>();
    }
    if (provider == AgentProvider::claude) {
        const auto* code = member(error, "code");
        bool asksSignIn =
            code && code->is_number_integer() && code->get<std::int64_t>() == kClaudeSignInErrorCode;
        // The search covers the appended detail too, since `result` already holds it. Lowercasing
        // makes the match independent of the agent's capitals.
        if (asksSignIn || lowercased(result).find("not logged in") != std::string::npos)
            result += "\nUse Agent setup to copy the Claude Code sign-in command.";
    }
    return result;
}

nlohmann::json permissionAnswer(const JsonRpcId& id, const std::optional<std::string>& optionID) {
    // The inner "outcome" names the decision and the outer one, below, wraps it, so the reply
    // reads result.outcome.outcome.
    nlohmann::json outcome = optionID ? nlohmann::json{{"outcome", "selected"}, {"optionId", *optionID}}
                                      : nlohmann::json{{"outcome", "cancelled"}};
    return {{"id", toJson(id)}, {"result", {{"outcome", std::move(outcome)}}}};
}

nlohmann::json unsupportedRequestAnswer(const JsonRpcId& id) {
    // The id is echoed so that the agent can match the answer to its request.
    return {{"id", toJson(id)},
            {"error", {{"code", kUnsupportedRequestCode}, {"message", "Unsupported client request"}}}};
}

} // namespace morvex::AgentWire
