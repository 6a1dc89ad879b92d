/*
 * Judges feed addresses, reads a release out of a feed's answer and compares versions, keeping no
 * state between calls. parse gives the same error for each reason to refuse an answer. It and
 * isNewer both rely on versionNumbers, so a version that parse accepts can also be compared.
 */
#include "app/UpdateFeed.h"

#include "platform/HttpClient.h"
#include "platform/JsonFields.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

namespace morvex::UpdateFeed {
namespace {

Error invalidFeed() {
    return Error{"The update feed did not name a release.", "update.invalidFeed"};
}

std::string_view hostOf(std::string_view url) {
    auto start = url.find("://");
    if (start == std::string_view::npos) return {};
    auto host = url.substr(start + 3);
    host = host.substr(0, host.find_first_of("/?#"));
    // A bracketed IPv6 host contains colons, so it is cut at its bracket before the port rule
    // below could split it: "[::1]:8080" gives "[::1]".
    if (host.starts_with('[')) return host.substr(0, host.find(']') + 1);
    return host.substr(0, host.find(':'));
}

} // namespace

std::optional<std::vector<unsigned long>> versionNumbers(std::string_view version) {
    std::vector<unsigned long> numbers;
    while (true) {
        auto end = version.find('.');
        auto part = version.substr(0, end);
        unsigned long number = 0;
        auto [next, error] = std::from_chars(part.data(), part.data() + part.size(), number);
        // The number must fill its whole part: "1.4-beta" stops at the hyphen, "1..2" has an empty
        // part, and a number too large for unsigned long sets an error.
        if (part.empty() || error != std::errc() || next != part.data() + part.size()) return std::nullopt;
        numbers.push_back(number);
        if (end == std::string_view::npos) break;
        version.remove_prefix(end + 1);
    }
    return numbers;
}

bool isNewer(std::string_view candidate, std::string_view current) {
    auto later = versionNumbers(candidate);
    auto now = versionNumbers(current);
    if (!later || !now) return false;
    auto length = std::max(later->size(), now->size());
    later->resize(length, 0);
    now->resize(length, 0);
    // Vectors compare number by number from the left, so "1.10" is newer than "1.9.3": 1 equals 1,
    // then 10 beats 9.
    return *later > *now;
}

bool isAcceptableFeedURL(std::string_view url) {
    if (!isHttpURL(url)) return false;
    if (url.starts_with("https://")) return true;
    auto host = hostOf(url);
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

Result<UpdateRelease> parse(std::string_view body) {
    if (body.size() > kMaxFeedBytes) return std::unexpected(invalidFeed());
    // The last argument turns exceptions off; malformed text comes back as a discarded value
    // instead.
    auto value = nlohmann::json::parse(body, nullptr, false);
    if (value.is_discarded()) return std::unexpected(invalidFeed());
    auto fields = JsonFields::of(value, "");
    if (!fields) return std::unexpected(invalidFeed());
    auto version = fields->string("version");
    auto url = fields->string("url");
    if (!version || !url || !versionNumbers(*version) || !url->starts_with("https://") || !isHttpURL(*url))
        return std::unexpected(invalidFeed());
    return UpdateRelease{*version, *url};
}

} // namespace morvex::UpdateFeed
