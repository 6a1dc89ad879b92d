#pragma once

#include "document/CanvasRecords.h"
#include "platform/Error.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// Turns selected HTML frames into one static HTML page. Their markup is
// already in the document, so nothing is rendered: one frame is its own
// markup; several become inline frames placed as they lie on the canvas.
namespace CanvasHTMLExporter {

// The code of the one failure: a selected item is a live component.
inline constexpr std::string_view kLiveComponentCode = "liveComponent";
inline constexpr std::string_view kLiveComponentMessage =
    "Export the React source for live component compositions.";

// The page of the items of `nodes` whose ids `selection` holds, in the order
// of `nodes`; ids that name no item are ignored. Fails when there are
// several items, or one, and any of them is not an HTML frame.
Result<std::string> document(const std::vector<CanvasNode>& nodes, const std::set<Uuid>& selection);

// An attribute value's text: "&", the double quote, "<" and ">" as entities,
// ampersands of entities already there included.
std::string escapeAttribute(std::string_view text);
// A length as the page writes it: shortest exact decimal form, always with
// a fractional digit ("0.0", "240.0", "12.5").
std::string cssNumber(double value);

} // namespace CanvasHTMLExporter

} // namespace morvex
