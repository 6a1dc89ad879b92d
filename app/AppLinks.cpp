/*
 * Sorts one address into a request by the text before its first colon. Sign-in addresses are
 * passed on whole, workspace addresses are split further by host and query, and file addresses go
 * through GLib's conversion and then a check of the path text. Nothing is opened or fetched here;
 * the caller gets a variant to act on. An address that fits no branch comes back as Ignored.
 */
#include "app/AppLinks.h"

#include "cloud/account/CloudEncoding.h"
#include "platform/OutsidePaths.h"

#include <glib.h>
#include <memory>
#include <optional>

namespace morvex {

namespace {

// Lets unique_ptr hold strings allocated by GLib, which must be released with g_free rather than
// delete.
struct GFreeDeleter {
    void operator()(void* pointer) const { g_free(pointer); }
};

// Building a string_view from a null pointer is undefined, so null becomes an empty view.
std::string_view text(const char* value) {
    return value ? std::string_view(value) : std::string_view();
}

// Copies the view first because GLib needs a terminating NUL. The result is empty for a malformed
// escape and also for "%00", which GLib refuses. A "+" stays a plus sign.
std::optional<std::string> percentDecoded(std::string_view encoded) {
    std::string owned(encoded);
    std::unique_ptr<char, GFreeDeleter> decoded(g_uri_unescape_string(owned.c_str(), nullptr));
    if (!decoded) return std::nullopt;
    return std::string(decoded.get());
}

// Every "%XX" as its byte, an escaped NUL included.
std::string percentDecodedBytes(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text before they are read. A broken escape such as "%4G"
        // is not an error: its "%" is copied as it stands and the scan goes on with the "4".
        int high = i + 2 < text.size() && text[i] == '%' ? g_ascii_xdigit_value(text[i + 1]) : -1;
        int low = high >= 0 ? g_ascii_xdigit_value(text[i + 2]) : -1;
        if (low < 0) {
            bytes += text[i];
            continue;
        }
        // For "%41" this is 4 * 16 + 1 = 65, the letter A; the two digits are then skipped.
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return bytes;
}

// The value of the first "name=value" item of `query` with that name.
std::optional<std::string> firstQueryItem(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        auto end = query.find('&');
        auto item = query.substr(0, end);
        auto equals = item.find('=');
        auto itemName = percentDecoded(item.substr(0, equals));
        // An item whose name cannot be decoded is passed over. Once a name matches, the search
        // ends even if its value cannot be decoded, so "file=%zz&file=x" yields nothing. A name
        // without "=" yields an empty string.
        if (itemName && *itemName == name)
            return equals == std::string_view::npos ? std::string() : percentDecoded(item.substr(equals + 1));
        // Without this stop, npos + 1 would wrap to 0, nothing would be removed and the loop would
        // never end.
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return std::nullopt;
}

// Takes the whole address for requests that pass it on, and the part after the colon for picking
// it apart. Only the host "open" has its query read here.
AppLink::Request workspaceLink(std::string_view uri, std::string_view afterScheme) {
    if (!afterScheme.starts_with("//")) return AppLink::Ignored{};
    auto rest = afterScheme.substr(2);
    auto hostEnd = rest.find_first_of("/?#");
    auto host = rest.substr(0, hostEnd);
    if (host == "join" || host == "setup" || host == "recover")
        return AppLink::WorkspaceSettings{std::string(uri)};
    if (host != "open") return AppLink::Ignored{};

    auto queryStart = rest.find('?');
    if (queryStart == std::string_view::npos) return AppLink::Ignored{};
    auto query = rest.substr(queryStart + 1);
    // The fragment is cut off so that it does not become part of the last value.
    query = query.substr(0, query.find('#'));
    auto server = firstQueryItem(query, "server");
    auto file = firstQueryItem(query, "file");
    // Both items are required, and the server must pass as an origin before the file is parsed as
    // an identifier.
    if (!server || !file || !CloudEncoding::validOrigin(*server)) return AppLink::Ignored{};
    auto id = Uuid::parse(*file);
    if (!id) return AppLink::Ignored{};
    return AppLink::OpenWorkspaceDocument{*server, *id};
}

} // namespace

AppLink::Request AppLink::parse(std::string_view uri) {
    auto colon = uri.find(':');
    if (colon == std::string_view::npos || colon == 0) return Ignored{};
    auto scheme = uri.substr(0, colon);
    if (scheme == kAuthScheme) return CloudSignIn{std::string(uri)};
    if (scheme == kWorkspaceScheme) return workspaceLink(uri, uri.substr(colon + 1));
    if (scheme == "file") {
        std::string owned(uri);
        char* hostName = nullptr;
        std::unique_ptr<char, GFreeDeleter> path(g_filename_from_uri(owned.c_str(), &hostName, nullptr));
        // GLib hands over the host name as a second allocation, null when the address names no
        // host.
        std::unique_ptr<char, GFreeDeleter> host(hostName);
        // A file on another machine cannot be opened as one of ours.
        bool local = !host || text(host.get()) == "localhost";
        if (path && local) {
            if (auto checked = checkPathText(path.get(), "The file"); !checked)
                return RefusedFile{checked.error()};
            return DocumentFile{path.get()};
        }
        // GLib refuses an escaped NUL outright; the person still learns why.
        auto named = percentDecodedBytes(uri.substr(colon + 1));
        // "//host/path" names "/path".
        if (named.starts_with("//")) named.erase(0, std::min(named.find('/', 2), named.size()));
        if (!path && named.find('\0') != std::string::npos)
            return RefusedFile{checkPathText(named, "The file").error()};
    }
    return Ignored{};
}

} // namespace morvex
