#pragma once

#include "document/MorvexDocument.h"

namespace morvex::bench {

// A document of `itemCount` story artboards in rows of a hundred, as a large
// design system lays its stories out, with open comments on the first
// `commentCount` of them.
MorvexDocument generatedStoryDocument(int itemCount, int commentCount);

} // namespace morvex::bench
