/*
 * Moves a document's images between the local asset store and a workspace, one HTTP request per
 * image. An upload asks with HEAD whether the workspace already has an image and sends it with PUT
 * if that fails, strictly one after another; a hydration fetches images the store lacks, at most
 * two at a time. Both keep their progress in a shared object that the pending callbacks pass
 * along, and both go through the same request routine, which obtains the token first. Downloaded
 * bytes are hashed and written on a separate thread, and the outcome is posted back through the
 * handoff so that hub state is touched only there.
 */
#include "document/FrameAssets.h"
#include "platform/AtomicFile.h"
#include "platform/Sha256.h"
#include "workspace/client/WorkspaceHub.h"
#include "workspace/client/WorkspaceHubPrivate.h"
#include "workspace/client/WorkspaceLinks.h"

#include <thread>

namespace morvex {

namespace {

constexpr std::chrono::milliseconds kAssetTimeout{90'000};
constexpr std::size_t kDownloadsAtOnce = 2;

constexpr std::string_view kInvalidAsset = "Invalid workspace asset.";
constexpr std::string_view kNoAssetSupport =
    "This workspace needs an update to support image assets. Ask the owner "
    "to update it, then retry. Your changes remain on this computer.";
constexpr std::string_view kTransferFailed =
    "Workspace image transfer failed. Your changes remain on this computer. "
    "Retry after reconnecting. The workspace may need an update for image "
    "assets.";
constexpr std::string_view kImageTooLarge =
    "A workspace image is larger than 50 MB, more than Morvex accepts, so it wasn’t downloaded. Your "
    "changes remain on this computer.";
constexpr std::string_view kVerificationFailed =
    "A workspace image failed verification. Retry to download it again.";

// Checks downloaded bytes against their name and writes them into the store.
// Runs off the main thread.
Result<void> verifyAndStore(const std::filesystem::path& storage, const std::string& name,
                            const std::string& bytes) {
    // The part of the name before the first dot is the expected SHA-256 in hex, so "ab12.png" is
    // compared as "ab12"; a name without a dot is compared whole. Nothing is written on a
    // mismatch.
    if (sha256Hex(bytes) != name.substr(0, name.find('.')))
        return std::unexpected(workspaceError(std::string(kVerificationFailed)));
    // The directory has to exist before the file can be written into it.
    TRY_VOID(ensureDirectory(storage));
    return writeFileAtomically(storage / name, bytes);
}

} // namespace

// One upload, asset after asset.
struct WorkspaceHub::Upload {
    MorvexDocument document;
    std::string origin;
    std::vector<std::string> names;
    // Index of the asset being handled. It moves on only after a known key, a successful HEAD or a
    // successful PUT.
    std::size_t next = 0;
    Completion<MorvexDocument> completion;
};

// One hydration: the missing names, downloaded at most two at a time.
struct WorkspaceHub::Hydration {
    std::string origin;
    std::filesystem::path storage;
    std::vector<std::string> missing;
    // Index of the next name to request; it rises when a download begins, whatever its outcome.
    std::size_t started = 0;
    // Counts only images already verified and stored, so it can lag behind the started count by up
    // to two.
    std::size_t finished = 0;
    // Once set, results still arriving are dropped.
    bool done = false;
    Completion<void> completion;
};

// Sends one HEAD, GET or PUT for an asset and completes with the response body. Early failures go
// through failLater and tokens arrive on a later turn, so callers can finish setting up their
// state before the completion runs.
void WorkspaceHub::assetRequest(const std::string& origin, const std::string& name, const std::string& method,
                                std::optional<std::string> data, Completion<std::string> completion) {
    // Holds its own copy of the completion, because the original is moved into the token callback
    // further down.
    auto deliverError = [completion](Error error) { completion(std::unexpected(std::move(error))); };
    // Checked before the name is appended to the URL path, so a malformed name never reaches the
    // network.
    if (!isWorkspaceAssetName(name))
        return failLater(workspaceError(std::string(kInvalidAsset)), deliverError);
    auto url = workspaceEndpointURL(origin, "assets/" + name);
    if (!url) return failLater(workspaceError(std::string(kTransferFailed)), deliverError);

    HttpRequest request;
    request.method = method;
    request.url = std::move(*url);
    request.timeout = kAssetTimeout;
    // An image is taken up to what the asset store takes; any other answer
    // (an acknowledgement, a refusal) is small.
    request.maxBodyBytes = method == "GET" ? WorkspaceLimits::imageBytes : WorkspaceLimits::documentBytes;
    auto contentType = workspaceAssetContentType(name);
    // With a body, the content type travels beside it in the request; HEAD, GET and an empty body
    // have none, so the type is set as a plain header instead.
    if (data && !data->empty()) {
        request.body = std::move(*data);
        request.contentType = std::move(contentType);
    } else {
        request.headers.emplace_back("Content-Type", std::move(contentType));
    }

    // The request waits inside the callback until the token is there; the callback is mutable so
    // the header can still be added and the request moved out.
    token(origin, [this, method, request = std::move(request),
                   completion = std::move(completion)](Result<std::string> token) mutable {
        if (!token) return completion(std::unexpected(std::move(token).error()));
        request.headers.emplace_back("Authorization", "Bearer " + *token);
        m_http->send(std::move(request), [method,
                                          completion = std::move(completion)](Result<HttpResponse> response) {
            if (!response)
                return completion(
                    std::unexpected(workspaceTransportError(std::move(response).error(), kImageTooLarge)));
            if (response->status >= 200 && response->status <= 299)
                return completion(std::move(response->body));
            // Only a PUT answered with 404 is read as a workspace that doesn't know assets. For
            // HEAD and GET a 404 may just mean that this one image is absent, so it takes the
            // general refusal below.
            if (response->status == 404 && method == "PUT")
                return completion(
                    std::unexpected(workspaceError(std::string(kNoAssetSupport), kWorkspaceRefused)));
            completion(std::unexpected(workspaceError(
                workspaceRefusalText(response->body, std::string(kTransferFailed)), kWorkspaceRefused)));
        });
    });
}

// Completes with a copy of the document whose images are on the workspace, or with the first
// error. The pending callbacks keep the shared state alive until then.
void WorkspaceHub::uploadAssets(MorvexDocument document, std::string origin,
                                Completion<MorvexDocument> completion) {
    auto copy = FrameAssetHandler::externalized(document, false);
    if (!copy)
        return failLater(std::move(copy).error(),
                         [completion](Error error) { completion(std::unexpected(std::move(error))); });
    auto upload = std::make_shared<Upload>();
    // Names are collected from the copy before it is moved into the upload on the next line.
    upload->names = FrameAssetHandler::storedNames(copy->items);
    upload->document = std::move(*copy);
    upload->origin = std::move(origin);
    upload->completion = std::move(completion);
    // Always on a later turn, even when nothing needs sending.
    Handoff::post(m_handoff, [this, upload] { uploadNext(upload); });
}

// One step of the upload: it skips what is known to be there, handles one asset, and is called
// again from the response callbacks until the names run out.
void WorkspaceHub::uploadNext(std::shared_ptr<Upload> upload) {
    // Keys include the origin, so an image sent to one workspace is still offered to another. With
    // three names and the first two already known, next goes from 0 to 2 without a request.
    while (upload->next < upload->names.size() &&
           m_uploadedAssetKeys.contains(upload->origin + "/" + upload->names[upload->next]))
        ++upload->next;
    // Also true at once for a document without images, which then completes without any traffic.
    if (upload->next == upload->names.size()) {
        // The image bytes went up separately, so the returned document doesn't carry them again.
        upload->document.frameAssets.clear();
        return upload->completion(std::move(upload->document));
    }
    auto name = upload->names[upload->next];
    auto key = upload->origin + "/" + name;
    assetRequest(upload->origin, name, "HEAD", std::nullopt,
                 [this, upload, name, key](Result<std::string> head) {
                     if (head) {
                         m_uploadedAssetKeys.insert(key);
                         ++upload->next;
                         return uploadNext(upload);
                     }
                     // Whatever the HEAD's failure, the asset is sent; only the PUT's counts.
                     auto bytes = FrameAssetHandler::storedData(name);
                     // Bytes are read only once HEAD has failed, so images the workspace already
                     // has are not loaded, and one image at most is held for sending.
                     if (!bytes) return upload->completion(std::unexpected(std::move(bytes).error()));
                     assetRequest(upload->origin, name, "PUT", std::move(*bytes),
                                  [this, upload, key](Result<std::string> put) {
                                      // The first failed PUT ends the whole upload. Keys recorded
                                      // earlier stay, so a retry passes over those images.
                                      if (!put)
                                          return upload->completion(std::unexpected(std::move(put).error()));
                                      m_uploadedAssetKeys.insert(key);
                                      ++upload->next;
                                      uploadNext(upload);
                                  });
                 });
}

void WorkspaceHub::hydrateAssets(MorvexDocument document, std::string origin, Completion<void> completion) {
    // Comes before the search for missing names, so images the document brings along needn't be
    // downloaded.
    FrameAssetHandler::restore(document.frameAssets);
    auto hydration = std::make_shared<Hydration>();
    hydration->origin = std::move(origin);
    hydration->storage = FrameAssetHandler::storage();
    hydration->completion = std::move(completion);
    // Any failure to read an image counts as missing, whatever its cause.
    for (auto& name : FrameAssetHandler::storedNames(document.items))
        if (!FrameAssetHandler::storedData(name)) hydration->missing.push_back(std::move(name));
    // With nothing to download, downloadFinished would never be reached, so success has to be
    // posted here.
    if (hydration->missing.empty()) {
        Handoff::post(m_handoff, [hydration] { hydration->completion({}); });
        return;
    }
    // This set holds the strong reference while an image is hashed and written, when the worker
    // has only a weak one. Without it the hydration would vanish and its completion never run.
    m_hydrations.insert(hydration);
    // Each call raises the started count, so five missing names start two downloads and a single
    // one starts one.
    while (hydration->started < std::min(kDownloadsAtOnce, hydration->missing.size()))
        startDownload(hydration);
}

void WorkspaceHub::startDownload(std::shared_ptr<Hydration> hydration) {
    auto name = hydration->missing[hydration->started++];
    assetRequest(
        hydration->origin, name, "GET", std::nullopt, [this, hydration, name](Result<std::string> bytes) {
            // The other download may have failed while this one was under way; its bytes are then
            // not even verified.
            if (hydration->done) return;
            if (!bytes) return downloadFinished(hydration, std::unexpected(std::move(bytes).error()));
            // Hashing and writing stay off the main thread. The thread holds the
            // hydration only weakly, so whatever it owns is let go on this one.
            std::thread([handoff = m_handoff, weak = std::weak_ptr(hydration), storage = hydration->storage,
                         name, bytes = std::move(*bytes), this]() mutable {
                auto stored = verifyAndStore(storage, name, bytes);
                Handoff::post(handoff, [this, weak, stored = std::move(stored)]() mutable {
                    if (auto hydration = weak.lock()) downloadFinished(hydration, std::move(stored));
                });
            }).detach();
        });
}

// Counts a stored image and starts the next, or ends the hydration on the last success or the
// first failure.
void WorkspaceHub::downloadFinished(std::shared_ptr<Hydration> hydration, Result<void> result) {
    if (hydration->done) return;
    // With three missing names, two start; the first success makes finished 1 and starts the
    // third, and the third success makes 3 == 3 and completes.
    if (!result || ++hydration->finished == hydration->missing.size()) {
        // Marked done and taken out of the set before the completion runs, so later results find
        // it closed. The by-value parameter keeps the hydration alive past the erase.
        hydration->done = true;
        m_hydrations.erase(hydration);
        return hydration->completion(std::move(result));
    }
    if (hydration->started < hydration->missing.size()) startDownload(hydration);
}

} // namespace morvex
