#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace morvex {

// Gives the context's pages the person's languages (navigator.language,
// Intl's default, Accept-Language) as tags they accept. Left to itself,
// WebKit passes the C locale on as "C", which Intl refuses with a RangeError.
void usePreferredLanguages(WebKitWebContext* context);

} // namespace morvex
