/*
 * Builds the argument lists and the environment for Git runs and reads back one Git listing; it
 * starts no process itself and keeps nothing between calls. The functions form a chain: the output
 * of the command from filterListArguments() goes to repositoryFilterNames(), and the names found
 * there are what environment() takes to switch those drivers off.
 */
#include "storybook/GitCommand.h"

#include <set>
#include <utility>

namespace morvex {

std::vector<std::string> GitCommand::arguments(std::string_view repository,
                                               std::initializer_list<std::string_view> arguments) {
    // "-C" is an option of git itself, so it has to stand before the subcommand that begins
    // `arguments`.
    std::vector<std::string> list{"git", "-C", std::string(repository)};
    for (auto argument : arguments)
        list.emplace_back(argument);
    return list;
}

std::vector<std::string> GitCommand::filterListArguments(std::string_view repository) {
    // "--name-only" drops the values and "--show-scope" adds the scope, so each entry is exactly
    // two fields; "-z" ends fields with NUL, which no name can contain.
    return arguments(repository,
                     {"config", "-z", "--show-scope", "--name-only", "--get-regexp", "^filter\\."});
}

std::vector<std::string> GitCommand::repositoryFilterNames(std::string_view output) {
    // Pairs of NUL-terminated fields: the scope, then "filter.<name>.<key>",
    // where the name may hold dots, blanks and "=".
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < output.size()) {
        auto end = output.find('\0', start);
        // Output without a final NUL still yields its last field; `start` then passes the end and
        // the loop stops.
        if (end == std::string_view::npos) end = output.size();
        fields.emplace_back(output.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::string> names;
    std::set<std::string> seen;
    // A last field without a partner is ignored.
    for (std::size_t index = 0; index + 1 < fields.size(); index += 2) {
        const auto& scope = fields[index];
        std::string_view key = fields[index + 1];
        if (scope != "local" && scope != "worktree") continue;
        constexpr std::string_view prefix = "filter.";
        // The key holds no dot, so the last dot ends the name: in "filter.a.b.clean" it is at 10
        // and the name is the 3 characters from 7, "a.b". "filter.clean" has its last dot at 6,
        // before the prefix ends, and is skipped.
        auto lastDot = key.rfind('.');
        if (!key.starts_with(prefix) || lastDot == std::string_view::npos || lastDot <= prefix.size())
            continue;
        std::string name(key.substr(prefix.size(), lastDot - prefix.size()));
        // A driver with both a clean and a smudge entry is listed once, where it first appeared.
        if (seen.insert(name).second) names.push_back(std::move(name));
    }
    return names;
}

std::map<std::string, std::string> GitCommand::environment(const std::vector<std::string>& disabledFilters) {
    std::vector<std::pair<std::string, std::string>> settings{
        {"core.fsmonitor", "false"},
    };
    // An empty command makes Git pass the content through unchanged; a
    // required filter that is switched off must not fail the read.
    for (const auto& name : disabledFilters)
        for (const char* key : {"clean", "smudge", "process"})
            settings.emplace_back("filter." + name + "." + key, "");
    for (const auto& name : disabledFilters)
        settings.emplace_back("filter." + name + ".required", "false");

    std::map<std::string, std::string> environment{
        {"GIT_OPTIONAL_LOCKS", "0"},
        {"GIT_CONFIG_COUNT", std::to_string(settings.size())},
    };
    // The numbering must run from 0 without gaps up to GIT_CONFIG_COUNT. One disabled filter makes
    // 1 + 3 + 1 = 5 settings, numbered 0 to 4.
    for (std::size_t index = 0; index < settings.size(); ++index) {
        environment["GIT_CONFIG_KEY_" + std::to_string(index)] = settings[index].first;
        environment["GIT_CONFIG_VALUE_" + std::to_string(index)] = settings[index].second;
    }
    return environment;
}

} // namespace morvex
