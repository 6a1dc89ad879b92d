#pragma once

#include "platform/Uuid.h"
#include "store/InspectorDraftSession.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// The typed, uncommitted text of one story control, with what it was typed
// against. A draft is shown only while the row's identity, the committed
// value's JSON and the control are still those it was typed against, so it
// goes stale by itself when the value under it changes. Main thread only.
class InspectorDraftValue : public InspectorDraftControl,
                            public std::enable_shared_from_this<InspectorDraftValue> {
  public:
    const std::optional<std::string>& text() const { return m_text; }
    const std::optional<Uuid>& owner() const { return m_owner; }
    const std::string& sourceJSON() const { return m_sourceJSON; }
    const std::string& controlID() const { return m_controlID; }

    // One keystroke: registers with `session` (when given), binds the draft
    // to the row's identity, value and control, then sets the text.
    void edit(std::string text, std::optional<Uuid> owner, std::string sourceJSON, std::string controlID,
              InspectorDraftSession* session);

    // The draft to show for a row in its current state; nothing when there
    // is none or it was typed against something else.
    std::optional<std::string> shownText(const std::optional<Uuid>& owner, std::string_view sourceJSON,
                                         std::string_view controlID) const;

    // Drops the text; identity, value and control stay. Publishes only when
    // there was a text.
    void discardDraft() override;

    // Called after every change of the text.
    std::function<void()> onChange;

  private:
    std::optional<std::string> m_text;
    std::optional<Uuid> m_owner;
    std::string m_sourceJSON;
    std::string m_controlID;
};

} // namespace morvex
