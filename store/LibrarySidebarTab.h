#pragma once

namespace morvex {

// The tabs of the library sidebar.
enum class LibrarySidebarTab { agent, layers, components };

} // namespace morvex
