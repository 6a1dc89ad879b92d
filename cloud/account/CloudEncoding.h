#pragma once

#include "cloud/account/CloudRecords.h"
#include "platform/Error.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace morvex::CloudEncoding {

// Whether `url` may serve as the cloud web origin or as the service address a
// configuration names: a non-empty host; no user, password, query or
// fragment; a path that is empty or "/"; scheme "https" with any host, or
// "http" only to "localhost", "127.0.0.1", "::1" or "[::1]". Scheme and host
// are compared exactly as written; the port is never looked at. Text that is
// not a URL is refused.
bool validOrigin(std::string_view url);

// Compact JSON with keys in sorted order, UTF-8: what the session vault
// stores and what cloud request bodies carry. A value the writer refuses (a
// non-finite number, text that is not UTF-8) fails unchanged.
Result<std::string> data(const nlohmann::json& value);
Result<std::string> data(const CloudSession& session);

} // namespace morvex::CloudEncoding
