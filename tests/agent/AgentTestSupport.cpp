/*
 * Helpers shared by the agent tests: a bounded wait that keeps the GLib main context turning, and
 * small file utilities for scripts and JSON logs.
 */
#include "tests/agent/AgentTestSupport.h"

#include "tests/support/SourceTree.h"

#include <fstream>
#include <glib.h>
#include <sstream>
#include <thread>

namespace morvex::test {

bool spinUntilWithin(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // The condition is tested before the clock, so it is evaluated at least once even with a
        // limit of zero.
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Not blocking: a wake-up from another thread must not be needed.
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void writeExecutable(const std::filesystem::path& file, const std::string& text) {
    writeText(file, text);
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

std::vector<nlohmann::json> readJsonLines(const std::filesystem::path& file) {
    std::vector<nlohmann::json> values;
    std::istringstream lines(readText(file));
    for (std::string line; std::getline(lines, line);) {
        // With exceptions turned off, text that does not parse yields a discarded value, so a
        // blank or half-written line is skipped instead of ending the test.
        auto value = nlohmann::json::parse(line, nullptr, false);
        if (!value.is_discarded()) values.push_back(std::move(value));
    }
    return values;
}

std::filesystem::path standInsFolder() {
    return sourcePath("tests/agent/standins");
}

} // namespace morvex::test
