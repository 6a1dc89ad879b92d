#pragma once

#include "inspector/story/StoryControlsSection.h"
#include "inspector/story/StoryIdentitySection.h"
#include "inspector/story/StoryLocalComponentSection.h"
#include "inspector/story/StoryPairsEditor.h"
#include "inspector/story/StoryPreviewRecoverySection.h"
#include "inspector/story/StorySourceSection.h"
#include "inspector/story/StoryViewportSection.h"
#include "store/AppStore.h"
#include "store/StoryControlsLoader.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

namespace morvex {

// The story part of the inspector: why a selected frame's preview falls
// short, if it does, and a way out; what a selected story frame shows (its
// identity, source files and viewport) or which story a local component was
// copied from, then its controls, read from its live page, as typed rows
// ("Properties", "Frame globals"), the canvas-wide globals, and the manual
// pair fields that edit the same values as text. A web page gets only the
// canvas globals. Every edit is one undo step of the store; every committed
// change of the document redraws the rows and rewrites the texts.
class StoryInspectorView : public Gtk::Box {
  public:
    StoryInspectorView(AppStore& store, StoryControlsReader& reader);
    StoryInspectorView(const StoryInspectorView&) = delete;
    StoryInspectorView& operator=(const StoryInspectorView&) = delete;

    StoryIdentitySection& identity() { return m_identity; }
    StorySourceSection& source() { return m_source; }
    StoryViewportSection& viewport() { return m_viewport; }
    StoryLocalComponentSection& localComponent() { return m_localComponent; }
    // Shown for a selected web page, which has no story to edit.
    const Gtk::Label& selectFrameHint() const { return m_selectFrame; }
    StoryControlsSection& properties() { return m_properties; }
    StoryControlsSection& frameGlobals() { return m_frameGlobals; }
    StoryControlsSection& canvasGlobals() { return m_canvasGlobals; }
    StoryPairsEditor& manualArgs() { return m_manualArgs; }
    StoryPairsEditor& manualFrameGlobals() { return m_manualFrameGlobals; }
    StoryPairsEditor& manualCanvasGlobals() { return m_manualCanvasGlobals; }
    Gtk::Button& retryButton() { return m_retry; }
    StoryPreviewRecoverySection& recovery() { return m_recovery; }
    const StoryControlsLoader& loader() const { return m_loader; }

  private:
    // The selected story artboard or local component; none for anything else.
    std::optional<CanvasNode> editedItem() const;
    StringMap editedMap(bool globals) const;
    void refresh();
    void refreshSections(const std::optional<CanvasNode>& edited);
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
    StoryPreviewRecoverySection m_recovery;
    Gtk::Label m_selectFrame{"Select a frame."};
    StoryLocalComponentSection m_localComponent;
    StoryIdentitySection m_identity;
    StorySourceSection m_source;
    StoryViewportSection m_viewport;
    StoryControlsSection m_properties;
    StoryPairsEditor m_manualArgs;
    StoryControlsSection m_frameGlobals;
    StoryPairsEditor m_manualFrameGlobals;
    StoryControlsSection m_canvasGlobals;
    StoryPairsEditor m_manualCanvasGlobals;
    AppStore::Subscription m_subscription;
};

} // namespace morvex
