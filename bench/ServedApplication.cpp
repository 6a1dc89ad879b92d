/*
 * Starts the application and hands it out only once its port accepts connections and its process
 * is found by name among the descendants of this one. On failure the application is released on
 * return.
 */
#include "bench/ServedApplication.h"

#include "bench/ApplicationStart.h"
#include "tests/preview/WebProcessCensus.h"

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace morvex::bench {

namespace {

constexpr const char* kApplicationName = "morvex";

std::optional<pid_t> applicationProcess() {
    for (const auto& process : test::WebProcessCensus::take(getpid()).processes)
        if (process.name == kApplicationName) return process.pid;
    return std::nullopt;
}

} // namespace

std::optional<ServedApplication> ServedApplication::start(const std::filesystem::path& home,
                                                          const std::filesystem::path& document,
                                                          std::chrono::seconds longest) {
    auto app = std::make_unique<test::RunningMorvex>(home, document);
    std::optional<pid_t> pid;
    // An empty display fails at once, without the wait. The port is tried first; the condition
    // then stores the process id as it tests it, so pid is set whenever the wait succeeds.
    if (app->display().empty() ||
        !waitFor([&] { return test::loopbackPortAccepts() && (pid = applicationProcess()); }, longest)) {
        std::fprintf(stderr, "the application never served its endpoint\n");
        return std::nullopt;
    }
    return ServedApplication(std::move(app), *pid);
}

// The clock is read here, after the wait, so time spent starting is not counted.
ServedApplication::ServedApplication(std::unique_ptr<test::RunningMorvex> app, pid_t pid)
    : m_app(std::move(app)), m_pid(pid), m_listened(Clock::now()) {}

double ServedApplication::secondsSinceListened() const {
    return std::chrono::duration<double>(Clock::now() - m_listened).count();
}

} // namespace morvex::bench
