#pragma once

#include "platform/Error.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

class MainQueue;
class PreviewFrameViewCore;

// A rendered story turned into the design an HTML frame holds: one
// standalone document whose body is the page editor's root, whose styles
// sit in marked style elements (the authored CSS, or the computed styles as
// shared classes), and whose files are stored frame assets rather than
// addresses of the story's server.
struct StoryDesignCapture {
    // The largest page answer taken: the design with its files inline.
    static constexpr std::size_t kLargestAnswerBytes = 128 * 1024 * 1024;

    // The built-in capture that freezes the page's computed styles, for when
    // the authored CSS cannot be kept: the body of an async page function
    // that reads `capturePageZoom` and answers the design as a string.
    static const std::string& script();
    // The document in the script's answer; none when it is not a non-empty string.
    static std::optional<std::string> capturedDesign(std::string_view answer);

    // Once the view's preview is ready, captures its page and links its
    // files on a worker (FrameAssetHandler::link with the project's `root`
    // and Storybook folder, none without a project). Fails with the
    // readiness wait's error, the page's reason ("Wait for the story preview
    // to finish loading.") or the link's. `done` runs once, on the main loop.
    static void capture(const std::shared_ptr<PreviewFrameViewCore>& view, MainQueue& queue,
                        std::optional<std::filesystem::path> root,
                        std::optional<std::filesystem::path> storybookRoot,
                        std::function<void(Result<std::string>)> done);
};

} // namespace morvex
