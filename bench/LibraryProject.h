#pragma once

#include "tests/app/ProcessGroup.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morvex::bench {

// Writes, at `project`, a Git repository holding a Storybook project of
// `stories` stories of Tailwind-styled components, ten to a component, that
// shares the Tailwind peer's installed packages, and starts its Storybook on
// 127.0.0.1:`port`; none when the peer is not installed or Storybook did not
// come up within a few minutes.
std::optional<test::ProcessGroup> startLibraryStorybook(const std::filesystem::path& project, int stories,
                                                        int port);

// Writes, at `project`, a Git repository holding the Tailwind peer's own
// Storybook project (its stories, styles and configuration) over the peer's
// installed packages, with stories beside them that keep moving on their own
// (Tailwind's spin and pulse animations, a chart growing frame by frame, a
// ticking clock, a component that sets its state after every render), and
// starts its Storybook on 127.0.0.1:`port`; none as above.
std::optional<test::ProcessGroup> startPeerStorybook(const std::filesystem::path& project, int port);

// The ids of the stories the Storybook on `port` lists, in its order.
std::vector<std::string> libraryStoryIDs(int port);

} // namespace morvex::bench
