/*
 * Publishes chosen frames of a canvas as a web share, and reads, lists and removes such shares. A
 * publication is a chain of callbacks: publishWebShare checks the server and the input,
 * publishNextFrame captures one frame at a time, publishPreview makes an optional image, and
 * publishUpload sends the result and then asks for a short link. The steps share one
 * WebPublication, which the hub keeps in m_webPublications until its completion runs. Slow work
 * runs on detached threads that hold this state weakly and come back through the Handoff, so they
 * do not touch the hub or the state themselves.
 */
#include "platform/Base64.h"
#include "platform/JsonFields.h"
#include "platform/JsonWriter.h"
#include "workspace/client/WorkspaceHub.h"
#include "workspace/client/WorkspaceHubPrivate.h"

#include <thread>

namespace morvex {

namespace {

// A successful publication completes after this request has answered, so the timeout also bounds
// how long an accepted upload waits to be reported as finished.
constexpr std::chrono::milliseconds kShortLinkTimeout{25'000};
// A short-link reply is one small object.
constexpr std::uint64_t kShortLinkReplyBytes = 64 * 1024;

// Reading, uploading and deleting a share go through this same path, so a change here moves all
// three together.
std::string webSharePath(const Uuid& id) {
    return "documents/" + id.toString() + "/web-share";
}

// `index` counts from 1: publishNextFrame passes next + 1, so the first of three frames reads
// "Preparing 1 of 3…".
std::string preparingText(std::size_t index, std::size_t count) {
    return "Preparing " + std::to_string(index) + " of " + std::to_string(count) + "…";
}

// The short link in the service's reply, when it is one of the form taken.
std::optional<std::string> shortLinkOf(const Result<HttpResponse>& response,
                                       const WorkspaceWebLinkSettings& settings) {
    // Nothing here counts as an error: a failed request, a status such as 201, a body that is not
    // an object or a "url" that is not text yields none, and the share is then reported without a
    // short link.
    if (!response || response->status != 200) return std::nullopt;
    auto reply = parseJson(response->body);
    if (!reply || !reply->is_object()) return std::nullopt;
    auto url = reply->find("url");
    if (url == reply->end() || !url->is_string()) return std::nullopt;
    auto text = url->get<std::string>();
    if (!WorkspaceWebLink::isShortLink(text, settings)) return std::nullopt;
    return text;
}

} // namespace

// One publication under way: what it was given and the frames made so far.
struct WorkspaceHub::WebPublication {
    WorkspaceWebPublication input;
    std::shared_ptr<WorkspaceWebCapture> capture;
    // Called once the server has accepted the upload, ahead of the short-link request; may be
    // empty.
    std::function<void(const WorkspaceWebShare&)> committed;
    std::function<void(const std::string&)> progress;
    Completion<WorkspaceWebShare> completion;
    // Shared with the caller, who gets it back from publishWebShare and can cancel through it
    // while frames are being captured.
    std::shared_ptr<WorkspaceWebPublishing> control = std::make_shared<WorkspaceWebPublishing>();

    nlohmann::json frames = nlohmann::json::array();
    // Index of the node to capture next, which is also the number of frames captured so far.
    std::size_t next = 0;
    std::size_t totalBytes = 0;

    void report(const std::string& text) const {
        if (progress) progress(text);
    }
    // Calling `completion` also removes the publication from the hub, so a step returns straight
    // after this and starts nothing further.
    void fail(Error error) const { completion(std::unexpected(std::move(error))); }
};

// Refuses an unsupported origin without sending a request; otherwise the `webShares` level in the
// server's health reply decides.
void WorkspaceHub::requireWebSharing(std::string origin, Completion<void> completion) {
    if (!WorkspaceWebLink::supports(origin, m_webLinks))
        return failLater(
            workspaceError(WorkspaceWebMessages::unsupported(m_webLinks), kWorkspaceWebUnsupported),
            [completion](Error error) { completion(std::unexpected(std::move(error))); });
    requestJson(origin, "health", "GET", std::nullopt, false, {},
                [completion = std::move(completion)](Result<nlohmann::json> reply) {
                    if (!reply) return completion(std::unexpected(std::move(reply).error()));
                    auto fields = JsonFields::of(*reply, {});
                    if (!fields) return completion(std::unexpected(std::move(fields).error()));
                    auto level = fields->optionalInteger("webShares");
                    if (!level) return completion(std::unexpected(std::move(level).error()));
                    // A missing level is refused like a low one: none or 1 fails, 2 or 3 passes.
                    // publishUpload sends a body of version 2.
                    if (!*level || **level < 2)
                        return completion(std::unexpected(workspaceError(
                            std::string(WorkspaceWebMessages::runtime), kWorkspaceWebRuntime)));
                    completion({});
                });
}

// Returns the control without waiting for the server; the checks, captures and upload go on
// through callbacks, and the result arrives in `completion`.
std::shared_ptr<WorkspaceWebPublishing> WorkspaceHub::publishWebShare(
    WorkspaceWebPublication publication, std::shared_ptr<WorkspaceWebCapture> capture,
    std::function<void(const WorkspaceWebShare&)> committed, std::function<void(const std::string&)> progress,
    Completion<WorkspaceWebShare> completion) {
    auto state = std::make_shared<WebPublication>();
    state->input = std::move(publication);
    state->capture = std::move(capture);
    state->committed = std::move(committed);
    state->progress = std::move(progress);
    // The state owns this callback, so a strong pointer to the state in here would form a cycle
    // that keeps both alive.
    state->completion = [this, weak = std::weak_ptr(state),
                         completion = std::move(completion)](Result<WorkspaceWebShare> result) mutable {
        // Moved to a local first, because the erase can drop a reference to the state that owns
        // this very callback, and `finish` must still be callable afterwards.
        auto finish = std::move(completion);
        if (auto strong = weak.lock()) m_webPublications.erase(strong);
        finish(std::move(result));
    };
    // Keeps the state alive between steps: the worker threads hold only weak pointers and would
    // otherwise find it gone when they report back.
    m_webPublications.insert(state);
    auto origin = state->input.reference.origin;
    requireWebSharing(origin, [this, state](Result<void> allowed) {
        if (!allowed) return state->fail(std::move(allowed).error());
        auto count = state->input.nodes.size();
        // Tested after the server check, so an unsupported server is reported ahead of a wrong
        // number of frames.
        if (count < WorkspaceWebLimits::minimumFrames || count > WorkspaceWebLimits::maximumFrames)
            return state->fail(
                workspaceError(std::string(WorkspaceWebMessages::frameCount), kWorkspaceWebFrameCount));
        if (!state->capture)
            return state->fail(workspaceError(WorkspaceWebMessages::capture(state->input.nodes.front().title,
                                                                            "Nothing can render it here."),
                                              kWorkspaceWebCapture));
        publishNextFrame(state);
    });
    return state->control;
}

// Captures a single node and calls itself from the capture's answer, so frames are made strictly
// one after another and land in `frames` in the order of `nodes`.
void WorkspaceHub::publishNextFrame(std::shared_ptr<WebPublication> state) {
    // This test comes before the one for cancellation, so once the last frame is in, a cancel no
    // longer stops the chain here.
    if (state->next == state->input.nodes.size()) return publishPreview(std::move(state));
    if (state->control->isCancelled())
        return state->fail(workspaceError(std::string(WorkspaceWebMessages::cancelled), kWorkspaceCancelled));

    const auto& node = state->input.nodes[state->next];
    state->report(preparingText(state->next + 1, state->input.nodes.size()));
    // HTML already supplied for this node is handed to the capture; otherwise the capture gets
    // none.
    std::optional<std::string> staticHTML;
    if (auto found = state->input.pausedHTML.find(node.id); found != state->input.pausedHTML.end())
        staticHTML = found->second;
    // The capture answers on the main loop; the hub may be gone by then.
    std::weak_ptr<Handoff> alive = m_handoff;
    state->capture->pausedHTML(
        node, std::move(staticHTML), state->input.rendering,
        [this, alive, state](Result<std::string> html) mutable {
            // The hub is not used until both tests pass: the handoff must still exist and still
            // have its queue, which is read under the handoff's mutex.
            auto handoff = alive.lock();
            if (!handoff) return;
            {
                std::lock_guard lock(handoff->mutex);
                if (!handoff->queue) return;
            }
            // `next` has not moved since the capture was asked for, so this is the same node.
            const auto& node = state->input.nodes[state->next];
            if (!html)
                return state->fail(workspaceError(
                    WorkspaceWebMessages::capture(node.title, html.error().message), kWorkspaceWebCapture));
            // Measured before the markup is moved into the frame below.
            auto bytes = html->size();
            // The two limits differ at the edge: a frame of exactly maximumFrameBytes passes,
            // while a total that reaches totalBytesLimit is refused. Both count captured markup,
            // not the JSON that later carries it.
            if (bytes > WorkspaceWebLimits::maximumFrameBytes ||
                state->totalBytes + bytes >= WorkspaceWebLimits::totalBytesLimit)
                return state->fail(
                    workspaceError(std::string(WorkspaceWebMessages::tooLarge), kWorkspaceWebTooLarge));
            state->frames.push_back(workspaceWebFrame(node, state->input.pages, std::move(*html)));
            state->totalBytes += bytes;
            // Must advance before the next call, which uses `next` both to pick the node and to
            // notice the end.
            ++state->next;
            publishNextFrame(std::move(state));
        });
}

void WorkspaceHub::publishPreview(std::shared_ptr<WebPublication> state) {
    state->report("Preparing preview…");
    state->capture->screenshot(
        state->input.nodes.front(), state->input.rendering,
        [handoff = m_handoff, this, state](Result<std::vector<std::uint8_t>> screenshot) mutable {
            // Without a screenshot the publication goes on without a preview.
            if (!screenshot) {
                Handoff::post(handoff, [this, state] { publishUpload(state, std::nullopt); });
                return;
            }
            // Decoding, scaling and encoding take longer than a frame.
            std::thread([handoff, this, weak = std::weak_ptr(state), image = std::move(*screenshot)] {
                std::optional<std::string> preview;
                auto png = WorkspaceWebPreview::png(
                    std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
                // An image that cannot be converted leaves `preview` empty, and the upload goes on
                // without it just as when the screenshot fails.
                if (png) preview = "data:image/png;base64," + base64Encode(*png);
                Handoff::post(handoff, [this, weak, preview = std::move(preview)]() mutable {
                    if (auto state = weak.lock()) publishUpload(state, std::move(preview));
                });
            }).detach();
        });
}

void WorkspaceHub::publishUpload(std::shared_ptr<WebPublication> state, std::optional<std::string> preview) {
    state->report("Publishing…");
    nlohmann::json body = nlohmann::json::object();
    body["version"] = 2;
    body["title"] = state->input.title;
    // Moves the frames out of the state, so this step can run only once for a publication.
    body["frames"] = std::move(state->frames);
    if (state->input.sourceFingerprint) body["sourceFingerprint"] = *state->input.sourceFingerprint;
    if (preview) body["preview"] = std::move(*preview);

    // Tens of megabytes of markup are written off the main loop.
    std::thread([handoff = m_handoff, this, weak = std::weak_ptr(state), body = std::move(body)] {
        auto text = writeJson(body);
        Handoff::post(handoff, [this, weak, text = std::move(text)]() mutable {
            // No state means the hub no longer keeps this publication, so the text is dropped
            // without an upload.
            auto state = weak.lock();
            if (!state) return;
            if (!text) return state->fail(std::move(text).error());
            const auto& reference = state->input.reference;
            requestEncoded(reference.origin, webSharePath(reference.id), "PUT", std::move(*text), true, {},
                           [this, state](Result<nlohmann::json> reply) {
                               if (!reply) return state->fail(std::move(reply).error());
                               auto record = WorkspaceJson<WorkspaceWebShare>::decode(*reply);
                               if (!record) return state->fail(std::move(record).error());
                               // The fingerprint is the one this canvas was published from,
                               // whatever the server remembers.
                               record->sourceFingerprint = state->input.sourceFingerprint;
                               // Reported before the short link is requested, so the caller learns
                               // of the stored share even if that request is slow or fails.
                               if (state->committed) state->committed(*record);
                               // Copied out first, since the record is moved into the callback in
                               // the same call and argument order is not fixed.
                               auto token = record->token;
                               shortWebLink(state->input.reference.origin, std::move(token),
                                            [state, record = std::move(*record)](
                                                std::optional<std::string> link) mutable {
                                                // None when no short link was obtained; the
                                                // publication still succeeds.
                                                record.url = std::move(link);
                                                state->completion(std::move(record));
                                            });
                           });
        });
    }).detach();
}

void WorkspaceHub::webShare(WorkspaceReference reference,
                            Completion<std::optional<WorkspaceWebShare>> completion) {
    // Copied before `reference` is moved into the callback, as both are arguments of one call.
    auto origin = reference.origin;
    requireWebSharing(origin, [this, reference = std::move(reference),
                               completion = std::move(completion)](Result<void> allowed) mutable {
        if (!allowed) return completion(std::unexpected(std::move(allowed).error()));
        request<std::optional<WorkspaceWebShare>>(reference.origin, webSharePath(reference.id), "GET",
                                                  std::nullopt, true, {}, std::move(completion));
    });
}

// Sends the deletion directly, without the health request that webShare makes first.
void WorkspaceHub::disableWebShare(std::string origin, Uuid fileID, Completion<void> completion) {
    deleteResource(origin, webSharePath(fileID), std::move(completion));
}

void WorkspaceHub::publishedFiles(std::string origin,
                                  Completion<std::vector<WorkspacePublishedFile>> completion) {
    request<std::vector<WorkspacePublishedFile>>(origin, "web-shares", "GET", std::nullopt, true, {},
                                                 std::move(completion));
}

void WorkspaceHub::shortWebLink(std::string origin, std::string token,
                                std::function<void(std::optional<std::string>)> completion) {
    // Without a valid share address or an HTTP endpoint nothing is sent. The answer is posted
    // rather than given here, so `completion` does not run inside this call.
    if (!WorkspaceWebLink::url(origin, token, m_webLinks) || !isHttpURL(m_webLinks.shareLinkEndpoint)) {
        Handoff::post(m_handoff, [completion = std::move(completion)] { completion(std::nullopt); });
        return;
    }
    auto body = writeJson(nlohmann::json{{"server", origin}, {"share", token}});
    if (!body) {
        Handoff::post(m_handoff, [completion = std::move(completion)] { completion(std::nullopt); });
        return;
    }
    HttpRequest request;
    request.method = "POST";
    request.url = m_webLinks.shareLinkEndpoint;
    request.body = std::move(*body);
    request.contentType = "application/json";
    request.timeout = kShortLinkTimeout;
    request.maxBodyBytes = kShortLinkReplyBytes;
    // The settings are copied into the callback, which therefore needs nothing from the hub when
    // the reply arrives.
    m_http->send(std::move(request),
                 [settings = m_webLinks, completion = std::move(completion)](Result<HttpResponse> response) {
                     completion(shortLinkOf(response, settings));
                 });
}

} // namespace morvex
