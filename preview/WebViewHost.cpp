/*
 * Wraps one WebKit web view: loads pages, injects scripts, receives their messages, and returns
 * script results as JSON and snapshots as PNG bytes. Signals reach static functions that are given
 * the host or a message route, and the destructor disconnects them. Each asynchronous call instead
 * carries a pending reply with the host's cancellable, because its answer can arrive after the
 * host is gone. A failed load is recorded first and reported when WebKit signals that the load has
 * finished.
 */
#include "preview/WebViewHost.h"

#include "preview/WebContextLanguages.h"
#include "preview/WebKitReply.h"

#include <gtkmm.h>
#include <utility>
#include <webkit/webkit.h>

namespace morvex {

namespace {

// Takes ownership of `error` and frees it once the message is copied. A null error gives the
// general message.
Error takeError(GError* error, std::string code) {
    Error out{error ? error->message : "Unknown WebKit failure.", std::move(code)};
    g_clear_error(&error);
    return out;
}

// Both script calls end in finish functions of the same signature, so the function is a template
// argument and one callback serves both.
template <JSCValue* (*Finish)(WebKitWebView*, GAsyncResult*, GError**)>
void onScriptReply(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back the ownership given up with `release()` when the call was made, so the completion
    // is freed on each path out.
    std::unique_ptr<PendingWebKitReply<WebViewHost::ScriptHandler>> pending(
        static_cast<PendingWebKitReply<WebViewHost::ScriptHandler>*>(data));
    GError* error = nullptr;
    // Finishing comes before the owner check because the value or error has to be collected and
    // freed even when nobody wants it.
    JSCValue* value = Finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (pending->ownerGone()) {
        g_clear_object(&value);
        g_clear_error(&error);
        return;
    }
    if (!value) {
        pending->done(std::unexpected(takeError(error, "script-failed")));
        return;
    }
    std::string json = jscValueToJson(value);
    g_object_unref(value);
    pending->done(std::move(json));
}

void onSnapshotReply(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingWebKitReply<WebViewHost::SnapshotHandler>> pending(
        static_cast<PendingWebKitReply<WebViewHost::SnapshotHandler>*>(data));
    GError* error = nullptr;
    GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (pending->ownerGone()) {
        g_clear_object(&texture);
        g_clear_error(&error);
        return;
    }
    if (!texture) {
        pending->done(std::unexpected(takeError(error, "snapshot-failed")));
        return;
    }
    GBytes* bytes = gdk_texture_save_to_png_bytes(texture);
    g_object_unref(texture);
    gsize size = 0;
    // The PNG is copied into a vector because the pointer is only good while `bytes` is
    // referenced.
    const auto* begin = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
    std::vector<std::uint8_t> png(begin, begin + size);
    g_bytes_unref(bytes);
    pending->done(std::move(png));
}

} // namespace

// Allocated on its own so that its address stays the same: that address is the signal's user data.
struct WebViewHost::MessageRoute {
    MessageHandler handler;
};

struct WebViewHost::Callbacks {
    static void messageReceived(WebKitUserContentManager*, JSCValue* value, MessageRoute* route) {
        // Called through a copy: a handler may destroy the host, and with it the route.
        MessageHandler handler = route->handler;
        handler(jscValueToJson(value));
    }

    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, char*, GError* error, WebViewHost* self) {
        bool cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
        // Only recorded here, since WebKit still signals the end of a failed load. `loadChanged`
        // then reports it, and the code lets the handler tell a cancelled load from a failed one.
        self->m_loadError = Error{error->message, cancelled ? "load-cancelled" : "load-failed"};
        // Handled: WebKit's own error page would finish as a second load that
        // succeeds, hiding the failure from the load handler.
        return TRUE;
    }

    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, WebViewHost* self) {
        if (event != WEBKIT_LOAD_FINISHED) return;
        Result<void> outcome;
        // Taking the error out also empties the field, even when no handler is set, so an old
        // failure cannot be reported for the next load.
        if (self->m_loadError) outcome = std::unexpected(*std::exchange(self->m_loadError, std::nullopt));
        if (!self->m_loadHandler) return;
        // The copy keeps the callable alive if the handler destroys the host or replaces its own
        // handler.
        LoadHandler handler = self->m_loadHandler;
        handler(std::move(outcome));
    }

    static void processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, WebViewHost* self) {
        if (!self->m_processTerminatedHandler) return;
        std::function<void()> handler = self->m_processTerminatedHandler;
        handler();
    }
};

WebViewHost::WebViewHost()
    : m_contentManager(webkit_user_content_manager_new()), m_cancellable(g_cancellable_new()) {
    // Views made this way use the default context, so its languages are set once per process,
    // before the first view exists.
    static const bool languagesSet = [] {
        usePreferredLanguages(webkit_web_context_get_default());
        return true;
    }();
    (void)languagesSet;
    m_view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", m_contentManager, nullptr));
    // A new widget's reference is floating. Sinking it makes the host an owner, so the view
    // survives being removed from a container.
    g_object_ref_sink(m_view);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(Callbacks::loadFailed), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(Callbacks::loadChanged), this);
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(Callbacks::processTerminated), this);
}

WebViewHost::~WebViewHost() {
    // Cancelling comes first: replies still pending see it and drop their answers. They hold their
    // own reference to the cancellable, so releasing it below does not take it from them.
    g_cancellable_cancel(m_cancellable);
    g_signal_handlers_disconnect_by_data(m_view, this);
    for (auto& [name, route] : m_messageRoutes) {
        // The handler must be disconnected while its route still exists; the routes themselves are
        // freed with the map, after this body.
        g_signal_handlers_disconnect_by_data(m_contentManager, route.get());
        webkit_user_content_manager_unregister_script_message_handler(m_contentManager, name.c_str(),
                                                                      nullptr);
    }
    g_object_unref(m_view);
    g_object_unref(m_contentManager);
    g_object_unref(m_cancellable);
}

Gtk::Widget& WebViewHost::widget() {
    // Wrapped on first use because wrapping needs gtkmm initialised, which a
    // host made before the application starts cannot count on. Managed, the
    // wrapper dies with the view, which our reference keeps alive meanwhile.
    if (!m_widget) m_widget = Gtk::manage(Glib::wrap(GTK_WIDGET(m_view)));
    return *m_widget;
}

// The two null lists at the end put no limit on addresses, so the script runs in whatever page the
// view loads, in the chosen frames.
void WebViewHost::addUserScript(const std::string& source, ScriptInjectionTime time, ScriptFrames frames) {
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(),
        frames == ScriptFrames::TopFrame ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                         : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        time == ScriptInjectionTime::DocumentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                                   : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(m_contentManager, script);
    webkit_user_script_unref(script);
}

// False means nothing was added, either because the name is already routed here or because WebKit
// refused it. An existing handler is not replaced.
bool WebViewHost::addMessageHandler(const std::string& name, MessageHandler handler) {
    if (m_messageRoutes.contains(name)) return false;
    if (!webkit_user_content_manager_register_script_message_handler(m_contentManager, name.c_str(), nullptr))
        return false;
    auto route = std::make_unique<MessageRoute>(MessageRoute{std::move(handler)});
    std::string signal = "script-message-received::" + name;
    // The signal detail limits the handler to messages sent under `name`. Moving the unique_ptr
    // into the map afterwards does not move the route, so the pointer given here stays valid.
    g_signal_connect(m_contentManager, signal.c_str(), G_CALLBACK(Callbacks::messageReceived), route.get());
    m_messageRoutes.emplace(name, std::move(route));
    return true;
}

void WebViewHost::loadHtml(const std::string& html, const std::string& baseUri) {
    // An empty base address is passed as null, for which WebKit uses about:blank.
    webkit_web_view_load_html(m_view, html.c_str(), baseUri.empty() ? nullptr : baseUri.c_str());
}

void WebViewHost::loadUri(const std::string& uri) {
    webkit_web_view_load_uri(m_view, uri.c_str());
}

void WebViewHost::loadUriIgnoringCache(const std::string& uri) {
    WebKitURIRequest* request = webkit_uri_request_new(uri.c_str());
    // There are no headers when the request is not an HTTP one, and it is then loaded as it is.
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
        soup_message_headers_replace(headers, "Cache-Control", "no-cache");
        soup_message_headers_replace(headers, "Pragma", "no-cache");
    }
    webkit_web_view_load_request(m_view, request);
    g_object_unref(request);
}

void WebViewHost::reload() {
    webkit_web_view_reload(m_view);
}

void WebViewHost::evaluateJavaScript(const std::string& script, ScriptHandler done) {
    // The pending reply belongs to WebKit's callback once released. Cancelling does not skip that
    // callback, so it is still freed when the host goes first.
    auto pending = std::make_unique<PendingWebKitReply<ScriptHandler>>(std::move(done), m_cancellable);
    webkit_web_view_evaluate_javascript(
        m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, m_cancellable,
        onScriptReply<webkit_web_view_evaluate_javascript_finish>, pending.release());
}

// The text is a function body, so it must `return` its answer and may use `await`; a returned
// promise is settled before the reply. No arguments are passed to it.
void WebViewHost::callAsyncJavaScript(const std::string& body, ScriptHandler done) {
    auto pending = std::make_unique<PendingWebKitReply<ScriptHandler>>(std::move(done), m_cancellable);
    webkit_web_view_call_async_javascript_function(
        m_view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, m_cancellable,
        onScriptReply<webkit_web_view_call_async_javascript_function_finish>, pending.release());
}

void WebViewHost::takeSnapshot(SnapshotHandler done, SnapshotRegion region) {
    auto pending = std::make_unique<PendingWebKitReply<SnapshotHandler>>(std::move(done), m_cancellable);
    webkit_web_view_get_snapshot(m_view,
                                 region == SnapshotRegion::Visible ? WEBKIT_SNAPSHOT_REGION_VISIBLE
                                                                   : WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT,
                                 WEBKIT_SNAPSHOT_OPTIONS_NONE, m_cancellable, onSnapshotReply,
                                 pending.release());
}

} // namespace morvex
