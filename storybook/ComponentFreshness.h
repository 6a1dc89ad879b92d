#pragma once

#include "storybook/StoryCatalog.h"

#include <string>

namespace morvex {

// Fingerprints that tell whether what a canvas shows is older than the
// project. Pure: the same catalog gives the same fingerprint.
namespace ComponentFreshnessTracker {

// SHA-256 over one line per story (id, title, name, import path, component
// path), in story-id order. Tags take no part: retagging a story does not
// make its artboards outdated.
std::string catalogFingerprint(const StoryCatalog& catalog);

} // namespace ComponentFreshnessTracker

} // namespace morvex
