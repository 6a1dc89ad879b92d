#pragma once

#include "document/ImageImport.h"
#include "platform/Error.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace morvex {

class PreviewBrowser;

// What the clipboard holds for a paste into a page editor: copied design
// layers, else plain text. Anything else on the clipboard is not read.
struct DesignEditorClipboard {
    std::optional<std::string> designLayers;
    std::optional<std::string> text;
};

// The desktop services a page editor's bridge needs beyond its web view:
// the clipboard, an image chooser, keyboard focus and image imports. The
// widget layer implements it; every answer arrives on the main loop, never
// during the call.
class DesignEditorDesktop {
  public:
    // The clipboard type of copied design layers (their markup).
    static constexpr const char* kDesignLayersType = "app.morvex.design-layers";
    // Longer clipboard contents are not read.
    static constexpr std::size_t kMaximumClipboardBytes = 16 * 1024 * 1024;

    virtual ~DesignEditorDesktop() = default;

    // Replaces the clipboard's contents: `html` as design layers and as HTML,
    // `text` as plain text.
    virtual void writeDesignLayers(const std::string& html, const std::string& text) = 0;
    virtual void readClipboard(std::function<void(DesignEditorClipboard)> done) = 0;
    // Asks the person for one image file, over the web view's window; none when cancelled.
    virtual void chooseImageFile(PreviewBrowser& browser,
                                 std::function<void(std::optional<std::filesystem::path>)> done) = 0;
    // Gives the keyboard to the web view when it is in a window.
    virtual void focusWebView(PreviewBrowser& browser) = 0;
    // Takes an image file, or an http(s) image, into the frame-asset store.
    virtual void importImageFile(const std::filesystem::path& file,
                                 std::function<void(Result<ImportedImage>)> done) = 0;
    virtual void importRemoteImage(const std::string& url,
                                   std::function<void(Result<ImportedImage>)> done) = 0;
};

} // namespace morvex
