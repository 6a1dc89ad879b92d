#include "preview/PreviewProcessGroup.h"

#include "preview/PreviewBrowserView.h"

#include <algorithm>
#include <webkit/webkit.h>

namespace morvex {
namespace {

int ownContextsAliveCount = 0;

void ownContextFinalized(gpointer, GObject*) {
    --ownContextsAliveCount;
}

} // namespace

PreviewProcessGroup::~PreviewProcessGroup() {
    for (WebKitWebView* view : m_members)
        g_object_weak_unref(G_OBJECT(view), &PreviewProcessGroup::memberFinalized, this);
    // Views made in it hold it as long as they live.
    if (m_context) g_object_unref(m_context);
}

// Made with the group, so that groups made together, before any of their
// views, count against the most.
PreviewProcessGroup::PreviewProcessGroup(Context context) {
    if (context != Context::ownContext) return;
    m_context = makePreviewWebContext();
    ++ownContextsAliveCount;
    g_object_weak_ref(G_OBJECT(m_context), ownContextFinalized, nullptr);
}

int PreviewProcessGroup::ownContextsAlive() {
    return ownContextsAliveCount;
}

WebKitWebView* PreviewProcessGroup::relatedView() const {
    // The newest member: the oldest is the likeliest to retire next.
    return m_members.empty() ? nullptr : m_members.back();
}

void PreviewProcessGroup::enrol(WebKitWebView* view) {
    if (!view || std::ranges::find(m_members, view) != m_members.end()) return;
    g_object_weak_ref(G_OBJECT(view), &PreviewProcessGroup::memberFinalized, this);
    m_members.push_back(view);
}

void PreviewProcessGroup::leave(WebKitWebView* view) {
    if (std::erase(m_members, view) > 0)
        g_object_weak_unref(G_OBJECT(view), &PreviewProcessGroup::memberFinalized, this);
}

void PreviewProcessGroup::memberFinalized(void* group, GObject* view) {
    auto& members = static_cast<PreviewProcessGroup*>(group)->m_members;
    std::erase(members, reinterpret_cast<WebKitWebView*>(view));
}

} // namespace morvex
