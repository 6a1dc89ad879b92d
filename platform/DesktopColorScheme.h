#pragma once

#include "platform/ObserverList.h"

#include <gio/gio.h>
#include <memory>

namespace morvex {

enum class ColorScheme { light, dark };

// The desktop's colour-scheme preference, the freedesktop appearance setting
// "color-scheme" as the settings portal tells it: 1 asks for dark; 0 (no
// preference) and 2 for light. Light until the portal answers, and for good
// when none answers. Nothing here waits on the main thread: the bus does its
// work on GDBus's own thread, and answers and changes arrive on the main loop
// of the thread that made this object. Main thread only.
class DesktopColorScheme {
  public:
    using Observers = ObserverList<ColorScheme>;

    // Follows the portal of the session bus.
    DesktopColorScheme();
    // Follows the portal of `bus` (a private bus, for example).
    explicit DesktopColorScheme(GDBusConnection* bus);
    ~DesktopColorScheme();
    DesktopColorScheme(const DesktopColorScheme&) = delete;
    DesktopColorScheme& operator=(const DesktopColorScheme&) = delete;

    ColorScheme current() const;
    // Observers hear every change of the preference, the first answer included
    // when it is dark.
    [[nodiscard]] Observers::Subscription observe(std::function<void(ColorScheme)> observer);

    // The scheme a portal value asks for, however deeply it is wrapped in
    // variants (an older portal wraps its answer twice); light for anything
    // that is not the unsigned 1.
    static ColorScheme fromPortalValue(GVariant* value);

    struct State;

  private:
    std::shared_ptr<State> m_state;
};

} // namespace morvex
