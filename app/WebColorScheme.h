#pragma once

#include "platform/DesktopColorScheme.h"

namespace morvex {

class AppDelegate;

// Web pages are drawn in the desktop's colour scheme, the windows around
// them dark whatever it is (see installShellStyle). WebKit tells a page
// "prefers-color-scheme: dark" exactly while GTK prefers its dark theme, so
// that preference follows the desktop's; stills are kept by scheme, and on a
// change every tab draws and captures its previews again. Needs a display.
class WebColorScheme {
  public:
    explicit WebColorScheme(AppDelegate& delegate);
    WebColorScheme(const WebColorScheme&) = delete;
    WebColorScheme& operator=(const WebColorScheme&) = delete;

    ColorScheme current() const { return m_desktop.current(); }

  private:
    void apply(ColorScheme scheme);

    AppDelegate& m_delegate;
    DesktopColorScheme m_desktop;
    DesktopColorScheme::Observers::Subscription m_subscription;
};

} // namespace morvex
