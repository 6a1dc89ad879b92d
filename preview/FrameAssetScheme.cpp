/*
 * Serves asset requests from a web context by reading files on a worker thread. The request
 * handler collects the URL and project folder into a job, the worker fills in the answer, and the
 * completion callback hands it to WebKit. The job belongs to the task, and one reference keeps the
 * request alive until it is answered.
 */
#include "preview/FrameAssetScheme.h"

#include "preview/FrameAssetRequest.h"

#include <memory>
#include <string>
#include <webkit/webkit.h>

namespace morvex {
namespace {

struct AssetJob {
    std::string url;
    std::optional<std::filesystem::path> root;
    // Holds an error until the worker stores the real answer.
    Result<FrameAssetResponse> answer = std::unexpected(Error{});
};

void readAsset(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<AssetJob*>(data);
    // Only the job is used on this thread; the web view was already asked for its folder before
    // the task started.
    job->answer = answerFrameAssetRequest(job->url, job->root);
    g_task_return_boolean(task, TRUE);
}

void assetRead(GObject*, GAsyncResult* result, gpointer data) {
    auto* request = static_cast<WebKitURISchemeRequest*>(data);
    auto* job = static_cast<AssetJob*>(g_task_get_task_data(G_TASK(result)));
    if (job->answer) {
        // The bytes are moved to the heap, not copied again. The GBytes points into this string
        // and deletes it with its last reference, which the stream holds after the unref below.
        auto* bytes = new std::string(std::move(job->answer->bytes));
        gsize size = bytes->size();
        GBytes* wrapped = g_bytes_new_with_free_func(
            bytes->data(), size, [](gpointer owned) { delete static_cast<std::string*>(owned); }, bytes);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(wrapped);
        g_bytes_unref(wrapped);
        webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size),
                                         job->answer->mimeType.c_str());
        g_object_unref(stream);
    } else {
        GError* error = g_error_new_literal(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST,
                                            job->answer.error().message.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    }
    // Balances the reference taken when the task was made.
    g_object_unref(request);
}

void assetRequested(WebKitURISchemeRequest* request, gpointer) {
    auto job = std::make_unique<AssetJob>();
    job->url = webkit_uri_scheme_request_get_uri(request);
    job->root = frameAssetRootOf(webkit_uri_scheme_request_get_web_view(request));
    GTask* task = g_task_new(nullptr, nullptr, assetRead, g_object_ref(request));
    g_task_set_task_data(task, job.release(), [](gpointer data) { delete static_cast<AssetJob*>(data); });
    g_task_run_in_thread(task, readAsset);
    // The running task holds its own reference, so ours can go now. The job is freed with the
    // task, after assetRead() has used it.
    g_object_unref(task);
}

} // namespace

void registerFrameAssetScheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, "morvex-asset", assetRequested, nullptr, nullptr);
}

} // namespace morvex
