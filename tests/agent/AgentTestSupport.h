#pragma once

#include "platform/ManualMainQueue.h"
#include "tests/support/QueuePump.h"
#include "tests/support/TextFile.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace morvex::test {

// Iterates the thread's default GLib main context until `done` holds or
// `limit` passes; false in the second case.
bool spinUntilWithin(const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::seconds(30));

void writeExecutable(const std::filesystem::path& file, const std::string& text);
// The JSON values of a file of one value per line; none when it is missing.
std::vector<nlohmann::json> readJsonLines(const std::filesystem::path& file);

// The folder of test stand-in programs in the source tree.
std::filesystem::path standInsFolder();

} // namespace morvex::test
