/*
 * Binds a field or a menu to one CSS property of the selection. Reading goes through the context's
 * style() into the shown text or choice, both at construction and on refresh(); a commit goes back
 * through sendStyles() as that single property. The controls and their callbacks hold the context
 * by reference, so it has to outlive them.
 */
#include "inspector/design/DesignStyleControls.h"

#include "inspector/values/InspectorValue.h"

#include <algorithm>
#include <cctype>

namespace morvex {

namespace {

// The field text of a length-like style; a radius counts only when all four
// corners agree.
std::string designDimensionText(const DesignPanelContext& context, const DesignDimensionSpec& spec) {
    std::string raw = context.style(spec.property, "0");
    if (spec.property == "border-radius") {
        auto corners = InspectorValue::edges(raw);
        raw = InspectorValue::uniform({corners.begin(), corners.end()});
    }
    return InspectorValue::dimension(raw, spec.autoText);
}

// The lambda takes an unsigned char because tolower() is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string designLowercased(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// What a committed entry writes: a line height has no "auto", its keyword is "normal".
std::string designCommittedDimension(const DesignDimensionSpec& spec, const std::string& text) {
    // Trimmed and lowercased for the comparison only, so " Auto " also writes "normal". Other text
    // goes on to cssDimension() as typed.
    if (spec.property == "line-height" &&
        designLowercased(std::string(InspectorValue::trimmed(text))) == "auto")
        return "normal";
    return InspectorValue::cssDimension(text, spec.unit);
}

InspectorFieldConfig designDimensionConfig(const DesignPanelContext& context,
                                           const DesignDimensionSpec& spec) {
    InspectorFieldConfig config;
    config.label = spec.label;
    config.value = designDimensionText(context, spec);
    config.symbol = spec.symbol;
    config.numeric = true;
    config.chrome = true;
    config.help = spec.help.empty() ? spec.property : spec.property + " — " + spec.help;
    // The spec is captured by value because the constructor moves its own copy into m_spec after
    // this config is built.
    config.apply = [&context, spec](const std::string& text) {
        context.sendStyles({{spec.property, designCommittedDimension(spec, text)}});
    };
    return config;
}

std::vector<InspectorOption>
designMenuOptions(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<InspectorOption> options;
    options.reserve(pairs.size());
    for (const auto& [value, title] : pairs)
        options.push_back({value, title});
    return options;
}

} // namespace

// The base is initialized before the members, so the config reads the spec before it is moved
// from.
DesignDimensionField::DesignDimensionField(const DesignPanelContext& context, DesignDimensionSpec spec)
    : InspectorField(designDimensionConfig(context, spec)), m_context(context), m_spec(std::move(spec)) {
    setScrubSession(m_context.input.scrubSession);
}

void DesignDimensionField::refresh() {
    // A running scrub keeps the session it opened with, so its end reaches it.
    if (!scrubbing()) setScrubSession(m_context.input.scrubSession);
    setValue(designDimensionText(m_context, m_spec));
}

// The base comes first here too: its callback copies the property and its menu reads the options
// before the property is moved into m_property.
DesignStyleMenu::DesignStyleMenu(const DesignPanelContext& context, std::string label, std::string property,
                                 std::vector<std::pair<std::string, std::string>> options,
                                 std::optional<std::string> symbol)
    : InspectorMenu(label, context.style(property, options.empty() ? "" : options.front().first),
                    designMenuOptions(options), std::move(symbol),
                    [&context, property](const std::string& value) {
                        context.sendStyles({{property, value}});
                    }),
      m_context(context), m_property(std::move(property)),
      m_firstValue(options.empty() ? std::string() : options.front().first) {
    // Uses m_property, since the parameter of that name has been moved from by now.
    button().set_tooltip_text(label + " (" + m_property + ")");
}

// A property the selection does not report falls back to the first option's value, as in the
// constructor.
void DesignStyleMenu::refresh() {
    setValue(m_context.style(m_property, m_firstValue));
}

} // namespace morvex
