#pragma once

#include "platform/Error.h"
#include "platform/Uuid.h"
#include "workspace/client/WorkspaceRecords.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// Where web links of published canvases point and which workspaces may carry
// them. The defaults are the product's own services; tests point the hub at
// servers of their own through WorkspaceHubOptions.
struct WorkspaceWebLinkSettings {
    // The web app, https without port or path: viewer links are this origin
    // with "/desktop/view", and short links must be on exactly its host.
    std::string webAppOrigin = "https://morvex.app";
    // Where short links are asked for (POST).
    std::string shareLinkEndpoint = "https://morvex.app/api/share-links";
    // The hosting service's shared domain that workspace servers run on
    // directly, as "<worker>.<account>.<domain>".
    std::string workersDomain = "workers.dev";
    // Origins accepted as well, exactly as written (the absolute text of a
    // development server on this computer); empty in the application.
    std::vector<std::string> additionalOrigins = {};
};

// The links of published canvases. Pure functions, any thread.
struct WorkspaceWebLink {
    // Whether a workspace at `origin` may carry web links: https, a host of
    // exactly two labels of lower-case a-z, 0-9 and "-" before the shared
    // domain, no user, password or port, a path that is empty or "/", no
    // query and no fragment (or one of the additional origins).
    static bool supports(std::string_view origin, const WorkspaceWebLinkSettings& settings = {});

    // Whether a share token can form a link: 72 of 0-9, a-f, A-F and "-".
    static bool isShareToken(std::string_view token);

    // The long viewer link "<web app>/desktop/view?server=<origin>&share=<token>";
    // none when the origin is not supported or the token is not a share token.
    static std::optional<std::string> url(std::string_view origin, std::string_view token,
                                          const WorkspaceWebLinkSettings& settings = {});

    // Whether a short link the share-link service answered has the one form
    // taken: https on the web app's host, no port, user, password, query or
    // fragment, path "/s/" and 22 of A-Z, a-z, 0-9, "_" and "-".
    static bool isShortLink(std::string_view url, const WorkspaceWebLinkSettings& settings = {});
};

// One canvas's publication, as the server reports it (read, never written).
struct WorkspaceWebShare {
    std::string token;
    // As the server wrote it; never parsed.
    std::string publishedAt;
    // The link to show, when there is a short one; else build the viewer
    // link with WorkspaceWebLink::url.
    std::optional<std::string> url;
    // The canvas fingerprint the publication was made from.
    std::optional<std::string> sourceFingerprint;

    friend bool operator==(const WorkspaceWebShare&, const WorkspaceWebShare&) = default;
};

// One entry of a workspace's list of publications (GET "web-shares").
struct WorkspacePublishedFile {
    Uuid fileID;
    std::string title;
    std::string token;
    std::string publishedAt;

    friend bool operator==(const WorkspacePublishedFile&, const WorkspacePublishedFile&) = default;
};

template <> struct WorkspaceJson<WorkspaceWebShare> {
    static Result<WorkspaceWebShare> decode(const nlohmann::json& value, const std::string& path = {});
};
template <> struct WorkspaceJson<WorkspacePublishedFile> {
    static Result<WorkspacePublishedFile> decode(const nlohmann::json& value, const std::string& path = {});
};

} // namespace morvex
