#pragma once

#include "inspector/InspectorSection.h"
#include "store/AppStore.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <optional>

namespace morvex {

// Why the selected frame's preview cannot be what it should, and a way out:
// a story the connected Storybook no longer lists can be pointed at another
// or explained to an agent; saved values the component no longer takes can
// be dropped. Each block shows only while its reason holds.
class StoryPreviewRecoverySection : public Gtk::Box {
  public:
    explicit StoryPreviewRecoverySection(AppStore& store);

    // Follows the selected item (none: nothing to recover).
    void show(const std::optional<CanvasNode>& item);

    InspectorSection& unavailableSection() { return m_unavailable; }
    Gtk::Button& chooseReplacementButton() { return m_chooseReplacement; }
    Gtk::Button& unavailableHelpButton() { return m_unavailableHelp; }
    InspectorSection& reviewSection() { return m_review; }
    const Gtk::Label& reviewNotice() const { return m_reviewNotice; }
    Gtk::Button& resetReviewedButton() { return m_resetReviewed; }

  private:
    AppStore& m_store;
    // The item the blocks were shown for; their buttons act on it.
    std::optional<Uuid> m_itemID;
    InspectorSection m_unavailable{"Story unavailable", true, std::nullopt, std::nullopt, {}, 14};
    Gtk::Label m_unavailableNotice;
    Gtk::Button m_chooseReplacement{"Choose replacement…"};
    Gtk::Button m_unavailableHelp{"Copy context for agent"};
    InspectorSection m_review{"Properties need review", true, std::nullopt, std::nullopt, {}, 14};
    Gtk::Label m_reviewNotice;
    Gtk::Button m_resetReviewed{"Reset only these properties"};
};

} // namespace morvex
