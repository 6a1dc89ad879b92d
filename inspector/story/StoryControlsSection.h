#pragma once

#include "document/CanvasRecords.h"
#include "inspector/InspectorSection.h"
#include "inspector/story/StoryControlRow.h"

#include <functional>
#include <gtkmm/label.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// The typed editor of one group of story controls (a story's args, a frame's
// globals, the canvas globals): a row per control, in the order given. Rows
// are made again only when the list of controls changes; new values only
// refresh them.
class StoryControlsSection : public InspectorSection {
  public:
    using Change =
        std::function<Result<void>(const std::string& id, const std::optional<std::string>& value)>;

    StoryControlsSection(std::string title, std::string help, Change onChange);

    void show(const std::vector<StoryControl>& controls, const StringMap& values, const StringMap& inherited);
    const std::vector<std::unique_ptr<StoryControlRow>>& rows() const { return m_rows; }
    StoryControlRow* row(const std::string& id);
    const Gtk::Label& emptyState() const { return m_empty; }

  private:
    Change m_onChange;
    std::vector<StoryControl> m_controls;
    std::vector<std::unique_ptr<StoryControlRow>> m_rows;
    Gtk::Label m_empty{"No editable properties"};
};

} // namespace morvex
