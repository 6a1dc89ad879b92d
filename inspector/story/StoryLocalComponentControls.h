#pragma once

#include "inspector/story/StoryControlsSection.h"
#include "inspector/story/StoryPairsEditor.h"
#include "store/AppStore.h"

#include <gtkmm/button.h>

namespace morvex {

// A local component's own values: its props and frame globals as typed rows
// and as text, each with a button that puts them back to what was copied
// (the props) or to the canvas's (the globals). Every edit is one undo step
// of the store on the selected component.
class StoryLocalComponentControls : public Gtk::Box {
  public:
    explicit StoryLocalComponentControls(AppStore& store);

    // The component's values under the controls its page declares.
    void show(const CanvasNode& item, const LiveDesignPageContent& page,
              const StoryControlMetadata& controls);
    // Replaces whatever was typed into the two manual fields and not applied.
    void setTexts(const std::string& props, const std::string& globals);

    StoryControlsSection& properties() { return m_properties; }
    Gtk::Button& resetPropsButton() { return m_resetProps; }
    StoryPairsEditor& manualProps() { return m_manualProps; }
    StoryControlsSection& frameGlobals() { return m_frameGlobals; }
    Gtk::Button& useCanvasGlobalsButton() { return m_useCanvasGlobals; }
    StoryPairsEditor& manualFrameGlobals() { return m_manualFrameGlobals; }

  private:
    using Setter = Result<void> (AppStore::*)(StringMap);
    static Setter setter(bool globals);
    Result<void> change(bool globals, const std::string& id, const std::optional<std::string>& value);
    void apply(StoryPairsEditor& editor, bool globals, const std::string& text);

    AppStore& m_store;
    StoryControlsSection m_properties;
    Gtk::Button m_resetProps{"Reset props to copied defaults"};
    StoryPairsEditor m_manualProps;
    StoryControlsSection m_frameGlobals;
    Gtk::Button m_useCanvasGlobals{"Use canvas globals"};
    StoryPairsEditor m_manualFrameGlobals;
};

} // namespace morvex
