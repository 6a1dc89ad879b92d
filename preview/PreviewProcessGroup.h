#pragma once

#include <cstddef>
#include <vector>

typedef struct _GObject GObject;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace morvex {

// The web views of one document's live previews. A new view made related to
// a living member shares its web process, web context and network session,
// so an extra live artboard costs a page rather than a process of its own.
// Any living member serves: the first view may retire while later ones live
// on, and the process ends with the last of them.
//
// Views with a network session of their own (isolated component storage)
// cannot share a process and never join. Main thread only.
class PreviewProcessGroup {
  public:
    // Whether the group's first view starts a web context of its own. WebKit
    // may give a new view of a shared context a process that already serves
    // the same site, so only a context of its own keeps a group's pages out
    // of every other group's process.
    enum class Context { shared, ownContext };

    explicit PreviewProcessGroup(Context context = Context::shared);
    ~PreviewProcessGroup();
    PreviewProcessGroup(const PreviewProcessGroup&) = delete;
    PreviewProcessGroup& operator=(const PreviewProcessGroup&) = delete;

    // The member a new view relates to; none while the group has no living view.
    WebKitWebView* relatedView() const;
    // Counts `view` as a member until it is finalized; the group holds no reference.
    void enrol(WebKitWebView* view);
    // Stops counting `view`; a view leaves before it closes.
    void leave(WebKitWebView* view);
    bool isSoleMember(WebKitWebView* view) const {
        return m_members.size() == 1 && m_members.front() == view;
    }
    std::size_t livingViewCount() const { return m_members.size(); }
    const std::vector<WebKitWebView*>& members() const { return m_members; }
    // The web context a first view of the group is made in; none for the previews' shared one.
    WebKitWebContext* ownContext() const { return m_context; }
    // Contexts of their own, each a web process, kept alive by their views:
    // past the most, a new group shares the previews' context again, so a
    // canvas whose captures turn into live views never piles up processes.
    static constexpr int kMostOwnContexts = 3;
    static int ownContextsAlive();

  private:
    static void memberFinalized(void* group, GObject* view);

    std::vector<WebKitWebView*> m_members;
    WebKitWebContext* m_context = nullptr;
};

} // namespace morvex
