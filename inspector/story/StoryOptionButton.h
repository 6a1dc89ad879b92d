#pragma once

#include "inspector/InspectorMenuLabel.h"
#include "inspector/story/StoryOptionsPopover.h"
#include "storybook/StoryControls.h"

#include <functional>
#include <gtkmm/button.h>
#include <memory>
#include <string>

namespace morvex {

// The editor of a story control with options: its name and the chosen
// value's title on the kit's input surface. A click opens the options
// popover; what it hands back is reported as JSON text and closes it.
class StoryOptionButton : public Gtk::Button {
  public:
    explicit StoryOptionButton(std::function<void(const std::string& json)> apply);
    ~StoryOptionButton() override;
    StoryOptionButton(const StoryOptionButton&) = delete;
    StoryOptionButton& operator=(const StoryOptionButton&) = delete;

    void show(const StoryControl& control, const StoryControlPresentation& presentation);
    // What choosing `json` in the popover does.
    void choose(const std::string& json);

    // The popover last opened; none before the first click.
    StoryOptionsPopover* popover() { return m_popover.get(); }
    std::string title() const { return m_face ? m_face->value() : std::string(); }

  private:
    void open();

    std::function<void(const std::string&)> m_apply;
    StoryControl m_control;
    std::string m_json;
    std::unique_ptr<InspectorMenuLabel> m_face;
    std::unique_ptr<StoryOptionsPopover> m_popover;
};

} // namespace morvex
