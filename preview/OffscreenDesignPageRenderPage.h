#pragma once

#include "preview/DesignPageRenderVerifier.h"

#include <chrono>
#include <functional>

namespace morvex {

class OffscreenCaptureHost;

// Render-check pages as web views laid out in an OffscreenCaptureHost of a
// window on screen, where they run at full rate although nobody sees them.
// Without a host on screen the view runs in no window at all; the injected
// animation-frame shim then keeps the page's frames coming. `hostProvider`
// is asked once per page; the host may go before the page does.
//
// The page is requested past this computer's web cache, and a server that
// has not started answering within `requestLimit` fails the load.
inline constexpr std::chrono::milliseconds kDesignPageRequestLimit{60'000};
DesignPageRenderPageFactory
offscreenDesignPageRenderPages(std::function<OffscreenCaptureHost*()> hostProvider,
                               std::chrono::milliseconds requestLimit = kDesignPageRequestLimit);

} // namespace morvex
