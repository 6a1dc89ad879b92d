// Keeps the library defined while its folders fill in.
namespace morvex::workspace_library {}
