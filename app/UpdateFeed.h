#pragma once

#include "platform/Error.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// The release feed: one small JSON object naming the newest release,
// {"version": "1.4.0", "url": "https://…/releases/1.4.0"}. The application
// never downloads or installs anything itself; it only points at the page.
struct UpdateRelease {
    std::string version;
    std::string url;
    friend bool operator==(const UpdateRelease&, const UpdateRelease&) = default;
};

namespace UpdateFeed {

// A feed answer larger than this is not a feed.
inline constexpr std::size_t kMaxFeedBytes = 64 * 1024;

// Dotted whole numbers ("1.4.0"); anything else reads as nothing.
std::optional<std::vector<unsigned long>> versionNumbers(std::string_view version);
// Whether `candidate` is a later version than `current`; "1.4" equals "1.4.0".
bool isNewer(std::string_view candidate, std::string_view current);
// An https address, or an http one on this computer's loopback (a local
// stand-in); other addresses are never asked.
bool isAcceptableFeedURL(std::string_view url);
// The release the feed names, whose page is an https address.
Result<UpdateRelease> parse(std::string_view body);

} // namespace UpdateFeed
} // namespace morvex
