#pragma once

#include "document/MorvexDocument.h"

namespace morvex::bench {

// A document of `itemCount` story artboards in rows of a hundred, as a large
// design system lays its stories out, with open comments on the first
// `commentCount` of them.
MorvexDocument generatedStoryDocument(int itemCount, int commentCount);

// A document of `itemCount` HTML frames in rows of a hundred, each a small
// styled card of its own, as a page of designs drafted in HTML.
MorvexDocument generatedHTMLDocument(int itemCount);

} // namespace morvex::bench
