/*
 * Decides whether a URL may serve as a cloud origin, and writes JSON text for request bodies and
 * sessions. A session is turned into JSON first and then takes the same writer as other values.
 */
#include "cloud/account/CloudEncoding.h"

#include "cloud/account/CloudURL.h"
#include "platform/JsonWriter.h"

namespace morvex::CloudEncoding {

bool validOrigin(std::string_view url) {
    auto parts = cloudurl::split(url);
    // "https:example" splits without an authority and is refused here.
    if (!parts || !parts->hasAuthority || parts->host.empty()) return false;
    if (parts->userinfo || parts->query || parts->fragment) return false;
    if (!parts->path.empty() && parts->path != "/") return false;
    if (parts->scheme == "https") return true;
    if (parts->scheme == "http")
        return parts->host == "localhost" || parts->host == "127.0.0.1" || parts->host == "::1" ||
               parts->host == "[::1]";
    return false;
}

Result<std::string> data(const nlohmann::json& value) {
    return writeJson(value);
}

Result<std::string> data(const CloudSession& session) {
    return data(toJson(session));
}

} // namespace morvex::CloudEncoding
