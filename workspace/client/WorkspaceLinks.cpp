/*
 * Reads workspace invitation links, decides which origins are acceptable, builds request addresses
 * and screens asset names and refusal texts. Links are split by splitURL, which turns away text
 * with characters no URL holds before GLib parses it, and queries and fragments are then decoded
 * item by item in queryItems. readWorkspaceLink combines these, and returns a redemption only when
 * its origin passes isSecureWorkspaceOrigin and its code is not empty. The functions share no
 * mutable state, and report bad input through empty results, fallbacks or an Error holding the
 * sentence to show.
 */
#include "workspace/client/WorkspaceLinks.h"

#include "document/UnicodeBlanks.h"
#include "platform/JsonWriter.h"
#include "platform/Sha256.h"

#include <array>
#include <gio/gio.h>
#include <memory>
#include <utility>
#include <vector>

namespace morvex {

namespace {

constexpr std::string_view kScheme = "morvex-workspace";

// GLib allocates these strings, so they must be released with g_free, not `delete`.
struct GFreeDeleter {
    void operator()(void* pointer) const { g_free(pointer); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

// A GUri is reference counted; the handle gives up its one reference.
struct UriDeleter {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriHandle = std::unique_ptr<GUri, UriDeleter>;

// Building a std::string from a null pointer is undefined, so null becomes empty text.
std::string textOf(const char* text) {
    return text ? std::string(text) : std::string();
}

// The GLib test ignores the locale, so bytes from 0x80 up do not count as letters and get encoded.
bool isUnreserved(unsigned char c) {
    return g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// `text` with every byte percent-encoded but the unreserved ones and those in
// `alsoAllowed`; with `keepEscapes`, a "%" that starts an escape stays.
std::string percentEncoded(std::string_view text, std::string_view alsoAllowed, bool keepEscapes) {
    constexpr std::string_view kHexDigits = "0123456789ABCDEF";
    std::string encoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // Both digits must be present: with `keepEscapes`, "a%2Fb%" keeps its "%2F" but its last
        // "%" becomes "%25". Only the "%" is copied in this pass; the two digits follow as
        // unreserved characters.
        bool escape = c == '%' && keepEscapes && i + 2 < text.size() && g_ascii_isxdigit(text[i + 1]) &&
                      g_ascii_isxdigit(text[i + 2]);
        // "%" is left out of the `alsoAllowed` test, so it can pass only as the start of an
        // escape.
        if (isUnreserved(c) || escape ||
            (c != '%' && alsoAllowed.find(static_cast<char>(c)) != std::string_view::npos)) {
            encoded += static_cast<char>(c);
            continue;
        }
        encoded += '%';
        // The high four bits come first: "/" is 0x2F, giving 2 and then F.
        encoded += kHexDigits[c >> 4];
        encoded += kHexDigits[c & 0xF];
    }
    return encoded;
}

// Characters no URL holds unescaped: white space, controls, non-ASCII bytes
// and the delimiters that must always be percent-encoded.
bool holdsOnlyURLCharacters(std::string_view text) {
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7f) return false;
        if (std::string_view("<>\"{}|\\^`").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    }
    return true;
}

// The parts of a URL reference, each none when absent (an empty query "?" is
// present and empty).
struct URLParts {
    std::optional<std::string> scheme;
    std::optional<std::string> userinfo;
    std::optional<std::string> host;
    // -1 stands for no port, as in GLib.
    int port = -1;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// Relative references split as well, so a result does not prove there is a scheme or a host;
// callers test for those themselves.
std::optional<URLParts> splitURL(std::string_view text) {
    if (!holdsOnlyURLCharacters(text)) return std::nullopt;
    std::string owned(text);
    char* scheme = nullptr;
    char* userinfo = nullptr;
    char* host = nullptr;
    int port = -1;
    char* path = nullptr;
    char* query = nullptr;
    char* fragment = nullptr;
    // G_URI_FLAGS_ENCODED leaves escapes as they are, so an escaped "&" or "=" is still told apart
    // from a separator when queryItems splits.
    if (!g_uri_split(owned.c_str(), G_URI_FLAGS_ENCODED, &scheme, &userinfo, &host, &port, &path, &query,
                     &fragment, nullptr))
        return std::nullopt;
    URLParts parts;
    auto take = [](char* value) {
        // Owns the GLib string until the return value has copied it, and so frees it on both
        // paths.
        GText owner(value);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    parts.scheme = take(scheme);
    parts.userinfo = take(userinfo);
    parts.host = take(host);
    parts.port = port;
    parts.path = take(path).value_or("");
    parts.query = take(query);
    parts.fragment = take(fragment);
    return parts;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string owned(text);
    // Gives null for a malformed escape such as "%zz" and for an escaped NUL, "%00". A "+" stays a
    // plus and is not read as a space.
    GText decoded(g_uri_unescape_string(owned.c_str(), nullptr));
    if (!decoded) return std::nullopt;
    return std::string(decoded.get());
}

struct QueryItem {
    std::string name;
    std::optional<std::string> value;
};

// Items of a query as "name=value" pairs split on "&", percent-decoded; an
// item without "=" has no value. None when an escape does not decode.
std::optional<std::vector<QueryItem>> queryItems(std::string_view query) {
    std::vector<QueryItem> items;
    // An empty query has no items; the loop would otherwise yield one with an empty name.
    if (query.empty()) return items;
    std::size_t start = 0;
    // Splits before decoding, so "%26" inside a value does not end the item. Empty stretches count
    // as items too: "a=1&&b" gives "a" with "1", an empty name without a value, and "b" without a
    // value.
    while (true) {
        auto end = query.find('&', start);
        auto item = query.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        auto equals = item.find('=');
        QueryItem decoded;
        // The first "=" separates, so "a=b=c" is "a" with the value "b=c". Without one, `equals`
        // is npos and the whole item is the name.
        auto name = percentDecoded(item.substr(0, equals));
        if (!name) return std::nullopt;
        decoded.name = std::move(*name);
        if (equals != std::string_view::npos) {
            decoded.value = percentDecoded(item.substr(equals + 1));
            if (!decoded.value) return std::nullopt;
        }
        items.push_back(std::move(decoded));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return items;
}

// The first item of that name: its value, "" for an item without one; none
// when there is no such item.
const QueryItem* firstItem(const std::vector<QueryItem>& items, std::string_view name) {
    // The pointer leads into `items` and is valid only as long as that vector. An item without "="
    // is returned with no value, which callers have to test.
    for (const auto& item : items)
        if (item.name == name) return &item;
    return nullptr;
}

Error linkError(std::string message) {
    return Error{std::move(message), "workspace"};
}

constexpr std::string_view kNotALink = "Paste the invitation your teammate shared with you.";
constexpr std::string_view kIncomplete = "This invitation is incomplete.";
constexpr std::string_view kNotSecure = "Use a secure Morvex workspace invitation.";
constexpr std::string_view kNoCode =
    "Ask the workspace owner for an invitation link. An address alone doesn’t grant access.";

} // namespace

std::string_view toString(WorkspaceLinkAction action) {
    // Without a default case, compilers that check enum switches can point out a newly added
    // action; the return below covers values that are no enumerator.
    switch (action) {
    case WorkspaceLinkAction::join:
        return "join";
    case WorkspaceLinkAction::setup:
        return "setup";
    case WorkspaceLinkAction::recover:
        return "recover";
    }
    return "join";
}

Result<WorkspaceLinkRedemption> readWorkspaceLink(std::string_view text) {
    // One trimming rule for everything pasted: a link copied from a chat
    // often ends in a no-break space.
    auto link = trimmedBlanks(text);
    // Blank input is stopped here, so it gets the same message as text that does not split.
    auto parts = link.empty() ? std::nullopt : splitURL(link);
    if (!parts) return std::unexpected(linkError(std::string(kNotALink)));

    WorkspaceLinkRedemption redemption;
    std::optional<std::string> code;
    if (parts->scheme == kScheme) {
        auto items = parts->query ? queryItems(*parts->query) : std::nullopt;
        const QueryItem* server = items ? firstItem(*items, "server") : nullptr;
        // A missing query, an escape that does not decode, and a server that is absent, empty or
        // not a URL all end here. Past this point `items` is known to hold a list.
        if (!server || !server->value || server->value->empty() || !splitURL(*server->value))
            return std::unexpected(linkError(std::string(kIncomplete)));
        // Taken as decoded and not normalised, so two spellings of one address remain two origins.
        redemption.origin = *server->value;
        auto host = parts->host.value_or("");
        // Any host but "setup" and "recover", even none, is read as join; isWorkspaceSettingsLink
        // is stricter and takes just the three names.
        redemption.action = host == "setup"     ? WorkspaceLinkAction::setup
                            : host == "recover" ? WorkspaceLinkAction::recover
                                                : WorkspaceLinkAction::join;
        if (const auto* item =
                firstItem(*items, redemption.action == WorkspaceLinkAction::join ? "invite" : "code"))
            code = item->value;
    } else {
        // The address itself, without path, query and fragment.
        auto authority = link.find("://");
        // With "https" the "://" is found at 5, so the search starts at 8; starting earlier would
        // stop at the slashes after the scheme.
        auto end = authority == std::string_view::npos ? link.find_first_of("/?#")
                                                       : link.find_first_of("/?#", authority + 3);
        redemption.origin = std::string(link.substr(0, end));
        // The fragment is still percent-encoded here, and fragmentQueryItem decodes it once.
        code = fragmentQueryItem(parts->fragment.value_or(""), "invite");
    }

    // Both kinds of link meet here, so a server named in an item faces the same rule as a pasted
    // address.
    if (!isSecureWorkspaceOrigin(redemption.origin))
        return std::unexpected(linkError(std::string(kNotSecure)));
    if (!code || code->empty()) return std::unexpected(linkError(std::string(kNoCode)));
    redemption.code = std::move(*code);
    return redemption;
}

bool isWorkspaceSettingsLink(std::string_view url) {
    auto parts = splitURL(url);
    if (!parts || parts->scheme != kScheme || !parts->host) return false;
    return *parts->host == "join" || *parts->host == "setup" || *parts->host == "recover";
}

bool isSecureWorkspaceOrigin(std::string_view origin) {
    auto parts = splitURL(origin);
    if (!parts || !parts->scheme || !parts->host || parts->host->empty()) return false;
    // Presence is enough to refuse: a bare "?" or "#" at the end counts, though what follows it is
    // empty.
    if (parts->userinfo || parts->query || parts->fragment) return false;
    if (!parts->path.empty() && parts->path != "/") return false;
    if (*parts->scheme == "https") return true;
    if (*parts->scheme != "http") return false;
    const auto& host = *parts->host;
    return host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]";
}

// Existing escapes are encoded again: "a/b%2F" becomes "a%2Fb%252F". workspaceEndpointURL then
// keeps those escapes, so the id is encoded once overall. "." and ".." come through unchanged and
// are refused there.
std::string workspacePathSegment(std::string_view text) {
    return percentEncoded(text, "", false);
}

std::optional<std::string> workspaceEndpointURL(std::string_view origin, std::string_view path) {
    std::string owned(origin);
    UriHandle uri(g_uri_parse(owned.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (!uri || !g_uri_get_host(uri.get()) || !*g_uri_get_host(uri.get())) return std::nullopt;
    std::string joined = textOf(g_uri_get_path(uri.get()));
    // Each segment below brings its own "/", so an origin path of "/base/" and "documents/7" join
    // as "/base/documents/7".
    while (!joined.empty() && joined.back() == '/')
        joined.pop_back();
    std::size_t start = 0;
    // The bound includes path.size(), so a trailing "/" survives: "a/" yields "a" and an empty
    // segment, giving "/a/". After the last segment `start` is size + 1 and the loop ends.
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string segment(path.substr(start, end - start));
        // A server-chosen id of ".." would climb out of the resource it names.
        if (segment == "." || segment == "..") return std::nullopt;
        joined += "/";
        // "?" and "#" are not in the allowed set and get encoded, so a segment cannot start a
        // query or fragment.
        joined += percentEncoded(segment, "!$&'()*+,;=:@", true);
        start = end + 1;
    }
    // Port, query and fragment carry over from the origin; only the path is replaced.
    GText built(g_uri_join(G_URI_FLAGS_ENCODED, g_uri_get_scheme(uri.get()), g_uri_get_userinfo(uri.get()),
                           g_uri_get_host(uri.get()), g_uri_get_port(uri.get()), joined.c_str(),
                           g_uri_get_query(uri.get()), g_uri_get_fragment(uri.get())));
    if (!built) return std::nullopt;
    return std::string(built.get());
}

std::optional<std::string> fragmentQueryItem(std::string_view fragment, std::string_view name) {
    // A raw "#" cannot occur inside a fragment, so such text is refused rather than split.
    if (!holdsOnlyURLCharacters(fragment) || fragment.find('#') != std::string_view::npos)
        return std::nullopt;
    auto items = queryItems(fragment);
    if (!items) return std::nullopt;
    const auto* item = firstItem(*items, name);
    // "invite" without "=" gives none, while "invite=" gives empty text.
    if (!item || !item->value) return std::nullopt;
    return item->value;
}

std::string fragmentOf(std::string_view url) {
    // Cuts at the first "#", so "a#b#c" gives "b#c", which fragmentQueryItem then refuses.
    auto hash = url.find('#');
    return hash == std::string_view::npos ? std::string() : std::string(url.substr(hash + 1));
}

std::string invitationHash(std::string_view code) {
    return sha256Hex(code);
}

std::string workspaceRefusalText(std::string_view body, std::string fallback) {
    auto parsed = parseJson(body);
    if (!parsed || !parsed->is_object()) return fallback;
    // One member that is not text rejects the whole body, so an "error" next to a numeric field
    // gives `fallback`. This loop is also what lets the get below read a string without a type
    // check.
    for (const auto& [key, value] : parsed->items())
        if (!value.is_string()) return fallback;
    auto error = parsed->find("error");
    if (error == parsed->end()) return fallback;
    return error->get<std::string>();
}

std::string workspaceGenericRefusal(int status) {
    return "Your workspace couldn’t complete this request (" + std::to_string(status) +
           "). Your changes are kept on this computer.";
}

bool isWorkspaceAssetName(std::string_view name) {
    // Guards the indexing below, which reads exactly 64 characters.
    if (name.size() < 64) return false;
    for (std::size_t i = 0; i < 64; ++i) {
        char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    auto rest = name.substr(64);
    if (rest.empty()) return true;
    // The dot is counted, so 2 to 13 characters here mean an extension of 1 to 12. A second dot
    // fails in the loop that follows.
    if (rest.front() != '.' || rest.size() < 2 || rest.size() > 13) return false;
    for (char c : rest.substr(1))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

std::string workspaceAssetContentType(std::string_view name) {
    constexpr std::string_view kGeneric = "application/octet-stream";
    auto dot = name.find('.');
    // A name that ends in its dot has no extension to look up.
    if (dot == std::string_view::npos || dot + 1 == name.size()) return std::string(kGeneric);
    // The image types frames hold, fixed so they never depend on the MIME
    // database this machine happens to have.
    static constexpr std::pair<std::string_view, std::string_view> kImages[] = {
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"svg", "image/svg+xml"},
        {"avif", "image/avif"},
        {"heic", "image/heic"},
        {"bmp", "image/bmp"},
        {"tiff", "image/tiff"},
        {"ico", "image/vnd.microsoft.icon"},
    };
    auto extension = name.substr(dot + 1);
    // The match is case-sensitive, so "PNG" is not found here and goes on to the system's guess.
    for (const auto& [known, type] : kImages)
        if (extension == known) return std::string(type);
    // The guess sees a fixed stem and the extension, so the rest of the asset's name cannot
    // influence it.
    std::string file = "asset" + std::string(name.substr(dot));
    gboolean uncertain = FALSE;
    // No content is passed, only the name; a guess GLib marks as uncertain is dropped for the
    // generic type.
    GText type(g_content_type_guess(file.c_str(), nullptr, 0, &uncertain));
    if (!type || uncertain) return std::string(kGeneric);
    // GLib content types are not MIME types on every platform, hence the conversion.
    GText mime(g_content_type_get_mime_type(type.get()));
    if (!mime || !*mime) return std::string(kGeneric);
    return std::string(mime.get());
}

} // namespace morvex
