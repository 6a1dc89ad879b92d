/*
 * Reads the JSON payload of a story's page into lists of editable controls and works out what one
 * control's row displays. storyControlList hands the declared entries to storyControlFromEntry,
 * which settles options, kind and starting value, or drops the entry. Values are carried as JSON
 * text from controlJsonText, so StoryControlPresentation::make can pair a value with its option by
 * comparing strings. No control or value is remembered between calls.
 */
#include "storybook/StoryControls.h"

#include "platform/JsonWriter.h"
#include "storybook/StoryControlValue.h"

#include <algorithm>
#include <array>

namespace morvex {

namespace {

using Json = nlohmann::json;

// Answers a shared null for an absent key or a non-object, so lookups chain without a check at
// each step. The reference can point into the object passed in, which has to outlive it.
const Json& storyControlsMember(const Json& object, const char* key) {
    static const Json missing;
    if (!object.is_object()) return missing;
    auto found = object.find(key);
    return found == object.end() ? missing : *found;
}

// What a person reads for a bare value: a string as it is, a number in
// decimal, a boolean as 1 or 0.
std::string storyControlsPlainText(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
    if (value.is_number()) return controlJsonText(value).value_or("");
    return controlJsonText(value).value_or("");
}

// Takes a bare value or an object with a "value" and perhaps a "title". {"value": 2, "title":
// "Two"} gives the value 2 labelled Two; a bare string is labelled by its own text unless labels
// has a name for it. Null, arrays and objects without a "value" are refused.
std::optional<StoryControlOption> storyControlOption(const Json& element, const Json& labels) {
    const Json& raw = element.is_object() && element.contains("value") ? element["value"] : element;
    auto text = controlJsonText(raw);
    if (!text) return std::nullopt;
    if (!raw.is_string() && !raw.is_number() && !raw.is_boolean()) return std::nullopt;
    std::string plain = storyControlsPlainText(raw);
    std::string label = plain;
    if (const Json& title = storyControlsMember(element, "title"); title.is_string())
        label = title.get<std::string>();
    else if (const Json& named = storyControlsMember(labels, plain.c_str()); named.is_string())
        label = named.get<std::string>();
    return StoryControlOption{*text, std::move(label)};
}

bool isObjectOfStrings(const Json& value) {
    return value.is_object() &&
           std::ranges::all_of(value.items(), [](const auto& member) { return member.value().is_string(); });
}

// What the entry asks for outright wins over what can be inferred: with options and no control it
// is a "select", even if its type is "boolean". The fallback "object" is not editable by itself,
// so such an entry is dropped by the caller.
std::string storyControlKind(const Json& control, const Json& controlObject, bool hasOptions,
                             const std::string& typeName) {
    if (control.is_string()) return control.get<std::string>();
    if (const Json& type = storyControlsMember(controlObject, "type"); type.is_string())
        return type.get<std::string>();
    if (hasOptions) return "select";
    if (typeName == "boolean") return "boolean";
    if (typeName == "number") return "number";
    if (typeName == "string") return "text";
    return "object";
}

std::optional<StoryControl> storyControlFromEntry(const std::string& key, const Json& entry,
                                                  const Json& defaults, const Json& locked) {
    const Json& control = storyControlsMember(entry, "control");
    if (control.is_boolean() && !control.get<bool>()) return std::nullopt;
    const Json& disable = storyControlsMember(storyControlsMember(entry, "table"), "disable");
    if (disable.is_boolean() && disable.get<bool>()) return std::nullopt;

    static const Json emptyObject = Json::object();
    const Json& controlObject = control.is_object() ? control : emptyObject;
    const Json& labelsMember = storyControlsMember(controlObject, "labels");
    // One label that is not a string discards the whole map.
    const Json& labels = isObjectOfStrings(labelsMember) ? labelsMember : emptyObject;
    // An "options" member hides the toolbar's items even when it is not an array; the control then
    // has no options.
    const Json& source = entry.contains("options")
                             ? entry["options"]
                             : storyControlsMember(storyControlsMember(entry, "toolbar"), "items");
    StoryControl result;
    if (source.is_array())
        for (const Json& element : source)
            if (auto option = storyControlOption(element, labels))
                result.options.push_back(std::move(*option));

    const Json& typeNameMember = storyControlsMember(storyControlsMember(entry, "type"), "name");
    std::string typeName = typeNameMember.is_string() ? typeNameMember.get<std::string>() : "";
    result.kind = storyControlKind(control, controlObject, !result.options.empty(), typeName);
    static constexpr std::array<std::string_view, 5> kEditableWithoutOptions = {"boolean", "text", "number",
                                                                                "range", "color"};
    // Checked after the options are read: a "select" whose options were all refused leaves nothing
    // to choose from, while these five kinds can be edited without a list.
    if (result.options.empty() &&
        std::ranges::find(kEditableWithoutOptions, result.kind) == kEditableWithoutOptions.end())
        return std::nullopt;

    result.id = key;
    const Json& name = storyControlsMember(entry, "name");
    result.name = name.is_string() ? name.get<std::string>() : key;
    const Json& description = storyControlsMember(entry, "description");
    if (description.is_string()) result.description = description.get<std::string>();
    if (defaults.contains(key)) result.defaultValue = controlJsonText(defaults[key]);
    // A value that cannot be written still marks the control as locked, but leaves lockedValue
    // empty.
    if (locked.contains(key)) {
        result.locked = true;
        result.lockedValue = controlJsonText(locked[key]);
    }
    return result;
}

std::vector<StoryControl> storyControlList(const Json& types, const Json& defaultsMember,
                                           const Json& lockedMember) {
    if (!types.is_object()) return {};
    // One entry that is not an object empties the whole list, since storyControlFromEntry looks
    // members up on the entry directly.
    if (!std::ranges::all_of(types.items(), [](const auto& member) { return member.value().is_object(); }))
        return {};
    const Json defaults = defaultsMember.is_object() ? defaultsMember : Json::object();
    const Json locked = lockedMember.is_object() ? lockedMember : Json::object();
    // nlohmann's object keeps its keys in byte order, which for UTF-8 is code point order.
    std::vector<StoryControl> controls;
    for (const auto& [key, entry] : types.items())
        if (auto control = storyControlFromEntry(key, entry, defaults, locked))
            controls.push_back(std::move(*control));
    return controls;
}

} // namespace

std::optional<std::string> controlJsonText(const nlohmann::json& value) {
    auto text = writeJson(value, JsonWriteOptions{.pretty = false, .escapeSlashes = true});
    if (!text) return std::nullopt;
    return std::move(*text);
}

StoryControlMetadata StoryControlMetadata::fromPayload(const nlohmann::json& payload) {
    StoryControlMetadata metadata;
    metadata.args = storyControlList(storyControlsMember(payload, "argTypes"),
                                     storyControlsMember(payload, "args"), Json::object());
    metadata.globals =
        storyControlList(storyControlsMember(payload, "globalTypes"), storyControlsMember(payload, "globals"),
                         storyControlsMember(payload, "storyGlobals"));
    return metadata;
}

// The first value present wins: locked, override, inherited, the page's default, then null.
// Presence is what counts, so an empty override still hides the inherited value.
StoryControlPresentation StoryControlPresentation::make(const StoryControl& control,
                                                        const std::optional<std::string>& override,
                                                        const std::optional<std::string>& inherited) {
    StoryControlPresentation out;
    if (control.locked && control.lockedValue) {
        out.json = *control.lockedValue;
    } else if (const auto& taken = override ? override : inherited) {
        // Plain text becomes JSON according to the kind. For 12, a "number" control takes the bare
        // number 12, while a "text" control takes a quoted string. A typed value is used as
        // written after its prefix, so it finds its option only if spelled as controlJsonText
        // would spell it.
        if (taken->starts_with(StoryControlValue::kTypedPrefix))
            out.json = taken->substr(StoryControlValue::kTypedPrefix.size());
        else if (control.kind == "boolean" || control.kind == "number" || control.kind == "range")
            out.json = *taken;
        else
            out.json = controlJsonText(Json(*taken)).value_or("null");
    } else {
        out.json = control.defaultValue.value_or("null");
    }
    // Text that does not parse is shown like null, with an empty draft and isOn false, but
    // out.json keeps it.
    auto parsed = parseJson(out.json);
    bool absent = !parsed || parsed->is_null();
    if (!absent) out.draft = storyControlsPlainText(*parsed);
    out.isOn = parsed && parsed->is_boolean() && parsed->get<bool>();
    auto option = std::ranges::find(control.options, out.json, &StoryControlOption::value);
    // An array is several choices at once and matches no single option, so [1,2] reads "2
    // selected".
    if (parsed && parsed->is_array())
        out.title = std::to_string(parsed->size()) + " selected";
    else if (option != control.options.end())
        out.title = option->label;
    else if (absent)
        out.title = kChooseTitle;
    else
        out.title = out.draft;
    return out;
}

} // namespace morvex
