#pragma once

#include "preview/PreviewContent.h"

namespace morvex {

// What this run has found holding a web process of its own for good. The
// very page (address, args and globals) would hold whichever process it
// loaded in, and in the document's shared one every other page there with
// it; the same story with other args most likely would too. A person's retry
// forgets the story, so a mended one loads again. Main thread only.
namespace NeverYieldingStories {

void remember(const PreviewContentPlan& plan);
void forget(const PreviewContentPlan& plan);
// Whether the plan loads a page found never yielding.
bool holdsPage(const PreviewContentPlan& plan);
// Whether the plan loads a story one of whose pages was found never yielding.
bool holdsStory(const PreviewContentPlan& plan);
// Forgets everything; for a fresh start, as between tests.
void forgetAll();

} // namespace NeverYieldingStories
} // namespace morvex
