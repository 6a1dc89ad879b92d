#pragma once

#include "platform/JsonWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string_view>

namespace morvex::test {

// A message the code under test wrote, read back; a failure when it is not JSON.
inline nlohmann::json parsed(std::string_view text) {
    auto value = parseJson(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : nlohmann::json();
}

} // namespace morvex::test
