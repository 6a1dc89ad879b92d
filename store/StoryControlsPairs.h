#pragma once

#include "document/CanvasRecords.h"

#include <string>
#include <string_view>

namespace morvex {

// The manual fields' text form of args and globals: one "key: value" pair a
// line (";" and "," also end a pair). Typed values cannot be shown as text
// and are kept aside.
struct StoryControlsPairs {
    // Pairs without a key or a value are ignored; a later key replaces an earlier one.
    static StringMap parse(std::string_view text);
    // Plain values only, sorted by key, "key: value" a line.
    static std::string format(const StringMap& values);
    // What an Apply stores: the typed values of `current`, then every pair of
    // the text over them. A plain value the text no longer names is gone.
    static StringMap mergingManual(std::string_view text, const StringMap& current);
};

} // namespace morvex
