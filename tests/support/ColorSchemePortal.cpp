/*
 * Gives a test its own D-Bus session bus and a small settings portal on it that reports a colour
 * scheme. PrivateSessionBus starts the bus, points the process's environment at it and puts the
 * earlier address back when it is destroyed. ColorSchemePortal exports its object on a connection
 * the test supplies, then claims the portal's name, and from there answers Read calls and
 * announces changes. Its answers and signals both come from the one stored value. The bus has to
 * be up before connect is called.
 */
#include "tests/support/ColorSchemePortal.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace morvex::test {

namespace {

constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
  </interface>
</node>)xml";

constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";

} // namespace

PrivateSessionBus::PrivateSessionBus() : m_bus(g_test_dbus_new(G_TEST_DBUS_NONE)) {
    // Stays unset when there was no address, so the destructor knows whether to restore the
    // variable or remove it.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) m_previousAddress = address;
    std::optional<std::string> display;
    if (const char* shown = std::getenv("DISPLAY")) display = shown;
    // Sets DBUS_SESSION_BUS_ADDRESS for everything the process starts or
    // connects from now on, and unsets the display, which the test still needs.
    g_test_dbus_up(m_bus);
    if (display) setenv("DISPLAY", display->c_str(), 1);
}

PrivateSessionBus::~PrivateSessionBus() {
    // Stopped without waiting for the process's connections to go, which
    // outlive a test that ran an application on this bus. Disposing of it
    // would wait for them all the same, so it is kept instead.
    g_test_dbus_stop(m_bus);
    static std::vector<GTestDBus*> stopped;
    stopped.push_back(m_bus);
    if (m_previousAddress)
        setenv("DBUS_SESSION_BUS_ADDRESS", m_previousAddress->c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

GDBusConnection* PrivateSessionBus::connect() const {
    GError* error = nullptr;
    // Opens a separate connection instead of GLib's shared one, so a test can act as another peer
    // on the bus. The message-bus flag makes it register with the bus and get a name of its own.
    // The caller owns the reference that is returned.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(m_bus),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection) {
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("No connection to the private bus: " + message);
    }
    return connection;
}

ColorSchemePortal::ColorSchemePortal(GDBusConnection* bus, std::uint32_t colorScheme)
    : m_bus(G_DBUS_CONNECTION(g_object_ref(bus))), m_colorScheme(colorScheme) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable{&ColorSchemePortal::methodCall, nullptr, nullptr, {}};
    // The object is exported before the name is requested, so a client that sees the name finds
    // something behind it.
    m_object =
        g_dbus_connection_register_object(bus, kPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
    // The registration holds its own reference to the interface description, so the parsed tree
    // can go.
    g_dbus_node_info_unref(node);
    // Asked for synchronously, so the portal answers from the test's first step on.
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply) {
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        // Other replies, such as 2 for being queued behind another owner, leave the portal without
        // the name and this false.
        m_owned = result == 1; // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
        g_variant_unref(reply);
    } else {
        g_error_free(error);
    }
}

ColorSchemePortal::~ColorSchemePortal() {
    // Unregistering comes first because the object was registered with `this` as its data, and a
    // later call would reach a destroyed portal. Zero means that the registration failed.
    if (m_object) g_dbus_connection_unregister_object(m_bus, m_object);
    g_object_unref(m_bus);
}

void ColorSchemePortal::setColorScheme(std::uint32_t colorScheme) {
    m_colorScheme = colorScheme;
    // The value is stored before the signal is sent, so a client that reads in response gets the
    // new one. The null destination sends it to all listeners.
    g_dbus_connection_emit_signal(m_bus, nullptr, kPath, kInterface, "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                                g_variant_new_uint32(colorScheme)),
                                  nullptr);
}

void ColorSchemePortal::methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* method, GVariant* parameters,
                                   GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<ColorSchemePortal*>(data);
    const gchar* space = nullptr;
    const gchar* key = nullptr;
    // "&s" borrows the strings from `parameters`, so they are not freed here.
    g_variant_get(parameters, "(&s&s)", &space, &key);
    // Refused requests count as reads too.
    ++self->m_reads;
    if (std::string_view(method) != "Read" || std::string_view(space) != "org.freedesktop.appearance" ||
        std::string_view(key) != "color-scheme") {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                   "Requested setting not found");
        return;
    }
    // Read answers with a variant inside a variant: a scheme of 1 travels as a uint32 wrapped
    // twice, while the signal above wraps it once. Clients of Read unpack both layers, so dropping
    // one would break them.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(self->m_colorScheme))));
}

} // namespace morvex::test
