#pragma once

#include <string_view>

// The collaboration runtime as embedded at build time.
namespace morvex::workspaceRuntime {

// The bundled runtime script (defines the global MorvexCRDT).
std::string_view crdt();
// The globals evaluated before it in every context.
std::string_view prelude();

} // namespace morvex::workspaceRuntime
