#pragma once

#include "store/PreviewHealth.h"

#include <optional>

namespace morvex {

// What an artboard shows while the tab's Storybook connection is not up: the
// same notice for every story and design page, keeping the last good picture
// under it. None when connected: a healthy project shows no card.
std::optional<PreviewNotice> previewHealthNotice(PreviewHealth health);

} // namespace morvex
