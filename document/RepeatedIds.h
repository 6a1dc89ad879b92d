#pragma once

#include "document/MorvexDocument.h"

#include <cstddef>

namespace morvex {

// How many records of each kind were given a fresh id.
struct RepeatedIds {
    std::size_t items = 0;
    std::size_t pages = 0;
    std::size_t comments = 0;

    bool any() const { return items + pages + comments > 0; }
};

// Every item, page and comment whose id an earlier one of its kind already
// has gets a fresh id; the first keeps its own, so every comment, every
// item's page and every reference made outside the document goes on meaning
// the record it always found first. Left as they were, one removal took all
// records of that id and the next save wrote none of them. The fresh ids
// follow from the document's id and the record's place, so the same file
// opened again, or by a collaborator, gives the same ones.
RepeatedIds giveRepeatedIdsFreshOnes(MorvexDocument& document);

} // namespace morvex
