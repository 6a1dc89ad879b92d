#pragma once

#include "platform/Error.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Declared here rather than included so that users of this class do not pay
// for the WebKit and GTK headers unless they call WebKit themselves.
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _GCancellable GCancellable;
namespace Gtk {
class Widget;
}

namespace morvex {

enum class ScriptInjectionTime { DocumentStart, DocumentEnd };
enum class ScriptFrames { TopFrame, AllFrames };
enum class SnapshotRegion { Visible, FullDocument };

// One WebKit web view with a user content manager of its own, driven from C++
// on the main loop. Every callback runs on the main loop and never after the
// host is destroyed.
//
// The view paints, runs animation frames at full rate and takes snapshots only
// while it sits in a presented window; a view kept out of sight must stay
// mapped (allocated outside the visible area) rather than hidden.
//
// Needs GTK initialised: made inside a running application, or after gtk_init.
class WebViewHost {
  public:
    using MessageHandler = std::function<void(const std::string& json)>;
    using ScriptHandler = std::function<void(Result<std::string> json)>;
    using SnapshotHandler = std::function<void(Result<std::vector<std::uint8_t>> png)>;
    using LoadHandler = std::function<void(Result<void> outcome)>;

    WebViewHost();
    ~WebViewHost();
    WebViewHost(const WebViewHost&) = delete;
    WebViewHost& operator=(const WebViewHost&) = delete;

    // The view as a gtkmm widget, for a container to hold. The host keeps its
    // own reference, so the widget may move between containers; a container
    // still holding it when the host dies keeps showing the page, but nothing
    // the page does reaches the host's handlers any more.
    Gtk::Widget& widget();
    // For WebKit calls this class does not wrap (zoom level, settings).
    WebKitWebView* webView() const { return m_view; }

    // Applies to pages loaded after the call.
    void addUserScript(const std::string& source,
                       ScriptInjectionTime time = ScriptInjectionTime::DocumentStart,
                       ScriptFrames frames = ScriptFrames::TopFrame);

    // Receives what the page passes to window.webkit.messageHandlers.<name>.postMessage,
    // as JSON ("null" for undefined). False when the name is already taken.
    bool addMessageHandler(const std::string& name, MessageHandler handler);

    // Called when each load finishes, with the reason when it failed. A load
    // replaced by a newer one fails with code "load-cancelled".
    void setLoadHandler(LoadHandler handler) { m_loadHandler = std::move(handler); }
    // Called when the web process crashed or was killed; the page is blank until reloaded.
    void setProcessTerminatedHandler(std::function<void()> handler) {
        m_processTerminatedHandler = std::move(handler);
    }

    void loadHtml(const std::string& html, const std::string& baseUri = {});
    void loadUri(const std::string& uri);
    // Loads `uri` as a fresh request: whatever this computer's web cache
    // holds for it is revalidated with the server first.
    void loadUriIgnoringCache(const std::string& uri);
    void reload();

    // Runs `script` in the page; delivers its completion value as JSON, or the exception.
    void evaluateJavaScript(const std::string& script, ScriptHandler done);
    // Runs `body` as the body of an async function, so it may await; delivers
    // the settled value as JSON, or the rejection.
    void callAsyncJavaScript(const std::string& body, ScriptHandler done);

    // Renders the page into PNG bytes at the view's size in device pixels.
    void takeSnapshot(SnapshotHandler done, SnapshotRegion region = SnapshotRegion::Visible);

  private:
    struct MessageRoute;
    // The C signal and async-reply callbacks, kept out of this header.
    struct Callbacks;

    WebKitWebView* m_view = nullptr;
    Gtk::Widget* m_widget = nullptr;
    WebKitUserContentManager* m_contentManager = nullptr;
    // Cancelled on destruction so that no pending reply reaches a dead host.
    GCancellable* m_cancellable = nullptr;
    std::map<std::string, std::unique_ptr<MessageRoute>> m_messageRoutes;
    std::optional<Error> m_loadError;
    LoadHandler m_loadHandler;
    std::function<void()> m_processTerminatedHandler;
};

} // namespace morvex
