#pragma once

#include "platform/Date.h"

#include <string>
#include <string_view>

namespace morvex::CommentStyle {

// The comment accent, 0D99FF, as red, green and blue from 0 to 1.
inline constexpr double kAccent[3] = {13.0 / 255, 0.6, 1.0};

// The name comments written on this computer carry: the person's full
// name, else their login name, else "You".
std::string author();
// The author rule over given names, for the two the system reports.
std::string authorFrom(std::string_view fullName, std::string_view loginName);
// A date's age as short text ("just now", "5m ago", "2h ago", "3d ago", then
// the date itself), as seen at `now`.
std::string relativeTime(Date date, Date now);

} // namespace morvex::CommentStyle
