#pragma once

#include <map>
#include <memory>

namespace morvex {

// An inspector control that can hold typed text not yet committed.
class InspectorDraftControl {
  public:
    virtual ~InspectorDraftControl() = default;
    // Forget the draft and show the committed value again.
    virtual void discardDraft() = 0;
};

// The inspector controls of a tab that hold a draft. When the selection moves
// to another item their drafts are dropped, so a draft typed for one item
// never lands on the next. Controls are held weakly: a closed control simply
// leaves. Main thread only.
class InspectorDraftSession {
  public:
    void noteEdited(const std::shared_ptr<InspectorDraftControl>& control);
    // The control committed or dropped its draft by itself.
    void noteClean(const InspectorDraftControl& control);
    bool hasDrafts() const;
    // Empties the registry and tells every living control to drop its draft.
    void reset();

  private:
    std::map<const InspectorDraftControl*, std::weak_ptr<InspectorDraftControl>> m_edited;
};

} // namespace morvex
