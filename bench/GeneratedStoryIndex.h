#pragma once

#include <string>

namespace morvex::bench {

// The index.json a Storybook serves for `stories` stories, ten to a component
// ("Component<n>"), in sections of twenty components: ids
// "section<s>-component<n>--story<i>", titles "Section<s>/Component<n>",
// names "Story <i>".
std::string generatedStoryIndex(int stories);

} // namespace morvex::bench
