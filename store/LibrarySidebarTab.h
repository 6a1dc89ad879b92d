#pragma once

#include <string_view>

namespace morvex {

// The tabs of the library sidebar.
enum class LibrarySidebarTab { agent, layers, components };

// The tab's title, as the sidebar's tab strip shows it.
constexpr std::string_view libraryTabTitle(LibrarySidebarTab tab) {
    switch (tab) {
    case LibrarySidebarTab::agent:
        return "Agent";
    case LibrarySidebarTab::layers:
        return "Layers";
    case LibrarySidebarTab::components:
        return "Components";
    }
    return {};
}

} // namespace morvex
