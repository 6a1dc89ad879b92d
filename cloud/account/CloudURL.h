#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The parts of a URL as written, for the few exact comparisons the cloud
// account makes (scheme and host case-sensitively, path empty or "/"). Not a
// general URL library: it splits, checks the characters and percent-decodes.
namespace morvex::cloudurl {

struct Parts {
    std::string scheme;
    bool hasAuthority = false;
    std::optional<std::string> userinfo;
    // As written, brackets of an IPv6 literal included.
    std::string host;
    std::optional<std::string> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// None for text that is not an absolute URL: no scheme, a character outside
// those a URL may hold, a malformed percent escape or a port that is not digits.
std::optional<Parts> split(std::string_view text);

// Name and value pairs of a query ("a=1&b&c=%20"), each percent-decoded; a
// pair without "=" has no value. "+" stays "+". None when an escape is malformed.
std::optional<std::vector<std::pair<std::string, std::optional<std::string>>>>
queryItems(std::string_view query);

// Trims white space and line breaks from both ends.
std::string_view trim(std::string_view text);

} // namespace morvex::cloudurl
