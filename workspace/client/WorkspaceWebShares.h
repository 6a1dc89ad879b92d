#pragma once

// Publishing a workspace canvas as a read-only web page. The hub operations
// are members of WorkspaceHub (WorkspaceHub.h, "Web shares"); each takes a
// completion that runs once, on a later turn of the main loop:
//
// - requireWebSharing(origin): whether this workspace may carry web links at
//   all (its address, then its health's "webShares" of 2 or more).
// - publishWebShare(publication, capture, committed, progress, done): renders
//   every node through `capture` one after another, checks the size limits,
//   makes the link preview and PUTs the lot; `progress` and `committed` are
//   told on the main loop too. Returns a handle that stops it before the
//   next frame.
// - webShare(reference): the document's current publication, none when it
//   has none.
// - disableWebShare(origin, fileID): withdraws a publication.
// - publishedFiles(origin): every publication of the workspace.
// - shortWebLink(origin, token): the short link for a publication, or none;
//   never fails.
// - webLinkSettings(): the settings to hand WorkspaceWebLink's functions.
//
// The pure helpers below run on any thread.

#include "document/CanvasRecords.h"
#include "document/DocumentReferences.h"
#include "platform/Error.h"
#include "platform/Uuid.h"
#include "workspace/client/WorkspaceWebCapture.h"
#include "workspace/client/WorkspaceWebLinks.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// Everything one publication sends, given by the caller.
struct WorkspaceWebPublication {
    // The workspace copy of the canvas: `id` names the server document.
    WorkspaceReference reference;
    std::string title;
    // The frames to publish, in this order (every node, on every page).
    std::vector<CanvasNode> nodes;
    // For the frames' page ids and titles.
    std::vector<CanvasPage> pages;
    // Markup the canvas already captured, by node id; those nodes are shown
    // from it instead of being run again.
    std::map<Uuid, std::string> pausedHTML;
    // Globals and folders the frames are rendered with.
    WorkspaceWebRendering rendering;
    // The canvas fingerprint now (WorkspaceWebFingerprint::make).
    std::optional<std::string> sourceFingerprint;
};

// Stops a publication under way before its next frame; it then fails with
// kWorkspaceCancelled, having changed nothing on the server.
class WorkspaceWebPublishing {
  public:
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }

  private:
    std::atomic<bool> m_cancelled = false;
};

// The limits of one publication; sizes count the UTF-8 bytes of each frame's
// final markup.
struct WorkspaceWebLimits {
    static constexpr std::size_t minimumFrames = 1;
    static constexpr std::size_t maximumFrames = 200;
    static constexpr std::size_t maximumFrameBytes = 24'000'000;
    // The total must stay below this.
    static constexpr std::size_t totalBytesLimit = 40'000'000;
};

// Codes (`Error::code`) of publishing's own failures.
inline constexpr std::string_view kWorkspaceWebUnsupported = "workspace.web.unsupported";
inline constexpr std::string_view kWorkspaceWebRuntime = "workspace.web.runtime";
inline constexpr std::string_view kWorkspaceWebFrameCount = "workspace.web.frameCount";
inline constexpr std::string_view kWorkspaceWebCapture = "workspace.web.capture";
inline constexpr std::string_view kWorkspaceWebTooLarge = "workspace.web.tooLarge";
inline constexpr std::string_view kWorkspaceWebPreview = "workspace.web.preview";
inline constexpr std::string_view kWorkspaceCancelled = "workspace.cancelled";

// The sentences a person reads for them.
struct WorkspaceWebMessages {
    // "Web links currently require a Cloudflare <domain> workspace address."
    static std::string unsupported(const WorkspaceWebLinkSettings& settings);
    static constexpr std::string_view runtime =
        "Update this workspace’s Cloudflare runtime to enable web links. See Settings → Workspaces → "
        "Cloudflare setup guide.";
    static constexpr std::string_view frameCount = "Web canvases support between 1 and 200 HTML frames.";
    // "Couldn’t capture paused HTML for “<title>”: <reason>"
    static std::string capture(std::string_view title, std::string_view reason);
    static constexpr std::string_view tooLarge =
        "This web canvas is too large. Split the canvas before publishing.";
    static constexpr std::string_view preview = "Couldn’t prepare the link preview. Try publishing again.";
    static constexpr std::string_view cancelled = "Publishing was cancelled.";
};

// Tells whether a canvas changed since it was published.
struct WorkspaceWebFingerprint {
    // SHA-256, as 64 lower-case hexadecimal digits, of the compact JSON
    // {"globals", "nodes", "pages", "title"} with keys sorted at every level
    // and "/" written as "\/", nodes and pages as in the document file. None
    // when that cannot be written (a number that is not finite, text that is
    // not UTF-8).
    static std::optional<std::string> make(std::string_view title, const std::vector<CanvasNode>& nodes,
                                           const std::vector<CanvasPage>& pages, const StringMap& globals);
};

// The picture shown where a web link is pasted.
struct WorkspaceWebPreview {
    static constexpr int width = 1200;
    static constexpr int height = 630;
    // The image's room: the picture less 24 pixels on every side.
    static constexpr double margin = 24;

    // `image` (PNG, JPEG or any other format the image reader knows), scaled
    // to fit the room (enlarged when small) and centred on opaque dark grey,
    // as PNG bytes. Fails with WorkspaceWebMessages::preview. Slow: not on
    // the main loop.
    static Result<std::string> png(std::string_view image);
};

// One frame object of the publishing body: the node's place with its y
// turned upward (-(y + height)), its final markup, and its page's id and
// title (the first page for a node without one, "Page 1" when no page
// matches).
nlohmann::json workspaceWebFrame(const CanvasNode& node, const std::vector<CanvasPage>& pages,
                                 std::string html);

} // namespace morvex
