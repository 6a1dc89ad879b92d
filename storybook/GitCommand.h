#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// How Git is asked about a repository that may come from anyone. A
// repository's own configuration can name programs that Git runs while it
// reads the working tree (a file-system monitor, clean and smudge filters,
// text conversions, external diff tools); those are switched off, so reading
// the status or the diff never runs a program the repository chose.
struct GitCommand {
    // "git", "-C", the repository, then `arguments`.
    static std::vector<std::string> arguments(std::string_view repository,
                                              std::initializer_list<std::string_view> arguments);

    // Lists the names of the filter drivers the repository's own
    // configuration defines, for repositoryFilterNames().
    static std::vector<std::string> filterListArguments(std::string_view repository);
    // The driver names in the output of filterListArguments(), from the
    // repository's local and work-tree configuration only: the user's own
    // configuration is trusted.
    static std::vector<std::string> repositoryFilterNames(std::string_view output);

    // Environment for every Git run: configuration given through the
    // environment outranks every file and, unlike "-c", holds any name.
    // No optional index lock is taken, so the user's own Git commands never
    // meet a lock that Morvex holds.
    static std::map<std::string, std::string>
    environment(const std::vector<std::string>& disabledFilters = {});
};

} // namespace morvex
