/*
 * Supplies the messages, the content fingerprint and the per-node frame records of web
 * publications. The fingerprint is a SHA-256 over one JSON text of the canvas content, so a change
 * to how nodes or pages are written as JSON also changes the fingerprint of an unedited canvas.
 */
#include "workspace/client/WorkspaceWebShares.h"

#include "document/DocumentCoding.h"
#include "platform/JsonWriter.h"
#include "platform/Sha256.h"

#include <algorithm>

namespace morvex {

std::string WorkspaceWebMessages::unsupported(const WorkspaceWebLinkSettings& settings) {
    return "Web links currently require a Cloudflare " + settings.workersDomain + " workspace address.";
}

std::string WorkspaceWebMessages::capture(std::string_view title, std::string_view reason) {
    return "Couldn’t capture paused HTML for “" + std::string(title) + "”: " + std::string(reason);
}

std::optional<std::string> WorkspaceWebFingerprint::make(std::string_view title,
                                                         const std::vector<CanvasNode>& nodes,
                                                         const std::vector<CanvasPage>& pages,
                                                         const StringMap& globals) {
    nlohmann::json input = nlohmann::json::object();
    input["title"] = std::string(title);
    // Arrays keep the order they are given, so reordering nodes or pages alters the fingerprint.
    input["nodes"] = nlohmann::json::array();
    for (const auto& node : nodes)
        input["nodes"].push_back(toJson(node));
    input["pages"] = nlohmann::json::array();
    for (const auto& page : pages)
        input["pages"].push_back(toJson(page));
    // Starting from an empty object makes a canvas without globals write {} and not null.
    input["globals"] = nlohmann::json::object();
    for (const auto& [key, value] : globals)
        input["globals"][key] = value;
    // Sorted keys come with nlohmann::json; "\/" is what the fingerprints of
    // other clients were made with.
    auto text = writeJson(input, {.pretty = false, .escapeSlashes = true});
    // When the text cannot be written there is no fingerprint, which callers must tell apart from
    // a differing one.
    if (!text) return std::nullopt;
    return sha256Hex(*text);
}

nlohmann::json workspaceWebFrame(const CanvasNode& node, const std::vector<CanvasPage>& pages,
                                 std::string html) {
    // A node without a page goes to the first page, or to the fixed first ID when the list is
    // empty.
    auto pageID = node.pageID ? *node.pageID : pages.empty() ? CanvasPage::firstID : pages.front().id;
    auto page = std::ranges::find(pages, pageID, &CanvasPage::id);
    nlohmann::json frame = nlohmann::json::object();
    frame["id"] = node.id.toString();
    frame["title"] = node.title;
    // x is kept, while y is the negated bottom edge: y 100 with height 50 gives -150.
    frame["x"] = node.x;
    // The web page's y axis points up.
    frame["y"] = -(node.y + node.height);
    frame["width"] = node.width;
    frame["height"] = node.height;
    frame["html"] = std::move(html);
    frame["pageID"] = pageID.toString();
    // A page ID not found in the list is still sent, under this default title.
    frame["pageTitle"] = page != pages.end() ? page->title : std::string("Page 1");
    return frame;
}

} // namespace morvex
