/*
 * Decides which workspace origins may carry web links, builds the long viewer link, checks short
 * links and decodes the publication replies. Addresses are split by GLib and their parts compared
 * as written against the settings. The long link is built only after both the origin and the token
 * pass their checks, because it is assembled as plain text.
 */
#include "workspace/client/WorkspaceWebLinks.h"

#include "platform/JsonFields.h"

#include <algorithm>
#include <glib.h>
#include <memory>

namespace morvex {

namespace {

// unique_ptr does not call its deleter for null, so a failed parse needs no special case here.
struct WebUriDeleter {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPointer = std::unique_ptr<GUri, WebUriDeleter>;

// Parsed with the user and password apart, nothing normalised, so what was
// written is what is checked.
UriPointer parseUri(std::string_view text) {
    // A string_view need not end in a zero byte, which GLib's C string argument requires, hence
    // the copy.
    std::string owned(text);
    return UriPointer(g_uri_parse(owned.c_str(), G_URI_FLAGS_HAS_PASSWORD, nullptr));
}

// GLib gives null for a part that is absent, and a string_view must not be built from null. The
// result points into the GUri and is valid only as long as that lives.
std::string_view partOf(const char* text) {
    return text ? std::string_view(text) : std::string_view();
}

// No user, password, explicit port, query (an empty "?" counts) or fragment.
bool hasOnlySchemeHostAndPath(GUri* uri) {
    // GLib reports -1 when no port was written. Without scheme normalisation an explicit default
    // port such as 443 is still reported, so it is refused too.
    return !g_uri_get_user(uri) && !g_uri_get_password(uri) && g_uri_get_port(uri) == -1 &&
           !g_uri_get_query(uri) && !g_uri_get_fragment(uri);
}

// The emptiness test is needed because all_of is true for an empty range. A dot is not allowed,
// which isWorkerHost relies on.
bool isLabel(std::string_view label) {
    return !label.empty() && std::ranges::all_of(label, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// "<label>.<label>.<domain>", case-sensitive.
bool isWorkerHost(std::string_view host, std::string_view domain) {
    // Leaves at least one character before the separating dot and keeps the index below from
    // wrapping around. With the 11 characters of "workers.dev", the host "a.b.workers.dev" has 15,
    // so the dot is checked at index 3 and "a.b" remains.
    if (domain.empty() || host.size() <= domain.size() + 1) return false;
    if (!host.ends_with(domain) || host[host.size() - domain.size() - 1] != '.') return false;
    auto labels = host.substr(0, host.size() - domain.size() - 1);
    auto dot = labels.find('.');
    if (dot == std::string_view::npos) return false;
    // Splitting at the first dot is enough to demand exactly two labels: "a.b.c" leaves "b.c",
    // which isLabel refuses for its dot.
    return isLabel(labels.substr(0, dot)) && isLabel(labels.substr(dot + 1));
}

bool isShortLinkPath(std::string_view path) {
    constexpr std::string_view prefix = "/s/";
    // The whole path must be 25 characters, 3 for the prefix and 22 for the identifier, so a
    // trailing slash is refused.
    if (!path.starts_with(prefix) || path.size() != prefix.size() + 22) return false;
    return std::ranges::all_of(path.substr(prefix.size()),
                               [](char c) { return g_ascii_isalnum(c) || c == '_' || c == '-'; });
}

std::string queryValue(std::string_view value) {
    std::string owned(value);
    // Colon and slash stay readable in the query, while "&" becomes "%26" and cannot start another
    // parameter. GLib allocates the result, so it is copied and then freed.
    char* escaped = g_uri_escape_string(owned.c_str(), ":/", FALSE);
    std::string result = escaped;
    g_free(escaped);
    return result;
}

Result<std::optional<std::string>> optionalURL(const JsonFields& fields, std::string_view key) {
    auto text = TRY(fields.optionalString(key));
    // An absent link passes through as none; one that is present but malformed fails the whole
    // record.
    if (text && !g_uri_is_valid(text->c_str(), G_URI_FLAGS_NONE, nullptr))
        return std::unexpected(fields.invalid(key, "is not a valid URL"));
    return text;
}

} // namespace

bool WorkspaceWebLink::supports(std::string_view origin, const WorkspaceWebLinkSettings& settings) {
    // Listed origins match by their full text and skip the https and host rules below.
    if (std::ranges::find(settings.additionalOrigins, origin) != settings.additionalOrigins.end())
        return true;
    auto uri = parseUri(origin);
    if (!uri || partOf(g_uri_get_scheme(uri.get())) != "https") return false;
    auto path = partOf(g_uri_get_path(uri.get()));
    return hasOnlySchemeHostAndPath(uri.get()) && (path.empty() || path == "/") &&
           isWorkerHost(partOf(g_uri_get_host(uri.get())), settings.workersDomain);
}

bool WorkspaceWebLink::isShareToken(std::string_view token) {
    return token.size() == 72 &&
           std::ranges::all_of(token, [](char c) { return g_ascii_isxdigit(c) || c == '-'; });
}

std::optional<std::string> WorkspaceWebLink::url(std::string_view origin, std::string_view token,
                                                 const WorkspaceWebLinkSettings& settings) {
    if (!supports(origin, settings) || !isShareToken(token)) return std::nullopt;
    auto base = settings.webAppOrigin;
    // Trailing slashes are dropped so that appending the path does not produce a double slash.
    while (base.ends_with('/'))
        base.pop_back();
    return base + "/desktop/view?server=" + queryValue(origin) + "&share=" + queryValue(token);
}

bool WorkspaceWebLink::isShortLink(std::string_view url, const WorkspaceWebLinkSettings& settings) {
    auto uri = parseUri(url);
    auto webApp = parseUri(settings.webAppOrigin);
    if (!uri || !webApp || partOf(g_uri_get_scheme(uri.get())) != "https") return false;
    auto host = partOf(g_uri_get_host(uri.get()));
    // Two addresses without a host would compare as equal empty texts, so an empty host is refused
    // first.
    return !host.empty() && host == partOf(g_uri_get_host(webApp.get())) &&
           hasOnlySchemeHostAndPath(uri.get()) && isShortLinkPath(partOf(g_uri_get_path(uri.get())));
}

Result<WorkspaceWebShare> WorkspaceJson<WorkspaceWebShare>::decode(const nlohmann::json& value,
                                                                   const std::string& path) {
    auto fields = TRY(JsonFields::of(value, path));
    WorkspaceWebShare share;
    share.token = TRY(fields.string("token"));
    share.publishedAt = TRY(fields.string("publishedAt"));
    share.url = TRY(optionalURL(fields, "url"));
    share.sourceFingerprint = TRY(fields.optionalString("sourceFingerprint"));
    return share;
}

Result<WorkspacePublishedFile> WorkspaceJson<WorkspacePublishedFile>::decode(const nlohmann::json& value,
                                                                             const std::string& path) {
    auto fields = TRY(JsonFields::of(value, path));
    WorkspacePublishedFile file;
    file.fileID = TRY(fields.uuid("fileID"));
    file.title = TRY(fields.string("title"));
    file.token = TRY(fields.string("token"));
    file.publishedAt = TRY(fields.string("publishedAt"));
    return file;
}

} // namespace morvex
