/*
 * Runs one page in a web view for a render check and passes its messages, script answers and load
 * failures to the callbacks it was set up with. The constructor does all the wiring before it
 * starts the load, so no early event is missed. A timer bounds the wait for the first committed
 * content. The factory asks for a host for each page and builds the page with or without one.
 */
#include "preview/OffscreenDesignPageRenderPage.h"

#include "preview/OffscreenCaptureHost.h"
#include "preview/WebViewHost.h"

#include <cmath>
#include <glibmm/main.h>
#include <webkit/webkit.h>

namespace morvex {

namespace {

// Turns a length into a whole number of pixels from 1 to 16384: 0.4 rounds to 0 and becomes 1,
// 390.5 becomes 391, 20000 becomes 16384. Infinity and NaN are caught first, as rounding them has
// no defined result.
int pixelSide(double points) {
    if (!std::isfinite(points)) return 1;
    return static_cast<int>(std::clamp(std::lround(points), 1L, 16384L));
}

class OffscreenDesignPageRenderPage final : public DesignPageRenderPage {
  public:
    OffscreenDesignPageRenderPage(DesignPageRenderPageSetup setup, OffscreenCaptureHost* host,
                                  std::chrono::milliseconds requestLimit)
        : m_loadFailed(std::move(setup.onLoadFailed)) {
        for (const auto& script : setup.scripts)
            m_view.addUserScript(script, ScriptInjectionTime::DocumentStart, ScriptFrames::TopFrame);
        m_view.addMessageHandler("morvexPreview", std::move(setup.onMessage));
        m_view.setLoadHandler([this](Result<void> outcome) {
            // A load replaced by the page's own navigation is not a failure of the page.
            if (!outcome && outcome.error().code != "load-cancelled") m_loadFailed(outcome.error().message);
        });
        g_signal_connect(m_view.webView(), "load-changed", G_CALLBACK(onLoadChanged), this);
        m_requestTimer = Glib::signal_timeout().connect(
            [this] {
                // Stopping reports a cancelled load, which the load handler leaves alone.
                webkit_web_view_stop_loading(m_view.webView());
                m_loadFailed("The request timed out.");
                // Returning false ends the timer after this one call.
                return false;
            },
            static_cast<unsigned>(std::max<std::int64_t>(0, requestLimit.count())));
        if (host) {
            m_host = host;
            // Without a host this stays a default weak pointer, which counts as expired, so the
            // destructor does not touch the null host.
            m_hostLifetime = host->lifetime();
            host->add(m_view.widget(), pixelSide(setup.width), pixelSide(setup.height));
        } else {
            // No parent will allocate the view here, so the size is given as a request instead.
            m_view.widget().set_size_request(pixelSide(setup.width), pixelSide(setup.height));
        }
        m_view.loadUriIgnoringCache(setup.url);
    }

    ~OffscreenDesignPageRenderPage() override {
        // The timer and the signal carry a bare pointer to this object, so both are cut before the
        // load is stopped and the members go.
        m_requestTimer.disconnect();
        g_signal_handlers_disconnect_by_data(m_view.webView(), this);
        webkit_web_view_stop_loading(m_view.webView());
        if (!m_hostLifetime.expired()) m_host->remove(m_view.widget());
    }

    void evaluate(const std::string& script, std::function<void(Result<std::string>)> done) override {
        m_view.evaluateJavaScript(script, std::move(done));
    }

  private:
    // The server answered: what the page does from here is the verifier's to judge.
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, OffscreenDesignPageRenderPage* self) {
        if (event == WEBKIT_LOAD_COMMITTED) self->m_requestTimer.disconnect();
    }

    // Declared before the web view, so it is destroyed after it: the view's load handler calls
    // this function.
    std::function<void(const std::string&)> m_loadFailed;
    WebViewHost m_view;
    sigc::connection m_requestTimer;
    OffscreenCaptureHost* m_host = nullptr;
    std::weak_ptr<const void> m_hostLifetime;
};

} // namespace

DesignPageRenderPageFactory
offscreenDesignPageRenderPages(std::function<OffscreenCaptureHost*()> hostProvider,
                               std::chrono::milliseconds requestLimit) {
    return [hostProvider = std::move(hostProvider),
            requestLimit](DesignPageRenderPageSetup setup) -> Result<std::unique_ptr<DesignPageRenderPage>> {
        OffscreenCaptureHost* host = hostProvider ? hostProvider() : nullptr;
        // A host that is not on screen counts as none, because a view laid out in it would stall.
        if (host && !host->isPresented()) host = nullptr;
        return std::make_unique<OffscreenDesignPageRenderPage>(std::move(setup), host, requestLimit);
    };
}

} // namespace morvex
