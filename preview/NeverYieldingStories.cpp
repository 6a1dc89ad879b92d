/*
 * Remembers the page and story keys of plans in two sets held by one function-local static, so
 * callers anywhere in the process share them until they are forgotten.
 */
#include "preview/NeverYieldingStories.h"

#include <set>

namespace morvex::NeverYieldingStories {
namespace {

struct Known {
    std::set<std::string> pages;
    std::set<std::string> stories;
};

Known& known() {
    static Known found;
    return found;
}

// A plan without a key is refused here, as an empty key identifies nothing.
bool contains(const std::set<std::string>& keys, const std::string& key) {
    return !key.empty() && keys.contains(key);
}

} // namespace

void remember(const PreviewContentPlan& plan) {
    if (!plan.contentKey.empty()) known().pages.insert(plan.contentKey);
    if (!plan.storyKey.empty()) known().stories.insert(plan.storyKey);
}

// Drops this plan's own page only: other pages of the same story, remembered under other content
// keys, stay listed.
void forget(const PreviewContentPlan& plan) {
    known().pages.erase(plan.contentKey);
    known().stories.erase(plan.storyKey);
}

bool holdsPage(const PreviewContentPlan& plan) {
    return contains(known().pages, plan.contentKey);
}

bool holdsStory(const PreviewContentPlan& plan) {
    return contains(known().stories, plan.storyKey);
}

void forgetAll() {
    known() = {};
}

} // namespace morvex::NeverYieldingStories
