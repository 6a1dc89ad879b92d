#pragma once

#include <optional>
#include <string>

namespace morvex {

class AppStore;

// What the sidebar says about the document's Storybook connection: the status
// line, its indicator, and the recovery it offers. A pure reading of the store.
struct ConnectionSummary {
    enum class Indicator { spinner, attention, healthy };
    enum class Recovery { none, setUpDesignPreviews, connectionAction };

    std::string statusText;
    Indicator indicator = Indicator::attention;
    // The explanation under the status line; none when all is well.
    std::optional<std::string> message;
    Recovery recovery = Recovery::none;

    static ConnectionSummary of(const AppStore& store);
};

} // namespace morvex
