#pragma once

#include "sidebar/CopyFeedback.h"
#include "sidebar/LibraryEmptyStateRules.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace morvex {

class AppStore;
class InspectorActionButton;

// What the Components tab shows instead of an empty list: why it is empty
// and what to do about it.
class LibraryEmptyState : public Gtk::Box {
  public:
    LibraryEmptyState(AppStore& store, CopyFeedback& copied);

    const LibraryEmptyStateRules& rules() const { return m_rules; }

  private:
    void addCopyActions(AppStore& store, CopyFeedback& copied);
    void addNote(const std::string& text);
    Gtk::Button& addButton(const std::string& title, std::function<void()> action, bool prominent = false);

    LibraryEmptyStateRules m_rules;
    InspectorActionButton* m_copy = nullptr;
    ObserverList<>::Subscription m_copiedChanged;
};

} // namespace morvex
