#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

namespace morvex {

// The seven tool groups, in their fixed order: core, inspection, html,
// react, comments, workspace, storybook.
const std::vector<std::string_view>& toolGroupNames();
// The group of any tool name, in or out of the catalogue; case-sensitive.
std::string_view toolGroup(std::string_view toolName);
// One object per group, in group order: "name", "summary" and "count", the
// number of catalogue tools in the group.
nlohmann::json toolGroupSummaries();
// How an agent should use the tools of a group; none for an unknown group.
std::optional<std::string_view> toolGroupGuidance(std::string_view group);

} // namespace morvex
