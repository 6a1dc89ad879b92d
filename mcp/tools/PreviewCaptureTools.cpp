/*
 * Answers two tools, one returning a picture of a canvas item and one a diagnostics report on it.
 * Both resolve the item, encode it as a baseline, hand a copy to the capture service and wait for
 * its callback. When the callback comes, the baseline is compared with the live document, and a
 * result for an item that has since changed is refused rather than returned. A screenshot of a
 * single node takes one step more, as the frame's page is first asked for the node's box, which
 * becomes the crop.
 */
#include "mcp/tools/PreviewCaptureTools.h"

#include "document/CanvasModel.h"
#include "mcp/McpArguments.h"
#include "mcp/tools/CanvasToolSupport.h"
#include "mcp/tools/ItemRevision.h"
#include "platform/Base64.h"
#include "platform/JsonWriter.h"
#include "preview/PreviewCaptureService.h"
#include "store/AppStore.h"

namespace morvex {

namespace {

constexpr double kDefaultCaptureTimeoutSeconds = 10;

// The tab's document and the item as they were when a capture started; the
// capture's answer counts only when both are unchanged after it.
struct CaptureBaseline {
    Uuid documentID;
    Uuid itemID;
    std::string fingerprint;

    // Take this before any asynchronous step, as a change made earlier than the baseline goes
    // unnoticed. An item that cannot be encoded gives an error and no baseline.
    static McpResult<CaptureBaseline> of(McpDocument& document, const CanvasNode& item) {
        return CaptureBaseline{document.model().documentID(), item.id, TRY(encodedItem(item))};
    }

    // Looks the item up afresh by id, since the document may have been replaced or the item
    // removed while the capture ran. An item that is gone, off the current page or no longer
    // encodable counts as changed.
    bool stillHolds(McpDocument& document) const {
        CanvasModel& model = document.model();
        if (model.documentID() != documentID) return false;
        auto item = itemOnCurrentPage(model, itemID);
        if (!item) return false;
        auto encoded = encodedItem(*item);
        return encoded && *encoded == fingerprint;
    }
};

PreviewCaptureContext toolCaptureContext(McpDocument& document) {
    return PreviewCaptureContext::of(document.model(), document.store());
}

// A "waitForSelector" that is no string is treated as absent. Without arguments the wait is 0
// milliseconds with a timeout of 10 seconds; values that PreviewCaptureWait::create refuses come
// back as its error.
McpResult<PreviewCaptureWait> toolCaptureWait(const nlohmann::json& arguments) {
    std::optional<std::string> selector;
    if (auto found = arguments.find("waitForSelector"); found != arguments.end() && found->is_string())
        selector = found->get<std::string>();
    return TRY(PreviewCaptureWait::create(
        std::move(selector), numberArgument(arguments, "waitMilliseconds").value_or(0),
        numberArgument(arguments, "timeoutSeconds").value_or(kDefaultCaptureTimeoutSeconds)));
}

// The pixel size a PNG's header states; 0 × 0 when the bytes are no PNG.
std::pair<int, int> pngPixelSize(const std::vector<std::uint8_t>& png) {
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Signature 8 bytes, chunk length 4, chunk type 4, width 4 and height 4 make 24, so the size
    // check covers every read below.
    static constexpr std::size_t kHeaderEnd = 24;
    if (png.size() < kHeaderEnd || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin()) ||
        std::string_view(reinterpret_cast<const char*>(png.data()) + 12, 4) != "IHDR")
        return {0, 0};
    // PNG stores its integers with the highest byte first: the bytes 00 00 05 00 run through 0, 0,
    // 5 and end at 5 × 256 = 1280.
    auto bigEndian = [&](std::size_t offset) {
        std::uint32_t value = 0;
        for (std::size_t index = 0; index < 4; ++index)
            value = (value << 8) | png[offset + index];
        return static_cast<int>(value);
    };
    // The width starts at byte 16, right after the "IHDR" type at 12 to 15, and the height at byte
    // 20.
    return {bigEndian(16), bigEndian(20)};
}

// The node's box in page CSS pixels, from the page's JSON answer.
McpResult<CanvasRect> pageNodeBounds(const std::string& answer) {
    auto parsed = parseJson(answer);
    if (!parsed || !parsed->is_object()) return mcpFail("Node has no measurable bounds");
    CanvasRect bounds;
    for (auto [key, field] : {std::pair{"x", &bounds.x}, std::pair{"y", &bounds.y},
                              std::pair{"width", &bounds.width}, std::pair{"height", &bounds.height}}) {
        // All four members must be present and numeric; a box with one missing fails as a whole
        // instead of being filled with zeros.
        auto found = parsed->find(key);
        if (found == parsed->end() || !found->is_number()) return mcpFail("Node has no measurable bounds");
        *field = found->get<double>();
    }
    return bounds;
}

// One screenshot call: resolve the item, ask the frame for the node's box
// when one is named, capture, and check the document did not move meanwhile.
class ScreenshotToolRun : public std::enable_shared_from_this<ScreenshotToolRun> {
  public:
    ScreenshotToolRun(PreviewCaptureTools services, McpToolCall call, McpToolCompletion done)
        : m_services(std::move(services)), m_call(std::move(call)), m_done(std::move(done)) {}

    // The baseline is taken before the page is asked for the node's box, so a change between
    // measuring and capturing is caught as well. Each path ends in one call of m_done or in a
    // callback that holds the run.
    void start() {
        McpDocument& document = *m_call.document;
        const auto& arguments = m_call.arguments;
        auto item = requiredItem(document.model(), arguments);
        if (!item) return m_done(std::unexpected(std::move(item).error()));
        m_item = std::move(*item);
        auto baseline = CaptureBaseline::of(document, m_item);
        if (!baseline) return m_done(std::unexpected(std::move(baseline).error()));
        m_baseline = std::move(*baseline);
        // Kept as raw JSON because the answer repeats it: null when no node was named. An empty
        // string or a value that is no string selects the whole frame, yet is still repeated as
        // given.
        if (auto found = arguments.find("nodeId"); found != arguments.end()) m_nodeID = *found;

        if (m_nodeID.is_string() && !m_nodeID.get<std::string>().empty()) {
            if (!std::holds_alternative<HTMLArtboardContent>(m_item.content))
                return m_done(mcpFail("Node screenshots require an HTML frame"));
            if (!m_services.frameAgentRequest)
                return m_done(mcpFail("Node screenshots are not available for this frame yet; capture the "
                                      "whole frame instead."));
            nlohmann::json request{{"operation", "bounds"}, {"nodeId", m_nodeID}};
            m_services.frameAgentRequest(
                document, m_item.id, request, [self = shared_from_this()](Result<std::string> answer) {
                    if (!answer) return self->m_done(std::unexpected(McpError(answer.error())));
                    auto bounds = pageNodeBounds(*answer);
                    if (!bounds) return self->m_done(std::unexpected(bounds.error()));
                    self->capture(*bounds);
                });
            return;
        }
        capture(std::nullopt);
    }

  private:
    // An empty crop means the whole item. The item passed on is the copy resolved in start(), the
    // same state the baseline describes, while the context is read from the document now.
    void capture(const std::optional<CanvasRect>& crop) {
        McpDocument& document = *m_call.document;
        auto wait = toolCaptureWait(m_call.arguments);
        if (!wait) return m_done(std::unexpected(std::move(wait).error()));
        double scale = numberArgument(m_call.arguments, "scale").value_or(1);
        m_services.capture->screenshot(m_item, toolCaptureContext(document), scale, crop, *wait,
                                       [self = shared_from_this()](Result<std::vector<std::uint8_t>> png) {
                                           self->captured(std::move(png));
                                       });
    }

    // The comparison precedes the encoding, so a stale picture is dropped before any work on it.
    // Width and height come from the PNG itself and so state the real pixel size, not the item's
    // size on the canvas.
    void captured(Result<std::vector<std::uint8_t>> png) {
        if (!png) return m_done(std::unexpected(McpError(png.error())));
        if (!m_baseline.stillHolds(*m_call.document))
            return m_done(mcpFail("Frame changed during capture; request a fresh screenshot"));
        auto [width, height] = pngPixelSize(*png);
        nlohmann::json result;
        result["itemId"] = m_item.id.toString();
        result["width"] = width;
        result["height"] = height;
        result["nodeId"] = m_nodeID;
        result["imageBase64"] =
            base64Encode(std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
        m_done(jsonAnswer(result));
    }

    PreviewCaptureTools m_services;
    McpToolCall m_call;
    McpToolCompletion m_done;
    CanvasNode m_item;
    CaptureBaseline m_baseline;
    nlohmann::json m_nodeID;
};

// The callback owns the document pointer, the baseline and the completion, since the locals here
// are gone when the report arrives. The wait is checked before the item is encoded, so bad
// arguments fail early.
void runDiagnosticsTool(const PreviewCaptureTools& services, McpToolCall call, McpToolCompletion done) {
    auto document = call.document;
    auto item = requiredItem(document->model(), call.arguments);
    if (!item) return done(std::unexpected(std::move(item).error()));
    auto wait = toolCaptureWait(call.arguments);
    if (!wait) return done(std::unexpected(std::move(wait).error()));
    auto baseline = CaptureBaseline::of(*document, *item);
    if (!baseline) return done(std::unexpected(std::move(baseline).error()));
    services.capture->diagnostics(
        *item, toolCaptureContext(*document), *wait,
        [document, baseline = std::move(*baseline), done = std::move(done)](Result<nlohmann::json> report) {
            if (!report) return done(std::unexpected(McpError(report.error())));
            if (!baseline.stillHolds(*document))
                return done(mcpFail("Frame changed during inspection; request fresh diagnostics"));
            (*report)["itemId"] = baseline.itemID.toString();
            done(jsonAnswer(*report));
        });
}

} // namespace

void registerPreviewCaptureTools(McpToolRegistry& tools, PreviewCaptureTools services) {
    // Without a capture service neither tool is installed, which lets the runs use the pointer
    // unchecked.
    if (!services.capture) return;
    tools.add("canvas_get_screenshot", [services](McpToolCall call, McpToolCompletion done) {
        // The run must be made as a shared_ptr for shared_from_this() to work; this temporary one
        // ends with the statement, and pending callbacks keep the run.
        std::make_shared<ScreenshotToolRun>(services, std::move(call), std::move(done))->start();
    });
    tools.add("canvas_get_preview_diagnostics", [services](McpToolCall call, McpToolCompletion done) {
        runDiagnosticsTool(services, std::move(call), std::move(done));
    });
}

} // namespace morvex
