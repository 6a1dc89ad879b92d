#include "preview/StorySizeMeasurement.h"

#include "platform/JsonWriter.h"
#include "preview/PreviewScriptSources.h"
#include "storybook/StoryArtboardSizing.h"

#include <nlohmann/json.hpp>

namespace morvex {

std::string StorySizeMeasurement::script(const std::string& storyID) {
    // A JSON string is a JavaScript string literal; text that is not UTF-8
    // names no story, so the page finds none and answers null.
    auto literal = writeJson(nlohmann::json(storyID));
    return "const storyID = " + (literal ? *literal : std::string("null")) + ";\n" +
           std::string(previewScripts::storySizing());
}

Result<std::optional<CanvasSize>> StorySizeMeasurement::artboardSize(std::string_view answer) {
    if (answer.size() > kMaximumAnswerBytes)
        return fail("The story's measurement is " + std::to_string(answer.size()) + " bytes, more than " +
                        std::to_string(kMaximumAnswerBytes) + ".",
                    "too-large");
    nlohmann::json metrics = TRY(parseJson(answer));
    return StoryArtboardSizing::size(metrics);
}

} // namespace morvex
