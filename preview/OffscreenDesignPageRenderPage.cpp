#include "preview/OffscreenDesignPageRenderPage.h"

#include "preview/OffscreenCaptureHost.h"
#include "preview/WebViewHost.h"

#include <cmath>
#include <webkit/webkit.h>

namespace morvex {

namespace {

int pixelSide(double points) {
    if (!std::isfinite(points)) return 1;
    return static_cast<int>(std::clamp(std::lround(points), 1L, 16384L));
}

class OffscreenDesignPageRenderPage final : public DesignPageRenderPage {
  public:
    OffscreenDesignPageRenderPage(DesignPageRenderPageSetup setup, OffscreenCaptureHost* host) {
        for (const auto& script : setup.scripts)
            m_view.addUserScript(script, ScriptInjectionTime::DocumentStart, ScriptFrames::TopFrame);
        m_view.addMessageHandler("morvexPreview", std::move(setup.onMessage));
        m_view.setLoadHandler([failed = std::move(setup.onLoadFailed)](Result<void> outcome) {
            // A load replaced by the page's own navigation is not a failure of the page.
            if (!outcome && outcome.error().code != "load-cancelled") failed(outcome.error().message);
        });
        if (host) {
            m_host = host;
            m_hostLifetime = host->lifetime();
            host->add(m_view.widget(), pixelSide(setup.width), pixelSide(setup.height));
        } else {
            m_view.widget().set_size_request(pixelSide(setup.width), pixelSide(setup.height));
        }
        m_view.loadUri(setup.url);
    }

    ~OffscreenDesignPageRenderPage() override {
        webkit_web_view_stop_loading(m_view.webView());
        if (!m_hostLifetime.expired()) m_host->remove(m_view.widget());
    }

    void evaluate(const std::string& script, std::function<void(Result<std::string>)> done) override {
        m_view.evaluateJavaScript(script, std::move(done));
    }

  private:
    WebViewHost m_view;
    OffscreenCaptureHost* m_host = nullptr;
    std::weak_ptr<const void> m_hostLifetime;
};

} // namespace

DesignPageRenderPageFactory
offscreenDesignPageRenderPages(std::function<OffscreenCaptureHost*()> hostProvider) {
    return [hostProvider = std::move(hostProvider)](
               DesignPageRenderPageSetup setup) -> Result<std::unique_ptr<DesignPageRenderPage>> {
        OffscreenCaptureHost* host = hostProvider ? hostProvider() : nullptr;
        if (host && !host->isPresented()) host = nullptr;
        return std::make_unique<OffscreenDesignPageRenderPage>(std::move(setup), host);
    };
}

} // namespace morvex
