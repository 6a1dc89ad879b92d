/*
 * Reads the JSON typed for an object or array control and refuses what can't be kept. read runs
 * its checks from cheap to costly: size, then nesting depth, then the parse itself, so the parser
 * sees only text of bounded length and depth.
 */
#include "inspector/values/StoryControlJsonText.h"

#include "platform/JsonWriter.h"
#include "storybook/StoryControlValue.h"

namespace morvex::StoryControlJsonText {

namespace {

// The deepest nesting of brackets outside strings; checked before parsing so
// no reader or writer ever recurses through a hostile depth.
std::size_t storyJsonNesting(std::string_view text) {
    // For {"a": [1, "]"]} this returns 2: the bracket inside the string isn't counted.
    std::size_t depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char character : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (character == '\\')
                escaped = true;
            else if (character == '"')
                inString = false;
        } else if (character == '"') {
            inString = true;
        } else if (character == '{' || character == '[') {
            deepest = std::max(deepest, ++depth);
        } else if ((character == '}' || character == ']') && depth > 0) {
            // The depth is unsigned, so an unmatched closing bracket must not take it below 0,
            // where it would wrap to a huge number.
            --depth;
        }
    }
    return deepest;
}

} // namespace

bool editsJson(const StoryControl& control) {
    return control.options.empty() && (control.kind == "object" || control.kind == "array");
}

Result<nlohmann::json> read(std::string_view text) {
    if (text.size() > StoryControlValue::kMaxEncodedBytes)
        return fail("This value is too long to store in a property.", "valueTooLong");
    if (storyJsonNesting(text) > kMaxDepth) return fail("This value is nested too deeply.", "valueTooDeep");
    auto parsed = parseJson(text);
    // A bare 5 or "text" is valid JSON but is refused too.
    if (!parsed || !(parsed->is_object() || parsed->is_array()))
        return fail("Enter JSON, such as {\"key\": \"value\"} or [1, 2].", "notJson");
    return parsed;
}

} // namespace morvex::StoryControlJsonText
