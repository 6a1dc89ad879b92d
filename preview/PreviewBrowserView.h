#pragma once

#include "preview/PreviewBrowser.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitNetworkSession WebKitNetworkSession;
typedef struct _GCancellable GCancellable;

namespace morvex {

class PreviewProcessGroup;

// A new web context as the previews use it: the browsing cache model, the
// frame asset scheme and the person's languages. The caller owns it.
WebKitWebContext* makePreviewWebContext();

// A website data store of its own: an ephemeral network session.
class EphemeralDataStore final : public PreviewDataStore {
  public:
    EphemeralDataStore();
    ~EphemeralDataStore() override;
    EphemeralDataStore(const EphemeralDataStore&) = delete;
    EphemeralDataStore& operator=(const EphemeralDataStore&) = delete;

    WebKitNetworkSession* session() const { return m_session; }

  private:
    WebKitNetworkSession* m_session;
};

// The web view of a live artboard. It refuses keyboard focus unless its
// frame permits it, serves "morvex-asset" addresses from the frame's
// project, and reports its navigations to its delegate. All its views share
// one web context, on which the asset scheme is registered once.
//
// Given a process group, a view in the shared network session joins it and
// runs in the group's web process; a view with a data store of its own is
// kept apart in a process of its own whatever the group.
//
// Needs GTK initialised. Main thread only; no callback runs after it is gone.
class PreviewBrowserView final : public PreviewBrowser {
  public:
    explicit PreviewBrowserView(const PreviewBrowserSettings& settings,
                                std::shared_ptr<PreviewProcessGroup> group = nullptr);
    ~PreviewBrowserView() override;
    PreviewBrowserView(const PreviewBrowserView&) = delete;
    PreviewBrowserView& operator=(const PreviewBrowserView&) = delete;

    GtkWidget* widget() const;
    WebKitWebView* webView() const { return m_view; }

    // PreviewBrowser
    bool allowsContentJavaScript() const override { return m_allowsContentJavaScript; }
    const PreviewDataStore* dataStore() const override { return m_dataStore.get(); }
    void setDelegate(PreviewBrowserDelegate* delegate) override { m_delegate = delegate; }
    bool isLoading() const override;
    void stopLoading() override;
    void loadURL(const std::string& url) override;
    void loadHTML(const std::string& html, const std::optional<std::string>& baseURL) override;
    void clearForReuse() override;
    void removeAllUserScripts() override;
    void addUserScript(const UserScript& script) override;
    void registerMessageHandler(const std::string& name, MessageHandler handler) override;
    void unregisterMessageHandler(const std::string& name) override;
    void evaluateJavaScript(const std::string& script, ScriptCompletion done) override;
    void callAsyncJavaScript(const std::string& body, ScriptCompletion done) override;
    void takeSnapshot(int pixelWidth, SnapshotFit fit, SnapshotCompletion done) override;
    double pageZoom() const override;
    void setPageZoom(double zoom) override;
    void setMediaPlaybackSuspended(bool suspended) override;
    bool permitsCanvasFocus() const override;
    void setPermitsCanvasFocus(bool permits) override;
    void setAssetRepositoryRoot(const std::optional<std::filesystem::path>& root) override;
    void setDrawsBackground(bool draws) override;
    bool isVisible() const override;
    void setVisible(bool visible) override;
    bool sharesProcess() const override;
    void endProcess() override;
    bool processEndedOnPurpose() const override { return m_processEndedOnPurpose; }

  private:
    struct Callbacks;
    struct MessageRoute {
        MessageHandler handler;
        unsigned long signal = 0;
    };

    void startLoadTimeout();
    void stopLoadTimeout();
    void endClearing();

    WebKitWebView* m_view = nullptr;
    WebKitUserContentManager* m_contentManager = nullptr;
    GCancellable* m_cancellable = nullptr;
    std::shared_ptr<PreviewDataStore> m_dataStore;
    // The group this view joined, if any.
    std::shared_ptr<PreviewProcessGroup> m_group;
    bool m_allowsContentJavaScript = true;
    PreviewBrowserDelegate* m_delegate = nullptr;
    std::map<std::string, std::unique_ptr<MessageRoute>> m_messageRoutes;
    // WebKit reports a failed load as failed and then as finished; the
    // failure is the answer.
    bool m_loadFailed = false;
    bool m_processEndedOnPurpose = false;
    unsigned m_loadTimeout = 0;
    // While the page empties for the next owner: the load that owner asked
    // for, and a bound on the wait should WebKit never report the end.
    bool m_clearing = false;
    std::function<void()> m_loadAfterClearing;
    unsigned m_clearingTimeout = 0;
    // The page's process ended and no load has started since.
    bool m_processEnded = false;

    friend struct ScriptReply;
};

} // namespace morvex
