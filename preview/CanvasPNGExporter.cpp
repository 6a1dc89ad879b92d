/*
 * Turns canvas items into PNG bytes or a diagnostics report. A request that lacks a valid size or
 * a host fails through `done`; otherwise it becomes a run object, kept alive by the callbacks that
 * hold it. The run builds a capture view, waits for its outcome on a later turn of the main queue,
 * and only then releases the view. Captured pixels become layers of a bitmap, which a GLib task
 * encodes on a worker thread before `done` is called on the main loop.
 */
#include "preview/CanvasPNGExporter.h"

#include "platform/MainQueue.h"
#include "preview/CaptureBitmap.h"
#include "preview/CaptureSizing.h"
#include "preview/OffscreenCaptureHost.h"
#include "preview/OffscreenCaptureView.h"
#include "preview/PreviewFrameView.h"
#include "preview/PreviewFrameViewCore.h"
#include "preview/PreviewPageQueries.h"
#include "preview/ShareImageCapture.h"
#include "preview/TextureImage.h"

#include <cmath>
#include <gio/gio.h>

namespace morvex {

namespace {

constexpr double kExportBackgroundGrey = 0.18;
constexpr std::size_t kReportedPageMessages = 5;

// The exporter's pool, kept alive by whoever holds a view drawing from it.
std::shared_ptr<PreviewWorkerPool> poolOf(const std::shared_ptr<CanvasPNGExporter::Shared>& shared) {
    // Aliasing constructor: the pointer leads to the pool but counts as an owner of the whole
    // `Shared` block, so the pool needs no lifetime of its own.
    return {shared, &shared->pool};
}

// Captures the view, then hands the outcome on from a fresh turn of the main
// loop: the view's own callbacks are still on the stack when the capture
// ends, and the next step takes the view down.
void captureThenPost(const std::shared_ptr<CanvasPNGExporter::Shared>& shared, OffscreenCaptureView& view,
                     int pixelWidth, const std::optional<PreviewCaptureWait>& wait,
                     std::function<void(Result<std::shared_ptr<const StillImage>>)> then) {
    ShareImageCapture::capture(view.core(), true, shared->queue, pixelWidth, wait,
                               [shared, then = std::move(then)](auto outcome) mutable {
                                   // `then` holds the run, and moving it into the posted call
                                   // keeps the run alive until that turn comes. The moves also
                                   // mean this handler can deliver only once.
                                   shared->queue.post(
                                       [then = std::move(then), outcome = std::move(outcome)]() mutable {
                                           then(std::move(outcome));
                                       });
                               });
}

// Travels with the task and is used by one thread at a time: the worker reads the bitmap and
// writes `png`, then the main loop takes `png` and `done`. That order is why it has no lock.
struct PNGEncodeJob {
    CaptureBitmap bitmap;
    CaptureBitmap::Messages messages;
    PreviewCaptureService::PNGCompletion done;
    Result<std::vector<std::uint8_t>> png = fail("The picture was not encoded.");
};

void encodePNGJob(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<PNGEncodeJob*>(data);
    job->png = job->bitmap.encodePNG(job->messages);
    // Only signals that the work has ended. Whether the encoding succeeded is told by `job->png`,
    // so the task itself reports no error.
    g_task_return_boolean(task, TRUE);
}

void deliverPNGJob(GObject*, GAsyncResult* result, gpointer) {
    // The task owns the job and is still alive during this callback, so the pointer holds until
    // `done` returns.
    auto* job = static_cast<PNGEncodeJob*>(g_task_get_task_data(G_TASK(result)));
    auto done = std::move(job->done);
    done(std::move(job->png));
}

// Draws and encodes on a worker thread, since a large bitmap takes longer
// than a frame; the answer comes back on the main loop. A GLib task rather
// than a thread of our own, so an answer after the queue is gone reaches no
// dead object.
void encodeInBackground(CaptureBitmap bitmap, CaptureBitmap::Messages messages,
                        PreviewCaptureService::PNGCompletion done) {
    auto job = std::make_unique<PNGEncodeJob>();
    job->bitmap = std::move(bitmap);
    job->messages = messages;
    job->done = std::move(done);
    // The task delivers its callback to the main context that is current here, so this must be
    // called on the main thread for `done` to run there.
    GTask* task = g_task_new(nullptr, nullptr, deliverPNGJob, nullptr);
    // Ownership passes from the unique pointer to the task, which deletes the job when its last
    // reference goes.
    g_task_set_task_data(task, job.release(), [](gpointer data) { delete static_cast<PNGEncodeJob*>(data); });
    g_task_run_in_thread(task, encodePNGJob);
    // The running task keeps its own reference until the callback has been made; this drops only
    // ours.
    g_object_unref(task);
}

// The capture error, followed by what the page last reported, so an agent
// learns why the page never became ready.
std::string describedCaptureFailure(const Error& error, const nlohmann::json& diagnostics) {
    std::vector<std::string> messages;
    // Diagnostics that are null or of another shape add nothing, and the error's own text is
    // returned alone.
    if (diagnostics.is_object()) {
        auto events = diagnostics.find("events");
        if (events != diagnostics.end() && events->is_array()) {
            // Starts at the last five events: with 8 events `first` is 3, so 3 to 7 are read. An
            // event among them without a text message is skipped, and no earlier one takes its
            // place.
            std::size_t first =
                events->size() > kReportedPageMessages ? events->size() - kReportedPageMessages : 0;
            for (std::size_t index = first; index < events->size(); ++index) {
                const auto& event = (*events)[index];
                if (event.is_object() && event.contains("message") && event["message"].is_string())
                    messages.push_back(event["message"].get<std::string>());
            }
        }
    }
    std::string text = error.message;
    if (messages.empty()) return text;
    text += "\nPreview diagnostics:\n";
    for (std::size_t index = 0; index < messages.size(); ++index) {
        if (index) text += "\n";
        text += messages[index];
    }
    return text;
}

// One screenshot of one item.
class ScreenshotRun : public std::enable_shared_from_this<ScreenshotRun> {
  public:
    ScreenshotRun(std::shared_ptr<CanvasPNGExporter::Shared> shared, ScreenshotSizing sizing,
                  double itemWidth, PreviewCaptureService::PNGCompletion done)
        : m_shared(std::move(shared)), m_sizing(sizing), m_itemWidth(itemWidth), m_done(std::move(done)) {}

    // The run must already be owned by a shared pointer, since the callback takes
    // `shared_from_this`. That callback is what keeps the run and its view alive once the caller
    // lets go. `host`, `node` and `context` are used only while this call lasts.
    void start(OffscreenCaptureHost& host, const CanvasNode& node, const PreviewCaptureContext& context,
               const std::optional<PreviewCaptureWait>& wait) {
        m_view = std::make_unique<OffscreenCaptureView>(poolOf(m_shared), m_shared->queue, host, node,
                                                        context, true);
        captureThenPost(m_shared, *m_view, m_sizing.captureWidth, wait,
                        [self = shared_from_this()](auto outcome) { self->captured(std::move(outcome)); });
    }

  private:
    // On failure the view is kept a little longer, because the page inside it is asked for its
    // diagnostics before the error is reported. On success the picture is cropped, scaled to the
    // planned size and encoded.
    void captured(Result<std::shared_ptr<const StillImage>> outcome) {
        if (!outcome) {
            auto error = std::move(outcome).error();
            PreviewPageQueries::previewDiagnostics(
                *m_view->core(), m_shared->queue,
                [self = shared_from_this(), error](Result<nlohmann::json> diagnostics) {
                    // A page that answered nothing has nothing to add.
                    auto message = describedCaptureFailure(error, diagnostics.value_or(nlohmann::json()));
                    // Posted for the same reason as the capture's outcome: the answer may arrive
                    // from within the view that `release` takes down.
                    self->m_shared->queue.post([self, message = std::move(message), code = error.code] {
                        self->m_view->release(false);
                        self->m_done(fail(message, code));
                    });
                });
            return;
        }
        GdkTexture* texture = TextureImage::textureOf(*outcome);
        CaptureLayer layer;
        layer.pixels = CapturePixels::of(texture);
        m_view->release(texture != nullptr);
        if (!texture) return m_done(fail("Could not encode the screenshot."));
        // Waits for the real pixel size of the capture, which is known only now; the item's width
        // relates the region to those pixels.
        layer.source =
            CaptureSizing::cropPixels(m_sizing.region, m_itemWidth, layer.pixels.width, layer.pixels.height);
        if (!layer.source) return m_done(fail("Could not crop the node screenshot."));
        // The target covers the whole bitmap, so the PNG has the planned size even when the
        // cropped source has another.
        layer.target = {0, 0, static_cast<double>(m_sizing.pixelWidth),
                        static_cast<double>(m_sizing.pixelHeight)};
        CaptureBitmap bitmap;
        bitmap.width = m_sizing.pixelWidth;
        bitmap.height = m_sizing.pixelHeight;
        bitmap.layers.push_back(std::move(layer));
        // The encoding job holds the bitmap and `done` itself, so the run and its view can go
        // while the worker is still busy.
        encodeInBackground(std::move(bitmap),
                           {"Could not allocate the screenshot.", "Could not encode the screenshot."},
                           std::move(m_done));
    }

    std::shared_ptr<CanvasPNGExporter::Shared> m_shared;
    ScreenshotSizing m_sizing;
    double m_itemWidth;
    PreviewCaptureService::PNGCompletion m_done;
    std::unique_ptr<OffscreenCaptureView> m_view;
};

// What a fresh preview of one item reports, after trying to bring it to the asked state.
class DiagnosticsRun : public std::enable_shared_from_this<DiagnosticsRun> {
  public:
    DiagnosticsRun(std::shared_ptr<CanvasPNGExporter::Shared> shared,
                   PreviewCaptureService::DiagnosticsCompletion done)
        : m_shared(std::move(shared)), m_done(std::move(done)) {}

    void start(OffscreenCaptureHost& host, const CanvasNode& node, const PreviewCaptureContext& context,
               const PreviewCaptureWait& wait) {
        m_view = std::make_unique<OffscreenCaptureView>(poolOf(m_shared), m_shared->queue, host, node,
                                                        context, true);
        // The picture is not used. Capturing is the way to bring the page to the state `wait` asks
        // for, and only the failure message is carried on.
        captureThenPost(m_shared, *m_view, CaptureSizing::diagnosticsCaptureWidth(node.width), wait,
                        [self = shared_from_this()](auto outcome) { self->captured(std::move(outcome)); });
    }

  private:
    // Queries the page whether or not the capture worked, since a page that failed to become ready
    // may still say why.
    void captured(Result<std::shared_ptr<const StillImage>> outcome) {
        std::optional<std::string> captureError;
        if (!outcome) captureError = outcome.error().message;
        PreviewPageQueries::previewDiagnostics(
            *m_view->core(), m_shared->queue,
            [self = shared_from_this(), captureError](Result<nlohmann::json> diagnostics) {
                self->m_shared->queue.post(
                    [self, captureError, diagnostics = std::move(diagnostics)]() mutable {
                        // True only when the capture and the query both succeeded.
                        self->m_view->release(!captureError && diagnostics.has_value());
                        // A page that answers nothing still owes the reason its capture failed.
                        if (!diagnostics && captureError)
                            return self->m_done(fail(*captureError + "\n" + diagnostics.error().message,
                                                     diagnostics.error().code));
                        // The capture worked but the query did not, so the query's own error is
                        // passed on unchanged.
                        if (!diagnostics) return self->m_done(std::move(diagnostics));
                        (*diagnostics)["freshPreview"] = true;
                        // A failed capture with an answering page still counts as a success for
                        // the caller; this field is where the failure shows.
                        if (captureError) (*diagnostics)["captureError"] = *captureError;
                        self->m_done(std::move(diagnostics));
                    });
            });
    }

    std::shared_ptr<CanvasPNGExporter::Shared> m_shared;
    PreviewCaptureService::DiagnosticsCompletion m_done;
    std::unique_ptr<OffscreenCaptureView> m_view;
};

// Several items into one PNG, captured one after another so that at most
// one capture view of the export exists at a time.
class ExportRun : public std::enable_shared_from_this<ExportRun> {
  public:
    ExportRun(std::shared_ptr<CanvasPNGExporter::Shared> shared, ExportLayout layout,
              PreviewCaptureContext context, PreviewCaptureService::PNGCompletion done)
        : m_shared(std::move(shared)), m_layout(std::move(layout)), m_context(std::move(context)),
          m_done(std::move(done)) {}

    // One step of the loop: captures placement `m_next`, or encodes when none is left. `captured`
    // advances the index and calls back here. With 3 placements the fourth call encodes. Each
    // outcome arrives on a new turn of the main loop, so the stack does not grow with the number
    // of items.
    void captureNext() {
        if (m_next == m_layout.placements.size()) return encode();
        // Asked again for each item, because the window that held the last host may have left the
        // screen between two captures.
        auto host = presentedCaptureHost(m_shared->hostProvider);
        if (!host) return m_done(std::unexpected(std::move(host).error()));
        const auto& placement = m_layout.placements[m_next];
        m_view = std::make_unique<OffscreenCaptureView>(poolOf(m_shared), m_shared->queue, **host,
                                                        placement.item, m_context, false);
        captureThenPost(m_shared, *m_view, placement.captureWidth, std::nullopt,
                        [self = shared_from_this()](auto outcome) { self->captured(std::move(outcome)); });
    }

  private:
    // Adds one layer and moves on, or ends the whole export at the first item without a picture.
    // Layers gathered so far are then dropped with the run, and no partial PNG is made.
    void captured(Result<std::shared_ptr<const StillImage>> outcome) {
        const auto& placement = m_layout.placements[m_next];
        std::shared_ptr<const StillImage> image;
        std::string cause;
        if (outcome.has_value())
            image = std::move(outcome).value();
        else
            cause = outcome.error().message;
        GdkTexture* texture = TextureImage::textureOf(image);
        CaptureLayer layer;
        if (texture) layer.pixels = CapturePixels::of(texture);
        m_view->release(false);
        // Needed although `captureNext` assigns a new view: the assignment would build the new one
        // before destroying the old, and two would exist for a moment.
        m_view.reset();
        if (!texture) {
            // The person reads which item held the export up, and why.
            std::string message =
                "“" + placement.item.title + "” isn’t ready. Try again when its preview loads.";
            // Empty when the capture reported success but gave no texture; the message is then the
            // first sentence alone.
            if (!cause.empty()) message += "\n" + cause;
            return m_done(fail(message));
        }
        layer.target = placement.target;
        m_layers.push_back(std::move(layer));
        // Advances only once the layer is stored, so layer i belongs to placement i and the layers
        // keep the order of the layout.
        ++m_next;
        captureNext();
    }

    // Reached once, after the last placement. The layers and `done` are moved out, so the run
    // cannot be used again.
    void encode() {
        CaptureBitmap bitmap;
        bitmap.width = m_layout.pixelWidth;
        bitmap.height = m_layout.pixelHeight;
        if (m_layout.fillsBackground) bitmap.backgroundGrey = kExportBackgroundGrey;
        bitmap.layers = std::move(m_layers);
        encodeInBackground(std::move(bitmap), {"PNG is too large.", "Couldn’t create PNG."},
                           std::move(m_done));
    }

    std::shared_ptr<CanvasPNGExporter::Shared> m_shared;
    ExportLayout m_layout;
    PreviewCaptureContext m_context;
    PreviewCaptureService::PNGCompletion m_done;
    std::size_t m_next = 0;
    std::vector<CaptureLayer> m_layers;
    std::unique_ptr<OffscreenCaptureView> m_view;
};

} // namespace

CanvasPNGExporter::CanvasPNGExporter(MainQueue& queue, HostProvider hostProvider)
    : m_shared(std::make_shared<Shared>(queue, std::move(hostProvider))) {}

CanvasPNGExporter::~CanvasPNGExporter() = default;

// Failures of sizing or host call `done` before this returns, while later outcomes come from the
// main loop. Callers must be ready for both.
void CanvasPNGExporter::screenshot(const CanvasNode& node, const PreviewCaptureContext& context, double scale,
                                   const std::optional<CanvasRect>& crop,
                                   const std::optional<PreviewCaptureWait>& wait, PNGCompletion done) {
    auto sizing = CaptureSizing::screenshot(node.width, node.height, scale, crop);
    if (!sizing) return done(std::unexpected(std::move(sizing).error()));
    auto host = presentedCaptureHost(m_shared->hostProvider);
    if (!host) return done(std::unexpected(std::move(host).error()));
    // This local pointer is the only owner until `start` hands a second one to the capture's
    // callback.
    auto run = std::make_shared<ScreenshotRun>(m_shared, *sizing, node.width, std::move(done));
    run->start(**host, node, context, wait);
}

void CanvasPNGExporter::diagnostics(const CanvasNode& node, const PreviewCaptureContext& context,
                                    const PreviewCaptureWait& wait, DiagnosticsCompletion done) {
    // Unlike a screenshot there is no sizing that can fail here, so a missing host is the only
    // early error.
    auto host = presentedCaptureHost(m_shared->hostProvider);
    if (!host) return done(std::unexpected(std::move(host).error()));
    auto run = std::make_shared<DiagnosticsRun>(m_shared, std::move(done));
    run->start(**host, node, context, wait);
}

void CanvasPNGExporter::exportPNG(const std::vector<CanvasNode>& nodes, const std::vector<Uuid>& selection,
                                  const PreviewCaptureContext& context, PNGCompletion done) {
    auto layout = CaptureSizing::exportLayout(nodes, selection);
    if (!layout) return done(std::unexpected(std::move(layout).error()));
    // The layout and a copy of the context move into the run, since later items are captured after
    // this call has returned and the caller's references may be gone.
    auto run = std::make_shared<ExportRun>(m_shared, std::move(*layout), context, std::move(done));
    run->captureNext();
}

} // namespace morvex
