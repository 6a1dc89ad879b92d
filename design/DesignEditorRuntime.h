#pragma once

#include <string>
#include <string_view>

namespace morvex {

// What the application tells a page's editor runtime when it installs it.
struct DesignEditorInstallArguments {
    // The item is selected and the canvas is not in comment mode.
    bool active = true;
    // The canvas zoom of the frame.
    double zoom = 1;
    // The item runs interactively; the editor stays disabled meanwhile.
    bool previewing = false;
    // A live design page or story, whose visual edits are kept as overrides.
    bool composition = false;
    // The item's stored designEdits JSON text, empty when it has none.
    std::string edits;
    std::string selectedTool = "move";
    // The item is a loose layer on the canvas rather than a frame.
    bool looseCanvasItem = false;
    // History steps go to the application's undo manager instead of the page's own stacks.
    bool managedHistory = false;
    // Copied into every message the runtime posts. Script messages carry no
    // frame, so this is how the bridge tells the runtime it installed from
    // anything else in the page (a subframe, a page script) posting to the
    // same handler.
    std::string nonce;
};

// The whole editor runtime, the body of an asynchronous function that reads
// the install arguments as variables.
const std::string& designEditorRuntime();

// The body to run, with one argument `installArguments` holding
// designEditorInstallArguments(): WebKit's asynchronous call does not pass
// boolean arguments, so they travel as one JSON text that the body unpacks
// before running the runtime.
const std::string& designEditorInstallScript();

// The JSON text of `arguments` for designEditorInstallScript().
std::string designEditorInstallArguments(const DesignEditorInstallArguments& arguments);

namespace designEditorEmbedded {
// The runtime files joined at build time.
std::string_view runtimeText();
} // namespace designEditorEmbedded

} // namespace morvex
