#pragma once

#include "document/CanvasGeometry.h"
#include "platform/Error.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// Measuring a rendered story in its preview page to size a new artboard: the
// script the page runs, and what its answer means for the artboard.
struct StorySizeMeasurement {
    // The page answers a handful of numbers and flags; anything larger is
    // not that answer.
    static constexpr std::size_t kMaximumAnswerBytes = 4096;

    // The body of an async function that measures the story `storyID` once
    // it has rendered.
    static std::string script(const std::string& storyID);

    // The artboard size for the page's answer, as JSON. None when the page
    // had nothing to measure (the story not rendered, or nothing visible);
    // an error when the answer is not JSON or too large.
    static Result<std::optional<CanvasSize>> artboardSize(std::string_view answer);
};

} // namespace morvex
