#pragma once

#include "document/CanvasRecords.h"

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace morvex {

// A story control's value as an item stores it: plain text, or a typed value
// written "@morvex-json:" followed by JSON.
struct StoryControlValue {
    static constexpr std::string_view kTypedPrefix = "@morvex-json:";

    // The typed values whose JSON parses (a bare number, string or literal
    // counts), each as its JSON value; plain and unreadable values are left out.
    static std::map<std::string, nlohmann::json> typed(const StringMap& values);
};

} // namespace morvex
