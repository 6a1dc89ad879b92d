#pragma once

#include "mcp/McpDocumentHost.h"
#include "platform/Uuid.h"

#include <memory>
#include <optional>

namespace morvex {

// The document a request acts on when it names none: a session's, pinned to
// the tab that was active when the session began, or, for a request without
// a session, the tab active when it arrived. It follows that tab's model, so
// a document opened into the tab is the session's from then on.
//
// Sessions live as long as the endpoint, so the tab is held weakly: a closed
// tab's model and views are not kept alive by an agent that once used them.
class McpSession {
  public:
    explicit McpSession(std::shared_ptr<McpDocument> document);
    // A session whose tab is chosen later, on the main thread (`pin`): it
    // may be opened on a thread that cannot look at tabs.
    McpSession() = default;

    // Pins the session to `document`'s tab. Main thread only; before
    // anything else of the session is asked there.
    void pin(std::shared_ptr<McpDocument> document);

    // None once the tab is closed.
    std::shared_ptr<McpDocument> document() const { return m_document.lock(); }
    // The id of the tab's document now; once the tab is closed, the last one
    // seen, which no open document carries any more. None without a tab.
    std::optional<Uuid> documentID();

  private:
    std::weak_ptr<McpDocument> m_document;
    std::optional<Uuid> m_lastDocumentID;
};

} // namespace morvex
