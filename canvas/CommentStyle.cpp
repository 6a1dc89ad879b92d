/*
 * Supplies the words shown with a comment: the local author's name and the age of a date. The name
 * is looked up once per process, while an age is worked out from the two dates on each call.
 */
#include "canvas/CommentStyle.h"

#include <cmath>
#include <glib.h>
#include <limits>

namespace morvex::CommentStyle {
namespace {

std::string_view trimmedAuthorName(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string commentMediumDate(Date date) {
    GDateTime* time = g_date_time_new_from_unix_local(static_cast<gint64>(date.unixSeconds()));
    // A time outside GLib's range gives null, and so an empty text.
    if (!time) return {};
    gchar* text = g_date_time_format(time, "%x");
    std::string result = text ? text : "";
    g_free(text);
    g_date_time_unref(time);
    return result;
}

} // namespace

std::string authorFrom(std::string_view fullName, std::string_view loginName) {
    if (auto full = trimmedAuthorName(fullName); !full.empty()) return std::string(full);
    if (auto login = trimmedAuthorName(loginName); !login.empty()) return std::string(login);
    return "You";
}

std::string author() {
    static const std::string name = [] {
        const char* full = g_get_real_name();
        // GLib answers "Unknown" when the system keeps no full name.
        std::string_view fullName = full && std::string_view(full) != "Unknown" ? full : "";
        const char* login = g_get_user_name();
        return authorFrom(fullName, login ? login : "");
    }();
    return name;
}

std::string relativeTime(Date date, Date now) {
    double age = now.secondsSinceReferenceDate - date.secondsSinceReferenceDate;
    // As a double the int64 maximum rounds up to 2^63, one more than the cast below can hold,
    // hence >=. Casting such an age, an infinity or NaN would be undefined.
    if (!std::isfinite(age) ||
        std::fabs(age) >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
        return "just now";
    auto seconds = static_cast<std::int64_t>(age);
    // A date later than `now` has a negative age and ends here too.
    if (seconds < 45) return "just now";
    // Ages of 45 to 59 seconds would divide to 0, so they count as 1 minute; 150 seconds give 2.
    if (seconds < 3600) return std::to_string(seconds < 60 ? 1 : seconds / 60) + "m ago";
    if (seconds < 86'400) return std::to_string(seconds / 3600) + "h ago";
    if (seconds < 604'800) return std::to_string(seconds / 86'400) + "d ago";
    return commentMediumDate(date);
}

} // namespace morvex::CommentStyle
