#pragma once

#include "platform/Error.h"

#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// What redeeming a link does on the server: POST "join", "setup" or "recover".
enum class WorkspaceLinkAction { join, setup, recover };
std::string_view toString(WorkspaceLinkAction action);

// A link read and checked, ready to redeem.
struct WorkspaceLinkRedemption {
    WorkspaceLinkAction action = WorkspaceLinkAction::join;
    // The workspace's origin as its absolute text: the identity it is saved under.
    std::string origin;
    // The invitation, setup or recovery code.
    std::string code;
    friend bool operator==(const WorkspaceLinkRedemption&, const WorkspaceLinkRedemption&) = default;
};

// Reads pasted or received text as a join, setup or recovery link: a
// "morvex-workspace" link names the server in its "server" item and the code
// in "invite" (join) or "code" (setup, recover); any other link is the
// workspace's own address with "invite=<code>" in its fragment. Fails with
// the sentence the person sees, checks in this order: not a link, an
// incomplete link, an origin that is not secure, no code.
Result<WorkspaceLinkRedemption> readWorkspaceLink(std::string_view text);

// Whether `url` is a "morvex-workspace" link with host "join", "setup" or
// "recover": one that the workspace settings take.
bool isWorkspaceSettingsLink(std::string_view url);

// An origin a workspace may be reached at: a host; no user, password, query or
// fragment; a path that is empty or "/"; https, or http only on this machine
// ("localhost", "127.0.0.1", "::1", "[::1]").
bool isSecureWorkspaceOrigin(std::string_view origin);

// The origin with `path` appended as path segments, after any path the origin
// has and with a single "/" between; what a path cannot hold is
// percent-encoded, and what is percent-encoded already stays so. None when
// the origin is not an absolute URL with a host, or when a segment is "."
// or "..".
std::optional<std::string> workspaceEndpointURL(std::string_view origin, std::string_view path);

// `text` as one segment of such a path: everything but letters, digits and
// "-._~" percent-encoded, "/" and "%" included. For ids the server chose,
// which may hold anything.
std::string workspacePathSegment(std::string_view text);

// The first value of query item `name` in a fragment read as a query string
// (percent-decoded); none when the item is missing. Item names are
// case-sensitive.
std::optional<std::string> fragmentQueryItem(std::string_view fragment, std::string_view name);

// The fragment of a URL (without "#"), "" when it has none.
std::string fragmentOf(std::string_view url);

// The SHA-256 of the invitation code's UTF-8 bytes as 64 lower-case
// hexadecimal digits: what the server is asked about instead of the code.
std::string invitationHash(std::string_view code);

// The text shown for a refused request: the server's own when the body is a
// JSON object of strings holding "error", else `fallback`.
std::string workspaceRefusalText(std::string_view body, std::string fallback);

// "Your workspace couldn’t complete this request (<status>). Your changes are kept on this computer."
std::string workspaceGenericRefusal(int status);

// A workspace asset's name: 64 lower-case hexadecimal digits (the SHA-256 of
// its bytes), optionally "." and 1 to 12 of a-z and 0-9.
bool isWorkspaceAssetName(std::string_view name);

// The MIME type for an asset name's extension ("image/png" for ".png");
// "application/octet-stream" without an extension or for an unknown one.
std::string workspaceAssetContentType(std::string_view name);

} // namespace morvex
