#include "preview/PreviewDesignEditorBridge.h"

namespace morvex {

void PreviewDesignEditorBridge::attach(const std::shared_ptr<PreviewBrowser>& browser) {
    m_webView = browser;
    // The runtime's messages reach the bridge once it exists; until then the
    // page can already find the handler it will post to.
    if (browser) browser->registerMessageHandler(kMessageHandlerName, [](const std::string&) {});
}

void PreviewDesignEditorBridge::documentWillLoad() {
    documentLoading = true;
    hasSnapshot = false;
    selection = false;
    editingText = false;
}

void PreviewDesignEditorBridge::destroyInPage() {
    if (auto browser = m_webView.lock())
        browser->evaluateJavaScript("window.__morvexDesignEditor?.destroy()", {});
}

bool PreviewDesignEditorBridge::enabled() const {
    return false;
}

void PreviewDesignEditorBridge::install(bool) {}

void PreviewDesignEditorBridge::setActive(bool isActive, double atZoom) {
    active = isActive;
    zoom = atZoom;
}

void PreviewDesignEditorBridge::command(std::string_view action, const StringMap& values) {
    if (!enabled()) return;
    pendingCommands.emplace_back(std::string(action), values);
}

} // namespace morvex
