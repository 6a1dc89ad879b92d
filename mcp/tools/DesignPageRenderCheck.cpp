#include "mcp/tools/DesignPageRenderCheck.h"

#include "document/CanvasGeometry.h"
#include "preview/PreviewCaptureService.h"

namespace morvex {

namespace {

std::string recordedEvents(const nlohmann::json& report) {
    auto events = report.find("events");
    if (events == report.end() || !events->is_array()) return "[]";
    return events->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

DesignPageToolServices::RenderCheck designPageRenderCheck(std::shared_ptr<PreviewCaptureService> capture) {
    return [capture](McpDocument& document, const CanvasNode& item, const std::string&, double timeoutSeconds,
                     std::function<void(Result<void>)> done) {
        auto wait = PreviewCaptureWait::create(std::nullopt, 0, timeoutSeconds);
        if (!wait) return done(std::unexpected(wait.error()));
        capture->diagnostics(item, PreviewCaptureContext::of(document.model(), document.store()), *wait,
                             [done = std::move(done)](Result<nlohmann::json> report) {
                                 if (!report)
                                     return done(fail("Page render failed: " + report.error().message +
                                                      "\nPreview diagnostics: []"));
                                 auto error = report->find("captureError");
                                 if (error == report->end()) return done({});
                                 auto message = error->is_string() ? error->get<std::string>()
                                                                   : std::string("Unknown render error");
                                 done(fail("Page render failed: " + message +
                                           "\nPreview diagnostics: " + recordedEvents(*report)));
                             });
    };
}

} // namespace morvex
