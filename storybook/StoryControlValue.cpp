#include "storybook/StoryControlValue.h"

#include "platform/JsonWriter.h"

namespace morvex {

std::map<std::string, nlohmann::json> StoryControlValue::typed(const StringMap& values) {
    std::map<std::string, nlohmann::json> out;
    for (const auto& [key, value] : values) {
        if (!value.starts_with(kTypedPrefix)) continue;
        if (auto parsed = parseJson(std::string_view(value).substr(kTypedPrefix.size())))
            out.emplace(key, std::move(*parsed));
    }
    return out;
}

} // namespace morvex
