#pragma once

#include "storybook/StoryCatalog.h"

#include <string>
#include <vector>

namespace morvex {

// One story and the text a search looks in, "<id> <title> <name>", with
// letter case folded away.
struct StorySearchEntry {
    StoryRef story;
    std::string foldedText;
};

// Every story of a catalog (design pages included), in id order (plain
// order), with its search text folded once, so that a search only compares. It holds copies, not
// references: it is read on other threads while the catalog moves on.
class StorySearchIndex {
  public:
    // Sorts and folds every story: made once per catalog.
    explicit StorySearchIndex(const StoryCatalog& catalog);

    const std::vector<StorySearchEntry>& entries() const { return m_entries; }

  private:
    std::vector<StorySearchEntry> m_entries;
};

} // namespace morvex
