/*
 * Drives a WebKit view for live artboards: calls go to WebKit, and its signals come back through
 * static callbacks to the delegate. While an emptied page is loading for reuse, a flag keeps its
 * events from the delegate and holds back the newest load, which starts once the clearing ends.
 * Script and snapshot replies arrive later and first check that their owner still exists. Views
 * without a store of their own may join a group that shares a web process, so ending that process
 * concerns each member.
 */
#include "preview/PreviewBrowserView.h"

#include "preview/FrameAssetScheme.h"
#include "preview/PreviewProcessGroup.h"
#include "preview/PreviewScripts.h"
#include "preview/SoftwareRendering.h"
#include "preview/TextureImage.h"
#include "preview/WebContextLanguages.h"
#include "preview/WebKitReply.h"

#include <gtk/gtk.h>
#include <utility>
#include <webkit/webkit.h>

// The web view class of live artboards: a WebKit view that takes keyboard
// focus only when its frame permits it, and that carries the folder its
// project's assets are served from.
extern "C" {
typedef struct {
    WebKitWebView parent;
    gboolean permitsCanvasFocus;
    char* assetRoot;
} MorvexPreviewBrowserView;

typedef struct {
    WebKitWebViewClass parent;
} MorvexPreviewBrowserViewClass;
}

// Defines the type function used below and the parent class pointer through which grabFocus and
// finalize reach WebKit's own versions.
G_DEFINE_TYPE(MorvexPreviewBrowserView, morvex_preview_browser_view, WEBKIT_TYPE_WEB_VIEW)

namespace {

// Answers null for a web view of another class, which lacks the extra fields; frameAssetRootOf
// relies on this.
MorvexPreviewBrowserView* previewViewOf(gpointer instance) {
    return G_TYPE_CHECK_INSTANCE_TYPE(instance, morvex_preview_browser_view_get_type())
               ? reinterpret_cast<MorvexPreviewBrowserView*>(instance)
               : nullptr;
}

gboolean grabFocus(GtkWidget* widget) {
    // A click in a paused page must leave the keyboard with the canvas.
    if (!previewViewOf(widget)->permitsCanvasFocus) return FALSE;
    return GTK_WIDGET_CLASS(morvex_preview_browser_view_parent_class)->grab_focus(widget);
}

// The asset folder is a copy owned by the instance. It is freed before chaining up, because the
// parent's finalize releases the instance itself.
void finalize(GObject* object) {
    g_free(previewViewOf(object)->assetRoot);
    G_OBJECT_CLASS(morvex_preview_browser_view_parent_class)->finalize(object);
}

} // namespace

static void morvex_preview_browser_view_init(MorvexPreviewBrowserView* self) {
    self->permitsCanvasFocus = FALSE;
    self->assetRoot = nullptr;
}

// Overrides are set on this class alone, so other WebKit views in the program keep their usual
// focus behaviour.
static void morvex_preview_browser_view_class_init(MorvexPreviewBrowserViewClass* klass) {
    GTK_WIDGET_CLASS(klass)->grab_focus = grabFocus;
    G_OBJECT_CLASS(klass)->finalize = finalize;
}

namespace morvex {
namespace {

// A story page that has not committed after this long has failed.
constexpr unsigned kLoadTimeoutSeconds = 60;
// An empty page loads in moments; past this, the next owner's load stops waiting for it.
constexpr unsigned kClearingLimitSeconds = 5;
// Set on the views whose process `endProcess` ends, until they hear of it.
constexpr const char* kEndedOnPurposeKey = "morvex-process-ended-on-purpose";

} // namespace

// One script's answer on its way back to the view that asked.
struct ScriptReply {
    ScriptReply(PreviewBrowser::ScriptCompletion done, PreviewBrowserView& view)
        : pending(std::move(done), view.m_cancellable), view(&view) {}

    PendingWebKitReply<PreviewBrowser::ScriptCompletion> pending;
    // Valid while the owner is not gone.
    PreviewBrowserView* view;

    // Reads a flag that the termination callback sets and the next load start clears. Ask only
    // after ownerGone() has said no, as it goes through the view pointer.
    bool pageGone() const { return view->m_processEnded; }

    void fail(std::string message) {
        pending.done(std::unexpected(Error{std::move(message), "script-failed"}));
    }
    void failWithPage() {
        pending.done(std::unexpected(
            Error{"The page stopped before it answered.", std::string(PreviewBrowser::kPageGoneCode)}));
    }

    // WebKit answers a script whose page's process ended with a result it
    // cannot read, before or after it tells the view the process ended; by
    // the next turn of the main loop it has done both.
    static void failOnNextTurn(std::unique_ptr<ScriptReply> reply, std::string message) {
        struct Pending {
            std::unique_ptr<ScriptReply> reply;
            std::string message;
        };
        // The idle source owns the record and deletes it through the destroy function, whichever
        // way the callback returns. Default priority keeps the answer from waiting behind the
        // lower-priority work that idle sources normally yield to.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto& pending = *static_cast<Pending*>(data);
                ScriptReply& reply = *pending.reply;
                // The view may have been destroyed between the reply and this turn, so the check
                // is made again before its flag is read.
                if (reply.pending.ownerGone()) return G_SOURCE_REMOVE;
                if (reply.pageGone())
                    reply.failWithPage();
                else
                    reply.fail(std::move(pending.message));
                return G_SOURCE_REMOVE;
            },
            new Pending{std::move(reply), std::move(message)},
            [](gpointer data) { delete static_cast<Pending*>(data); });
    }
};

namespace {

// Shared by both ways of running a script, which differ only in the finish function given as the
// template argument.
template <JSCValue* (*Finish)(WebKitWebView*, GAsyncResult*, GError**)>
void onScriptReply(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back the ownership that the caller gave up with release(), so the reply is freed on
    // each path out of here.
    std::unique_ptr<ScriptReply> reply(static_cast<ScriptReply*>(data));
    GError* error = nullptr;
    JSCValue* value = Finish(WEBKIT_WEB_VIEW(source), result, &error);
    // The finish call has been made by now, so its value or error must be freed even though nobody
    // wants the answer.
    if (reply->pending.ownerGone() || !reply->pending.done) {
        g_clear_object(&value);
        g_clear_error(&error);
        return;
    }
    if (value) {
        std::string json = jscValueToJson(value);
        g_object_unref(value);
        reply->pending.done(std::move(json));
        return;
    }
    // Looked at before the error is cleared below; with no error set, the match is simply false.
    bool unreadable = g_error_matches(error, WEBKIT_JAVASCRIPT_ERROR, WEBKIT_JAVASCRIPT_ERROR_INVALID_RESULT);
    std::string message = error ? error->message : "The script failed.";
    g_clear_error(&error);
    // A process known to have ended decides the answer at once. If the unreadable result came
    // first, the flag is not set yet, so that case waits one turn; other errors are reported as
    // the script's own.
    if (reply->pageGone()) return reply->failWithPage();
    if (unreadable) return ScriptReply::failOnNextTurn(std::move(reply), std::move(message));
    reply->fail(std::move(message));
}

struct SnapshotRequest {
    SnapshotRequest(PreviewBrowser::SnapshotCompletion done, GCancellable* cancellable, int width,
                    SnapshotFit fit)
        : reply(std::move(done), cancellable), pixelWidth(width), fit(fit) {}

    PendingWebKitReply<PreviewBrowser::SnapshotCompletion> reply;
    int pixelWidth;
    SnapshotFit fit;
};

// Finishes a snapshot and scales it to the size asked for. The reason for a failure is dropped,
// since the completion can only be told that there is no image.
void onSnapshotReply(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<SnapshotRequest> request(static_cast<SnapshotRequest*>(data));
    GError* error = nullptr;
    GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    g_clear_error(&error);
    if (request->reply.ownerGone()) {
        g_clear_object(&texture);
        return;
    }
    if (!texture) {
        request->reply.done(nullptr);
        return;
    }
    int drawnWidth = gdk_texture_get_width(texture);
    int drawnHeight = gdk_texture_get_height(texture);
    PixelSize size = CaptureSizing::snapshotSize(drawnWidth, drawnHeight, request->pixelWidth, request->fit);
    // A picture that already has the right size is wrapped as it is, which saves drawing it again.
    auto image = size == PixelSize{drawnWidth, drawnHeight}
                     ? std::make_shared<TextureImage>(texture)
                     : TextureImage::scaled(texture, size.width, size.height);
    // The finish call handed over a reference; it is given up once the image has been built.
    g_object_unref(texture);
    request->reply.done(std::move(image));
}

// Made on the first call and kept for the rest of the run, for views whose group brings no context
// of its own.
WebKitWebContext* previewWebContext() {
    static WebKitWebContext* context = makePreviewWebContext();
    return context;
}

} // namespace

WebKitWebContext* makePreviewWebContext() {
    WebKitWebContext* made = webkit_web_context_new();
    // The browser model keeps a web process alive in a cache after its
    // last page closes, holding everything the previews used, so a
    // canvas at rest would cost as much as a busy one. Previews load from
    // local servers: the smaller caches of the browsing model cost little.
    webkit_web_context_set_cache_model(made, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    // Done before the context is handed out, so that the first page loaded in it can already
    // resolve asset addresses.
    registerFrameAssetScheme(made);
    usePreferredLanguages(made);
    return made;
}

// An ephemeral session keeps its site data in memory. This object owns one reference to it,
// dropped in the destructor.
EphemeralDataStore::EphemeralDataStore() : m_session(webkit_network_session_new_ephemeral()) {}

EphemeralDataStore::~EphemeralDataStore() {
    g_object_unref(m_session);
}

// Signal and timer functions, nested in the class so they can reach its private members. Most are
// given the view as a bare pointer, so the destructor has to cut these connections and timers.
struct PreviewBrowserView::Callbacks {
    // Returning FALSE leaves the decision to WebKit, which by default goes ahead; TRUE says it was
    // settled here by ignoring the navigation.
    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, PreviewBrowserView* self) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE || !self->m_delegate || self->m_clearing)
            return FALSE;
        // Responses were sorted out above because their decision object is of another type and
        // this cast would not hold. Navigations and new windows both carry a navigation action.
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        auto navigation =
            webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED
                ? PreviewBrowserDelegate::NavigationType::linkActivated
                : PreviewBrowserDelegate::NavigationType::other;
        if (self->m_delegate->decidePolicy(*self, uri ? uri : "", navigation) ==
            PreviewBrowserDelegate::PolicyDecision::allow)
            return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, PreviewBrowserView* self) {
        if (self->m_clearing) {
            // Of the empty page's events only the end matters: it lets a held load start.
            if (event == WEBKIT_LOAD_FINISHED) self->endClearing();
            return;
        }
        switch (event) {
        case WEBKIT_LOAD_STARTED:
            // Both flags describe the page before this load and would otherwise colour the outcome
            // of the new one.
            self->m_loadFailed = false;
            self->m_processEnded = false;
            return;
        case WEBKIT_LOAD_COMMITTED:
            // The time limit covers the wait for a committed page. Slow images or scripts after
            // that do not fail the load.
            self->stopLoadTimeout();
            if (self->m_delegate) self->m_delegate->browserDidCommit(*self);
            return;
        case WEBKIT_LOAD_FINISHED:
            self->stopLoadTimeout();
            // WebKit reports a load as finished even after it has failed. The flag set by
            // loadFailed swallows that one event, so the delegate does not hear of a success as
            // well.
            if (std::exchange(self->m_loadFailed, false)) return;
            if (self->m_delegate) self->m_delegate->browserDidFinish(*self);
            return;
        case WEBKIT_LOAD_REDIRECTED:
            return;
        }
    }

    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, char*, GError* error,
                               PreviewBrowserView* self) {
        // The empty page's failure is followed by its end, which ends the clearing.
        if (self->m_clearing) return TRUE;
        self->m_loadFailed = true;
        self->stopLoadTimeout();
        // A load replaced by another, or one our own policy turned away, is no failure of the page.
        bool cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                         g_error_matches(error, WEBKIT_POLICY_ERROR,
                                         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
        Error failure{error->message,
                      cancelled ? std::string(PreviewBrowserDelegate::kCancelledCode) : "load-failed"};
        if (self->m_delegate) self->m_delegate->browserDidFail(*self, failure);
        // Handled: WebKit's own error page would load as a second page that succeeds.
        return TRUE;
    }

    static gboolean clearingTimedOut(gpointer data) {
        auto* self = static_cast<PreviewBrowserView*>(data);
        // The source goes away when this returns, so its id is cleared first; otherwise
        // endClearing would try to remove it too.
        self->m_clearingTimeout = 0;
        self->endClearing();
        return G_SOURCE_REMOVE;
    }

    static void processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                  PreviewBrowserView* self) {
        // Only the empty page died: the next owner's load starts a process afresh.
        if (self->m_clearing) return self->endClearing();
        // Set before the delegate is told, so that script replies arriving from now on are
        // reported as lost with their page.
        self->m_processEnded = true;
        // The mark is taken off before the reason is compared, so it cannot count for a later
        // ending. Both must agree: a marked view whose process crashed is not counted as ended on
        // purpose.
        self->m_processEndedOnPurpose = g_object_steal_data(G_OBJECT(self->m_view), kEndedOnPurposeKey) &&
                                        reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API;
        self->stopLoadTimeout();
        if (self->m_delegate) self->m_delegate->browserProcessDidTerminate(*self);
    }

    static void messageReceived(WebKitUserContentManager*, JSCValue* value, MessageRoute* route) {
        // Through a copy: the handler may destroy the browser, and with it the route.
        MessageHandler handler = route->handler;
        handler(jscValueToJson(value));
    }

    static gboolean loadTimedOut(gpointer data) {
        auto* self = static_cast<PreviewBrowserView*>(data);
        self->m_loadTimeout = 0;
        if (self->m_delegate)
            self->m_delegate->browserDidFail(*self, Error{"The request timed out.", "timed-out"});
        webkit_web_view_stop_loading(self->m_view);
        return G_SOURCE_REMOVE;
    }
};

// Answers nothing both for a web view of another class and for a preview with no folder set.
std::optional<std::filesystem::path> frameAssetRootOf(WebKitWebView* view) {
    auto* preview = previewViewOf(view);
    if (!preview || !preview->assetRoot) return std::nullopt;
    return std::filesystem::path(preview->assetRoot);
}

// Picks one of three set-ups. A store of its own gets a separate session and stays out of the
// group; a group with a view to relate to shares that view's process; otherwise the view starts
// from the group's context or the common one, with the default session.
PreviewBrowserView::PreviewBrowserView(const PreviewBrowserSettings& settings,
                                       std::shared_ptr<PreviewProcessGroup> group)
    : m_contentManager(webkit_user_content_manager_new()), m_cancellable(g_cancellable_new()),
      m_dataStore(settings.dataStore), m_allowsContentJavaScript(settings.allowsContentJavaScript) {
    auto* ephemeral = dynamic_cast<EphemeralDataStore*>(settings.dataStore.get());
    WebKitSettings* webSettings = webkit_settings_new();
    // Injected scripts run either way; this governs the page's own.
    webkit_settings_set_enable_javascript_markup(webSettings, settings.allowsContentJavaScript);
    if (displayRendersInSoftware())
        webkit_settings_set_hardware_acceleration_policy(webSettings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    WebKitWebView* related = group && !ephemeral ? group->relatedView() : nullptr;
    WebKitWebContext* context =
        group && !ephemeral && group->ownContext() ? group->ownContext() : previewWebContext();
    if (related) {
        // The related view brings its web process, web context and network
        // session; scripts, handlers and settings stay this view's own.
        m_view = WEBKIT_WEB_VIEW(g_object_new(morvex_preview_browser_view_get_type(), "related-view", related,
                                              "user-content-manager", m_contentManager, "settings",
                                              webSettings, nullptr));
    } else {
        WebKitNetworkSession* session =
            ephemeral ? ephemeral->session() : webkit_network_session_get_default();
        m_view = WEBKIT_WEB_VIEW(g_object_new(morvex_preview_browser_view_get_type(), "web-context", context,
                                              "network-session", session, "user-content-manager",
                                              m_contentManager, "settings", webSettings, nullptr));
    }
    g_object_unref(webSettings);
    // A new widget starts with a floating reference. Sinking it makes the reference this object's
    // own, so the view survives leaving its parent.
    g_object_ref_sink(m_view);
    if (group && !ephemeral) {
        // Enrolled only after the related view was looked up and this one was made from it.
        group->enrol(m_view);
        m_group = std::move(group);
    }
    // Matches the initial refusal of focus in the instance; setPermitsCanvasFocus changes both
    // together.
    gtk_widget_set_focusable(GTK_WIDGET(m_view), FALSE);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(Callbacks::decidePolicy), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(Callbacks::loadChanged), this);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(Callbacks::loadFailed), this);
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(Callbacks::processTerminated), this);
}

// Order matters here: replies are cancelled and the timers and signals cut first, so that ending
// the process or unparenting the widget below cannot call back into an object being destroyed.
PreviewBrowserView::~PreviewBrowserView() {
    g_cancellable_cancel(m_cancellable);
    stopLoadTimeout();
    if (m_clearingTimeout) g_source_remove(m_clearingTimeout);
    g_signal_handlers_disconnect_by_data(m_view, this);
    if (m_group) {
        // Asked before leaving, since afterwards the view is no longer a member.
        bool last = m_group->isSoleMember(m_view);
        m_group->leave(m_view);
        // WebKit keeps a web process alive after its last page closes, with
        // all the memory the document's previews used: a canvas at rest
        // would cost as much as a busy one. The next live view starts afresh.
        if (last) webkit_web_view_terminate_web_process(m_view);
    }
    while (!m_messageRoutes.empty())
        unregisterMessageHandler(m_messageRoutes.begin()->first);
    // A parent holds its own reference to the widget, so dropping ours alone would leave the view
    // in the tree.
    if (gtk_widget_get_parent(GTK_WIDGET(m_view))) gtk_widget_unparent(GTK_WIDGET(m_view));
    g_object_unref(m_view);
    g_object_unref(m_contentManager);
    g_object_unref(m_cancellable);
}

// A view with a store of its own never shares. Any other is taken to share unless it is the sole
// member of a group with its own context: a second member, or the common context, makes the answer
// true.
bool PreviewBrowserView::sharesProcess() const {
    if (dynamic_cast<const EphemeralDataStore*>(m_dataStore.get())) return false;
    return !(m_group && m_group->ownContext() && m_group->isSoleMember(m_view));
}

// Marks the view and each group member before ending the process, because each of them hears of
// the ending separately and checks its own mark.
void PreviewBrowserView::endProcess() {
    // WebKit says only that the program ended it: the mark tells its pages
    // from one a test or the system ended.
    g_object_set_data(G_OBJECT(m_view), kEndedOnPurposeKey, GINT_TO_POINTER(1));
    if (m_group)
        for (WebKitWebView* member : m_group->members())
            g_object_set_data(G_OBJECT(member), kEndedOnPurposeKey, GINT_TO_POINTER(1));
    webkit_web_view_terminate_web_process(m_view);
}

GtkWidget* PreviewBrowserView::widget() const {
    return GTK_WIDGET(m_view);
}

// An emptied view counts as loading until the clearing ends, even if WebKit is already idle.
bool PreviewBrowserView::isLoading() const {
    return m_clearing || webkit_web_view_is_loading(m_view);
}

void PreviewBrowserView::stopLoading() {
    m_loadAfterClearing = nullptr;
    stopLoadTimeout();
    webkit_web_view_stop_loading(m_view);
}

void PreviewBrowserView::loadURL(const std::string& url) {
    if (m_clearing) {
        // Holds one load, the newest: asked for A and then B while clearing, the view loads only
        // B. The function is a member of this object, so the captured pointer does not outlive it.
        m_loadAfterClearing = [this, url] { loadURL(url); };
        return;
    }
    WebKitURIRequest* request = webkit_uri_request_new(url.c_str());
    // Pages of a development server change under the same address.
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request))
        soup_message_headers_replace(headers, "Cache-Control", "no-cache");
    webkit_web_view_load_request(m_view, request);
    g_object_unref(request);
    // Restarts the limit, so a load that replaces another gets the full time.
    startLoadTimeout();
}

void PreviewBrowserView::loadHTML(const std::string& html, const std::optional<std::string>& baseURL) {
    if (m_clearing) {
        m_loadAfterClearing = [this, html, baseURL] { loadHTML(html, baseURL); };
        return;
    }
    // A document given as text needs no server, so it has no limit; one left from an earlier
    // address must not fail it.
    stopLoadTimeout();
    webkit_web_view_load_html(m_view, html.c_str(), baseURL ? baseURL->c_str() : nullptr);
}

void PreviewBrowserView::clearForReuse() {
    // Dropped even when a clearing is under way: the load belonged to the owner that is giving the
    // view up.
    m_loadAfterClearing = nullptr;
    if (m_clearing) return;
    // Loaded before the flag is set; with the flag up, loadHTML would only hold the empty page
    // back and nothing would load.
    loadHTML(kBlankDocument, std::nullopt);
    m_clearing = true;
    // Covers an empty page that never reports its end, which would keep the next owner's load
    // waiting for good.
    m_clearingTimeout = g_timeout_add_seconds(kClearingLimitSeconds, &Callbacks::clearingTimedOut, this);
}

// Ends the clearing after the empty page finished, its process died or the time ran out. The flag
// falls first, so the held load really starts instead of being held again.
void PreviewBrowserView::endClearing() {
    m_clearing = false;
    if (m_clearingTimeout) g_source_remove(std::exchange(m_clearingTimeout, 0));
    if (auto load = std::exchange(m_loadAfterClearing, nullptr)) load();
}

void PreviewBrowserView::removeAllUserScripts() {
    webkit_user_content_manager_remove_all_scripts(m_contentManager);
}

void PreviewBrowserView::addUserScript(const UserScript& script) {
    WebKitUserScript* userScript = webkit_user_script_new(
        script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        script.time == UserScriptTime::documentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                                     : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(m_contentManager, userScript);
    // The content manager keeps its own reference to the script, so this one can go.
    webkit_user_script_unref(userScript);
}

void PreviewBrowserView::registerMessageHandler(const std::string& name, MessageHandler handler) {
    // Unregistering a name takes it from the page already loaded, which then
    // posts into nothing until it loads again: a name kept only changes hands.
    if (auto found = m_messageRoutes.find(name); found != m_messageRoutes.end()) {
        found->second->handler = std::move(handler);
        return;
    }
    if (!webkit_user_content_manager_register_script_message_handler(m_contentManager, name.c_str(), nullptr))
        return;
    auto route = std::make_unique<MessageRoute>();
    route->handler = std::move(handler);
    // The signal's detail limits each connection to its own name: a handler called "status"
    // listens to "script-message-received::status".
    std::string signal = "script-message-received::" + name;
    // The signal keeps a bare pointer to the route. Moving the unique pointer into the map below
    // leaves the route itself where it is.
    route->signal = g_signal_connect(m_contentManager, signal.c_str(), G_CALLBACK(Callbacks::messageReceived),
                                     route.get());
    m_messageRoutes.emplace(name, std::move(route));
}

void PreviewBrowserView::unregisterMessageHandler(const std::string& name) {
    auto found = m_messageRoutes.find(name);
    if (found == m_messageRoutes.end()) return;
    g_signal_handler_disconnect(m_contentManager, found->second->signal);
    webkit_user_content_manager_unregister_script_message_handler(m_contentManager, name.c_str(), nullptr);
    // Erased last: the route was the signal's data until the disconnect, and when the destructor
    // calls, the name passed in is the key of this very entry.
    m_messageRoutes.erase(found);
}

void PreviewBrowserView::evaluateJavaScript(const std::string& script, ScriptCompletion done) {
    if (!done) {
        // With nobody waiting for an answer, no reply is allocated and WebKit is given no
        // callback.
        webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()),
                                            nullptr, nullptr, m_cancellable, nullptr, nullptr);
        return;
    }
    auto reply = std::make_unique<ScriptReply>(std::move(done), *this);
    webkit_web_view_evaluate_javascript(
        m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, m_cancellable,
        onScriptReply<webkit_web_view_evaluate_javascript_finish>, reply.release());
}

void PreviewBrowserView::callAsyncJavaScript(const std::string& body, ScriptCompletion done) {
    // An empty completion is allowed here too, but takes the whole way round and is sorted out in
    // onScriptReply.
    auto reply = std::make_unique<ScriptReply>(std::move(done), *this);
    webkit_web_view_call_async_javascript_function(
        m_view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, m_cancellable,
        onScriptReply<webkit_web_view_call_async_javascript_function_finish>, reply.release());
}

void PreviewBrowserView::takeSnapshot(int pixelWidth, SnapshotFit fit, SnapshotCompletion done) {
    auto request = std::make_unique<SnapshotRequest>(std::move(done), m_cancellable, pixelWidth, fit);
    // Takes the part of the page visible in the view, so the view's laid-out size decides what is
    // in the picture. The request passes to onSnapshotReply, which frees it.
    webkit_web_view_get_snapshot(m_view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                 m_cancellable, onSnapshotReply, request.release());
}

double PreviewBrowserView::pageZoom() const {
    return webkit_web_view_get_zoom_level(m_view);
}

void PreviewBrowserView::setPageZoom(double zoom) {
    webkit_web_view_set_zoom_level(m_view, zoom);
}

// Works through a script in the current page, so a page loaded later is not affected by it.
void PreviewBrowserView::setMediaPlaybackSuspended(bool suspended) {
    evaluateJavaScript(mediaPlaybackScript(suspended), {});
}

bool PreviewBrowserView::permitsCanvasFocus() const {
    return previewViewOf(m_view)->permitsCanvasFocus;
}

void PreviewBrowserView::setPermitsCanvasFocus(bool permits) {
    previewViewOf(m_view)->permitsCanvasFocus = permits;
    auto* widget = GTK_WIDGET(m_view);
    gtk_widget_set_focusable(widget, permits);
    // Nothing to hand back when focus is being permitted or the page does not hold it.
    if (permits || !gtk_widget_has_focus(widget)) return;
    // A page that stopped playing must not keep the keyboard it was given:
    // it goes back to the nearest container that takes keys, the canvas.
    for (GtkWidget* ancestor = gtk_widget_get_parent(widget); ancestor;
         ancestor = gtk_widget_get_parent(ancestor))
        if (gtk_widget_get_focusable(ancestor) && gtk_widget_grab_focus(ancestor)) return;
    // No ancestor took the keyboard, so the window is left with no focused widget rather than the
    // paused page.
    if (GtkRoot* root = gtk_widget_get_root(widget)) gtk_root_set_focus(root, nullptr);
}

void PreviewBrowserView::setAssetRepositoryRoot(const std::optional<std::filesystem::path>& root) {
    auto* preview = previewViewOf(m_view);
    g_free(preview->assetRoot);
    // Copied onto the web view itself, where frameAssetRootOf finds it knowing only the WebKit
    // view.
    preview->assetRoot = root ? g_strdup(root->c_str()) : nullptr;
}

void PreviewBrowserView::setDrawsBackground(bool draws) {
    // White when drawing; otherwise fully transparent, so that what lies behind shows through.
    GdkRGBA colour = draws ? GdkRGBA{1, 1, 1, 1} : GdkRGBA{0, 0, 0, 0};
    webkit_web_view_set_background_color(m_view, &colour);
}

bool PreviewBrowserView::isVisible() const {
    return gtk_widget_get_visible(GTK_WIDGET(m_view));
}

void PreviewBrowserView::setVisible(bool visible) {
    gtk_widget_set_visible(GTK_WIDGET(m_view), visible);
}

void PreviewBrowserView::startLoadTimeout() {
    stopLoadTimeout();
    m_loadTimeout = g_timeout_add_seconds(kLoadTimeoutSeconds, &Callbacks::loadTimedOut, this);
}

// An id of 0 means no timer is running, so this may be called at any time and more than once.
void PreviewBrowserView::stopLoadTimeout() {
    if (m_loadTimeout) g_source_remove(m_loadTimeout);
    m_loadTimeout = 0;
}

} // namespace morvex
