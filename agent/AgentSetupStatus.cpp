/*
 * Reads what the providers' programs print about their sign-in into a status. The Codex answer is
 * free text, searched for known phrases with the exit code as fallback, while the Claude answer is
 * JSON and is judged by its fields alone.
 */
#include "agent/AgentSetup.h"
#include "platform/JsonWriter.h"

#include <algorithm>
#include <cctype>
#include <glib.h>
#include <nlohmann/json.hpp>

namespace morvex {

namespace {

std::string lowercased(std::string_view text) {
    // The view need not end in a null byte, so its length is passed. Invalid bytes are replaced,
    // and the copy belongs to the caller, hence the g_free.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result = valid;
    g_free(valid);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

} // namespace

AgentSetup::Status AgentSetup::codexStatus(std::string_view output, int exitCode) {
    auto text = lowercased(output);
    if (text.find("using chatgpt") != std::string::npos) return Status::chatGPT;
    if (text.find("api key") != std::string::npos) return Status::apiBilling;
    // The exit code counts only when neither phrase was found.
    return exitCode != 0 ? Status::signedOut : Status::unknown;
}

AgentSetup::Status AgentSetup::claudeStatus(std::string_view output) {
    auto parsed = parseJson(output);
    if (!parsed || !parsed->is_object()) return Status::unknown;
    const auto& answer = *parsed;
    auto loggedIn = answer.find("loggedIn");
    // An object without a boolean loggedIn reads as signed out, whereas output that is no JSON
    // object reads as unknown.
    if (loggedIn == answer.end() || !loggedIn->is_boolean() || !loggedIn->get<bool>())
        return Status::signedOut;
    auto method = answer.find("authMethod");
    if (method == answer.end() || !method->is_string()) return Status::unknown;
    auto name = method->get<std::string>();
    if (name == "claude.ai" || name == "claudeai" || name == "oauth") return Status::claudeAccount;
    if (name == "api_key" || name == "apiKey" || name == "console") return Status::apiBilling;
    return Status::unknown;
}

} // namespace morvex
