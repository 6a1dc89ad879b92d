#pragma once

#include <string>

namespace morvex::bench {

// The index.json of the library catalog the sidebar benchmarks browse:
// `stories` stories, eight to a component ("Component<n>"), titled
// "Section<s>/Group<g>/Component<n>" over twenty sections and seven groups,
// every fifth story tagged "primary" beside "dev" and "test".
std::string libraryCatalogIndex(int stories);

} // namespace morvex::bench
