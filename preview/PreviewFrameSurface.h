#pragma once

#include "canvas/CanvasImages.h"
#include "preview/ArtboardGeometry.h"
#include "preview/PreviewBrowser.h"
#include "preview/PreviewCovers.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace morvex {

// What the display-free part of a live artboard view needs of its widget:
// new web views, their place in the view, the covers over them, and a few
// services of the desktop. The widget implements it; tests record it.
class PreviewFrameSurface {
  public:
    virtual ~PreviewFrameSurface() = default;

    virtual std::shared_ptr<PreviewBrowser> makeBrowser(const PreviewBrowserSettings& settings) = 0;
    virtual std::shared_ptr<PreviewDataStore> makeDataStore() = 0;

    // The web views in the view, bottom first: the page, and the previous
    // page kept in front of it while the page loads. None leaves the tree.
    virtual void showBrowsers(const std::shared_ptr<PreviewBrowser>& page,
                              const std::shared_ptr<PreviewBrowser>& representationCover) = 0;
    virtual void showCovers(const PreviewCovers& covers) = 0;
    // The still image over everything while the preview is suspended: none
    // takes it away, an empty image shows nothing.
    virtual void showBackgroundPreview(const std::optional<std::shared_ptr<const StillImage>>& image) = 0;

    // How the page is scaled into the content area.
    virtual void showScaleHost(const ScaleHostGeometry& geometry) = 0;
    // The title bar, the buttons or the selection changed.
    virtual void chromeDidChange() = 0;

    // Pixels per point of the window; none without a window.
    virtual std::optional<double> windowBackingScale() const = 0;

    // False when the clipboard refused the text.
    virtual bool copyToClipboard(const std::string& text) = 0;
    virtual void openExternally(const std::string& url) = 0;
    // Gives the keyboard to the canvas the view lies on.
    virtual void focusCanvas() = 0;

    // The stored picture with its longer side at most `maximumPixels`; none when unreadable.
    virtual std::shared_ptr<const StillImage> loadSnapshot(const std::filesystem::path& file,
                                                           int maximumPixels) = 0;
    // Encodes and writes off the main thread; failures are not reported.
    virtual void saveSnapshotInBackground(std::shared_ptr<const StillImage> image,
                                          const std::filesystem::path& file) = 0;
};

} // namespace morvex
