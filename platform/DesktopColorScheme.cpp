/*
 * Keeps a light-or-dark value in step with the desktop by talking to the settings portal over
 * D-Bus. Construction leads, directly or once the session bus is obtained, to a signal
 * subscription followed by a single read of the setting. The answer and later signals both pass
 * through one decoder and one setter, which tells the observers. The state they share is owned by
 * the public object, while callbacks hold it weakly and so may outlive that object.
 */
#include "platform/DesktopColorScheme.h"

#include "platform/Logger.h"

#include <string>

namespace morvex {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
constexpr const char* kColorSchemeKey = "color-scheme";
constexpr std::uint32_t kPrefersDark = 1;
// A portal that is being started answers well within this; one that does
// not leaves the previews light.
constexpr int kReadTimeoutMilliseconds = 5000;

} // namespace

struct DesktopColorScheme::State {
    GCancellable* cancellable = g_cancellable_new();
    GDBusConnection* bus = nullptr;
    guint subscription = 0;
    ColorScheme scheme = ColorScheme::light;
    // A change heard before the first answer came in is newer than it.
    bool changeHeard = false;
    Observers observers;

    // Runs when the last strong reference goes. Cancelling makes a bus request or read still in
    // flight finish with an error; its callback then finds the state gone and just frees its
    // handle and the error. Unsubscribing lets GDBus free the handle given to the subscription.
    ~State() {
        g_cancellable_cancel(cancellable);
        g_object_unref(cancellable);
        if (bus) {
            if (subscription) g_dbus_connection_signal_unsubscribe(bus, subscription);
            g_object_unref(bus);
        }
    }

    // The new value is stored before anyone is told, so an observer that asks for the current
    // scheme gets the one it was just handed.
    void set(ColorScheme next) {
        if (next == scheme) return;
        scheme = next;
        observers.notify(scheme);
    }

    // The GIO callbacks each hold the state weakly, through a pointer they own.
    using Handle = std::weak_ptr<State>;

    // Takes its own reference to the connection, so callers keep theirs. The subscription and the
    // read each get a separate handle because they are freed at different times: one by the
    // subscription's free function, the other by didRead.
    static void follow(const std::shared_ptr<State>& state, GDBusConnection* connection) {
        state->bus = G_DBUS_CONNECTION(g_object_ref(connection));
        state->subscription = g_dbus_connection_signal_subscribe(
            connection, kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, kAppearanceNamespace,
            G_DBUS_SIGNAL_FLAGS_NONE, &State::settingChanged, new Handle(state),
            [](gpointer handle) { delete static_cast<Handle*>(handle); });
        // Subscribed first, so a change made while the answer travels is not missed.
        g_dbus_connection_call(connection, kPortalName, kPortalPath, kSettingsInterface, "Read",
                               g_variant_new("(ss)", kAppearanceNamespace, kColorSchemeKey),
                               G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kReadTimeoutMilliseconds,
                               state->cancellable, &State::didRead, new Handle(state));
    }

    static void didGetBus(GObject*, GAsyncResult* result, gpointer data) {
        // Owns the handle from here on, so every return path frees it.
        std::unique_ptr<Handle> handle(static_cast<Handle*>(data));
        GError* error = nullptr;
        GDBusConnection* connection = g_bus_get_finish(result, &error);
        auto state = handle->lock();
        if (!connection) {
            if (state) logDebug("appearance", std::string("No session bus: ") + error->message);
            g_error_free(error);
            return;
        }
        if (state) follow(state, connection);
        // The finish call returned a reference of our own; it is dropped even when the state has
        // gone, since follow took another.
        g_object_unref(connection);
    }

    static void didRead(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Handle> handle(static_cast<Handle*>(data));
        GError* error = nullptr;
        // A timeout, a cancel and a reply of a type other than "(v)" all come back as a null reply
        // with the error set.
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        auto state = handle->lock();
        if (!reply) {
            // No portal, or one without the setting: the previews stay light.
            if (state)
                logDebug("appearance", std::string("No colour scheme from the portal: ") + error->message);
            g_error_free(error);
            return;
        }
        if (state && !state->changeHeard) state->set(fromPortalValue(reply));
        g_variant_unref(reply);
    }

    static void settingChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                               GVariant* parameters, gpointer data) {
        // Holding the state strongly until the return keeps it alive should an observer destroy
        // the owning object while being notified.
        auto state = static_cast<Handle*>(data)->lock();
        if (!state || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
        const gchar* space = nullptr;
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
        // The subscription filters on the namespace alone, so changes of its other keys arrive
        // here too. Both strings are borrowed from the parameters; the value is a reference to
        // release.
        if (std::string_view(space) == kAppearanceNamespace && std::string_view(key) == kColorSchemeKey) {
            // Set even when the scheme stays the same: a late answer could otherwise still replace
            // it.
            state->changeHeard = true;
            state->set(fromPortalValue(value));
        }
        g_variant_unref(value);
    }
};

DesktopColorScheme::DesktopColorScheme() : m_state(std::make_shared<State>()) {
    g_bus_get(G_BUS_TYPE_SESSION, m_state->cancellable, &State::didGetBus, new State::Handle(m_state));
}

DesktopColorScheme::DesktopColorScheme(GDBusConnection* bus) : m_state(std::make_shared<State>()) {
    State::follow(m_state, bus);
}

DesktopColorScheme::~DesktopColorScheme() = default;

ColorScheme DesktopColorScheme::current() const {
    return m_state->scheme;
}

DesktopColorScheme::Observers::Subscription
DesktopColorScheme::observe(std::function<void(ColorScheme)> observer) {
    return m_state->observers.add(std::move(observer));
}

ColorScheme DesktopColorScheme::fromPortalValue(GVariant* value) {
    GVariant* inner = value ? g_variant_ref(value) : nullptr;
    // Each pass swaps the held reference for the one inside. A doubly wrapped answer of 1 goes
    // from "(v)" to a variant, to another variant, to the number in three passes; a signal's
    // value, already unwrapped, usually needs none.
    while (inner && (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT) ||
                     g_variant_is_of_type(inner, G_VARIANT_TYPE("(v)")))) {
        GVariant* unwrapped = g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)
                                  ? g_variant_get_variant(inner)
                                  : g_variant_get_child_value(inner, 0);
        g_variant_unref(inner);
        inner = unwrapped;
    }
    // The type is checked before the number is read, so a signed 1 or a null value gives light.
    bool dark = inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32) &&
                g_variant_get_uint32(inner) == kPrefersDark;
    if (inner) g_variant_unref(inner);
    return dark ? ColorScheme::dark : ColorScheme::light;
}

} // namespace morvex
