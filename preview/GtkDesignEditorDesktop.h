#pragma once

#include "platform/MainQueue.h"
#include "preview/DesignEditorDesktop.h"

#include <memory>

namespace morvex {

// The desktop services of page editors over GTK: the display's clipboard, a
// native file chooser, widget focus, and image imports on worker threads.
// Main thread only; `queue` must outlive it.
class GtkDesignEditorDesktop final : public DesignEditorDesktop,
                                     public std::enable_shared_from_this<GtkDesignEditorDesktop> {
  public:
    explicit GtkDesignEditorDesktop(MainQueue& queue) : m_queue(queue) {}

    void writeDesignLayers(const std::string& html, const std::string& text) override;
    void readClipboard(std::function<void(DesignEditorClipboard)> done) override;
    void chooseImageFile(PreviewBrowser& browser,
                         std::function<void(std::optional<std::filesystem::path>)> done) override;
    void focusWebView(PreviewBrowser& browser) override;
    void importImageFile(const std::filesystem::path& file,
                         std::function<void(Result<ImportedImage>)> done) override;
    void importRemoteImage(const std::string& url, std::function<void(Result<ImportedImage>)> done) override;

  private:
    void importOnWorker(std::function<Result<ImportedImage>()> import,
                        std::function<void(Result<ImportedImage>)> done);

    MainQueue& m_queue;
};

} // namespace morvex
