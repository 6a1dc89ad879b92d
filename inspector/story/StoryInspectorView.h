#pragma once

#include "inspector/story/StoryControlsSection.h"
#include "inspector/story/StoryPairsEditor.h"
#include "store/AppStore.h"
#include "store/StoryControlsLoader.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

namespace morvex {

// The story part of the inspector: the selected story's (or local
// component's) controls, read from its live page, as typed rows
// ("Properties", "Frame globals"), the canvas-wide globals, and the manual
// pair fields that edit the same values as text. Every edit is one undo step
// of the store; every committed change of the document redraws the rows and
// rewrites the texts.
class StoryInspectorView : public Gtk::Box {
  public:
    StoryInspectorView(AppStore& store, StoryControlsReader& reader);
    StoryInspectorView(const StoryInspectorView&) = delete;
    StoryInspectorView& operator=(const StoryInspectorView&) = delete;

    StoryControlsSection& properties() { return m_properties; }
    StoryControlsSection& frameGlobals() { return m_frameGlobals; }
    StoryControlsSection& canvasGlobals() { return m_canvasGlobals; }
    StoryPairsEditor& manualArgs() { return m_manualArgs; }
    StoryPairsEditor& manualFrameGlobals() { return m_manualFrameGlobals; }
    StoryPairsEditor& manualCanvasGlobals() { return m_manualCanvasGlobals; }
    Gtk::Button& retryButton() { return m_retry; }
    // Shown while the selected item's preview reported some of its args as incompatible.
    Gtk::Button& resetReviewedButton() { return m_resetReviewed; }
    const StoryControlsLoader& loader() const { return m_loader; }

  private:
    // The selected story artboard or local component; none for anything else.
    std::optional<CanvasNode> editedItem() const;
    StringMap editedMap(bool globals) const;
    void refresh();
    void syncTexts();
    Result<void> changeValue(StringMap values, const std::string& id, const std::optional<std::string>& value,
                             Result<void> (AppStore::*store)(StringMap));

    AppStore& m_store;
    StoryControlsLoader m_loader;
    Gtk::Box m_loading{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Spinner m_spinner;
    Gtk::Label m_loadingLabel{"Loading controls…"};
    Gtk::Label m_message;
    Gtk::Button m_retry{"Retry controls"};
    Gtk::Label m_review;
    Gtk::Button m_resetReviewed{"Reset Incompatible Properties"};
    StoryControlsSection m_properties;
    StoryPairsEditor m_manualArgs;
    StoryControlsSection m_frameGlobals;
    StoryPairsEditor m_manualFrameGlobals;
    StoryControlsSection m_canvasGlobals;
    StoryPairsEditor m_manualCanvasGlobals;
    AppStore::Subscription m_subscription;
};

} // namespace morvex
