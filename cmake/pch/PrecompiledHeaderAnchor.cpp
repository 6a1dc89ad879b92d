// Compiled only so that its target builds a precompiled header for others to
// reuse (cmake/PrecompiledHeaders.cmake); it defines nothing.
