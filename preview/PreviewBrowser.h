#pragma once

#include "canvas/CanvasImages.h"
#include "platform/Error.h"
#include "preview/CaptureSizing.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace morvex {

class PreviewBrowser;

// A website data store of its own, for pages whose storage is kept apart.
// Opaque: only its identity matters to the display-free code.
class PreviewDataStore {
  public:
    virtual ~PreviewDataStore() = default;
};

// What a live artboard view wants of a new web view.
struct PreviewBrowserSettings {
    // Scripts of the page itself run; injected scripts always do.
    bool allowsContentJavaScript = true;
    // None: the application's shared store.
    std::shared_ptr<PreviewDataStore> dataStore;
    // Runs in a web process no other view's page shares: asked for a page
    // whose shared process was ended because some page held it.
    bool processOfItsOwn = false;
};

enum class UserScriptTime { documentStart, documentEnd };

// A script injected into the top frame of every document the web view loads.
struct UserScript {
    std::string source;
    UserScriptTime time = UserScriptTime::documentStart;

    friend bool operator==(const UserScript&, const UserScript&) = default;
};

// What a web view reports to the view that owns it. Called on the main
// thread, with the web view that reports, which may no longer be the
// owner's current one.
class PreviewBrowserDelegate {
  public:
    enum class NavigationType { linkActivated, other };
    enum class PolicyDecision { allow, cancel };

    // The code of a load that was cancelled, usually because another replaced it.
    static constexpr std::string_view kCancelledCode = "cancelled";

    virtual ~PreviewBrowserDelegate() = default;

    // Answered at once, for every navigation of any frame.
    virtual PolicyDecision decidePolicy(PreviewBrowser& browser, const std::string& url,
                                        NavigationType type) = 0;
    virtual void browserDidCommit(PreviewBrowser& browser) = 0;
    // Not called for a load that failed.
    virtual void browserDidFinish(PreviewBrowser& browser) = 0;
    virtual void browserDidFail(PreviewBrowser& browser, const Error& error) = 0;
    virtual void browserProcessDidTerminate(PreviewBrowser& browser) = 0;
};

// One web view as a live artboard view drives it. The same object goes to
// the canvas's pool when the view retires, and a later view adopts it when
// its settings fit. Main thread only; completions never run after the web
// view is gone.
class PreviewBrowser : public PooledWebView {
  public:
    using ScriptCompletion = std::function<void(Result<std::string> json)>;
    using SnapshotCompletion = std::function<void(std::shared_ptr<const StillImage> image)>;
    using MessageHandler = std::function<void(const std::string& json)>;

    // What `clearForReuse` shows: the retired page's scripts stop with it.
    static constexpr const char* kBlankDocument = "<!doctype html><html><body></body></html>";

    // Facts of the web view's configuration, fixed when it was made.
    virtual bool allowsContentJavaScript() const = 0;
    virtual const PreviewDataStore* dataStore() const = 0;

    // None detaches; events then go nowhere.
    virtual void setDelegate(PreviewBrowserDelegate* delegate) = 0;

    virtual bool isLoading() const = 0;
    virtual void stopLoading() = 0;
    // Revalidates whatever the network cache holds, and gives up after 60
    // seconds without a committed page.
    virtual void loadURL(const std::string& url) = 0;
    virtual void loadHTML(const std::string& html, const std::optional<std::string>& baseURL) = 0;
    // Empties the page before the view goes to another owner. WebKit may
    // report the empty page's load after a load asked for later, and its
    // end would pass for the new page's: so until the empty page has loaded,
    // nothing it does reaches a delegate, and a load asked for meanwhile
    // starts after it.
    virtual void clearForReuse() = 0;

    // For documents loaded after the call.
    virtual void removeAllUserScripts() = 0;
    virtual void addUserScript(const UserScript& script) = 0;
    // Receives what the top frame posts to window.webkit.messageHandlers.<name>,
    // as JSON. Registering a name again replaces its handler.
    virtual void registerMessageHandler(const std::string& name, MessageHandler handler) = 0;
    virtual void unregisterMessageHandler(const std::string& name) = 0;

    // The code of a script that got no answer because the page's process
    // ended under it: the page failed, not the script.
    static constexpr std::string_view kPageGoneCode = "page-gone";

    // Runs a script in the page; the completion may be empty.
    virtual void evaluateJavaScript(const std::string& script, ScriptCompletion done) = 0;
    // Runs `body` as the body of an async function in the page.
    virtual void callAsyncJavaScript(const std::string& body, ScriptCompletion done) = 0;
    // The page as drawn, scaled to `pixelWidth` as `fit` says; none when it cannot be taken.
    virtual void takeSnapshot(int pixelWidth, SnapshotFit fit, SnapshotCompletion done) = 0;

    virtual double pageZoom() const = 0;
    virtual void setPageZoom(double zoom) = 0;
    virtual void setMediaPlaybackSuspended(bool suspended) = 0;
    // Without it the web view refuses keyboard focus.
    virtual bool permitsCanvasFocus() const = 0;
    virtual void setPermitsCanvasFocus(bool permits) = 0;
    // The folder "morvex-asset://project/…" addresses resolve in; none refuses them.
    virtual void setAssetRepositoryRoot(const std::optional<std::filesystem::path>& root) = 0;
    // False shows what lies behind the page where the page paints nothing.
    virtual void setDrawsBackground(bool draws) = 0;
    virtual bool isVisible() const = 0;
    virtual void setVisible(bool visible) = 0;

    // Whether pages of other views may run in this page's web process: a
    // page that never returns from its scripts holds every one of them.
    virtual bool sharesProcess() const = 0;
    // Ends the page's web process now, whatever it runs, and with it every
    // page it holds; each view's delegate hears that its process ended.
    virtual void endProcess() = 0;
    // The process last ended by `endProcess` (this page's or another's that
    // shared it) rather than by a crash or the system.
    virtual bool processEndedOnPurpose() const = 0;
};

} // namespace morvex
