#pragma once

#include <string>
#include <utility>
#include <webkit/webkit.h>

namespace morvex {

// Owns one caller's completion until WebKit answers. It holds its owner's
// cancellable rather than the owner: once that is cancelled the owner is gone
// and the answer is dropped.
template <typename Completion> struct PendingWebKitReply {
    PendingWebKitReply(Completion completion, GCancellable* ownerCancellable)
        : done(std::move(completion)), cancellable(G_CANCELLABLE(g_object_ref(ownerCancellable))) {}
    ~PendingWebKitReply() { g_object_unref(cancellable); }
    PendingWebKitReply(const PendingWebKitReply&) = delete;
    PendingWebKitReply& operator=(const PendingWebKitReply&) = delete;

    bool ownerGone() const { return g_cancellable_is_cancelled(cancellable); }

    Completion done;
    GCancellable* cancellable;
};

// A script value as JSON text; "undefined" reads as "null".
inline std::string jscValueToJson(JSCValue* value) {
    char* json = jsc_value_to_json(value, 0);
    std::string out = json ? json : "null";
    g_free(json);
    return out;
}

} // namespace morvex
