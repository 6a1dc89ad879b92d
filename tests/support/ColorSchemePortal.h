#pragma once

#include <cstdint>
#include <gio/gio.h>
#include <optional>
#include <string>

namespace morvex::test {

// A D-Bus session bus of the test's own: a dbus-daemon started for it, made
// the process's session bus for as long as it lives. Make it before anything
// in the process has reached for the session bus.
class PrivateSessionBus {
  public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // A connection of its own to the bus; the caller unrefs it.
    GDBusConnection* connect() const;

  private:
    GTestDBus* m_bus;
    std::optional<std::string> m_previousAddress;
};

// The desktop's settings portal as far as the appearance's colour scheme
// goes: it answers "Read" as portals do (the value wrapped twice) and tells
// every change with "SettingChanged". Served by the thread's main context.
class ColorSchemePortal {
  public:
    // 0 no preference, 1 dark, 2 light.
    ColorSchemePortal(GDBusConnection* bus, std::uint32_t colorScheme);
    ~ColorSchemePortal();
    ColorSchemePortal(const ColorSchemePortal&) = delete;
    ColorSchemePortal& operator=(const ColorSchemePortal&) = delete;

    // The portal's well-known name is ours on the bus.
    bool owned() const { return m_owned; }
    void setColorScheme(std::uint32_t colorScheme);
    int reads() const { return m_reads; }

  private:
    static void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

    GDBusConnection* m_bus;
    guint m_object = 0;
    bool m_owned = false;
    std::uint32_t m_colorScheme;
    int m_reads = 0;
};

} // namespace morvex::test
