#pragma once

#include "agent/AgentRecords.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// Reading and writing the parts of ACP messages that carry meaning beyond
// their envelope. Free of any session state, so each rule stands alone.
namespace AgentWire {

inline constexpr std::size_t kToolDetailLimit = 16000;
inline constexpr int kUnsupportedRequestCode = -32601;
inline constexpr int kClaudeSignInErrorCode = -32000;

// The text a tool call shows: its content texts and paths, else the command
// or file it was given; the last kToolDetailLimit characters of it.
std::string toolDetail(const nlohmann::json& toolCall);

// The session's options when `value` is a list of objects, dropping each
// option that breaks a rule; none for anything else, which changes nothing.
std::optional<std::vector<AgentConversationConfiguration>> configurationOptions(const nlohmann::json& value);

// The sentence an error reply shows: its message and detail, and for Claude
// Code a pointer to signing in when the agent asks for it.
std::string errorText(const nlohmann::json& error, std::optional<AgentProvider> provider);

// The reply to a permission request: the chosen option, or cancelled.
nlohmann::json permissionAnswer(const JsonRpcId& id, const std::optional<std::string>& optionID);
// The reply to a request Morvex does not handle.
nlohmann::json unsupportedRequestAnswer(const JsonRpcId& id);

// Whether the text holds nothing but white space and line breaks, of any script.
bool isBlank(std::string_view text);

// The last `count` Unicode scalars of UTF-8 text.
std::string lastCharacters(std::string_view text, std::size_t count);

} // namespace AgentWire

} // namespace morvex
