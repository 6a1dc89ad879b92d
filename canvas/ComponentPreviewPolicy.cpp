#include "canvas/ComponentPreviewPolicy.h"

#include <cstdlib>
#include <limits>
#include <string_view>
#include <sys/sysinfo.h>

namespace morvex {

std::optional<std::uint64_t> previewMemoryOverride(const char* text) {
    if (!text) return std::nullopt;
    std::string_view digits(text);
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    constexpr std::uint64_t largestGibibytes = std::numeric_limits<std::uint64_t>::max() / kGibibyte;
    std::uint64_t gibibytes = 0;
    for (char digit : digits) {
        if (digit < '0' || digit > '9') return std::nullopt;
        auto value = static_cast<std::uint64_t>(digit - '0');
        if (gibibytes > (largestGibibytes - value) / 10) return std::nullopt;
        gibibytes = gibibytes * 10 + value;
    }
    if (negative && gibibytes != 0) return std::nullopt;
    return gibibytes * kGibibyte;
}

std::uint64_t ComponentPreviewPolicy::physicalMemory() {
    if (auto bytes = previewMemoryOverride(std::getenv("MORVEX_PREVIEW_MEMORY_GB"))) return *bytes;
    // The kernel's total of usable RAM, the figure /proc/meminfo calls
    // MemTotal. It holds for the life of the process, and a pass over a large
    // page asks for it once per item.
    static const std::uint64_t total = [] {
        struct sysinfo info {};
        if (sysinfo(&info) != 0) return std::uint64_t{0};
        return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
    }();
    return total;
}

} // namespace morvex
