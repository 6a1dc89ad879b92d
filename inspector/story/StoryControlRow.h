#pragma once

#include "inspector/story/StoryDescriptionPopover.h"
#include "inspector/story/StoryOptionButton.h"
#include "inspector/values/StoryControlRowKind.h"
#include "platform/Error.h"
#include "platform/Uuid.h"
#include "store/InspectorDraftValue.h"
#include "storybook/StoryControls.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <memory>
#include <optional>
#include <string>

namespace morvex {

// One story control: its name, an editor chosen by its kind and a trailing
// lock or reset. It never edits the document: it reports the new override
// (always a typed "@morvex-json:" value) or none to remove it, and shows the
// refusal when the owner's store turns the value down.
//
// A row is made blank and shows a control from its first update on. It is
// kept by control id and reused: an update with the inputs it already shows
// only swaps its callbacks, so text being typed is never disturbed, and an
// update for another control of the same id reshapes it in place.
class StoryControlRow : public Gtk::Box {
  public:
    using Change = std::function<Result<void>(const std::optional<std::string>& value)>;

    struct Inputs {
        StoryControl control;
        std::optional<std::string> override;
        std::optional<std::string> inherited;
        // What a draft is typed against (the edited item); none for menus and checkboxes.
        std::optional<Uuid> resetIdentity;
        bool enabled = true;
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };

    StoryControlRow();
    ~StoryControlRow() override;
    StoryControlRow(const StoryControlRow&) = delete;
    StoryControlRow& operator=(const StoryControlRow&) = delete;

    // `draftSession` (may be null) must outlive the row's use of it: it is
    // the tab's, which outlives every inspector view.
    void update(Inputs inputs, InspectorDraftSession* draftSession, Change onChange);

    bool hasControl() const { return m_inputs.has_value(); }
    // The control shown; only meaningful once `hasControl()`.
    const StoryControl& control() const { return m_inputs->control; }
    const StoryControlPresentation& presentation() const { return m_presentation; }
    // How many updates changed what the row shows; equal inputs do not count.
    int configurations() const { return m_configurations; }

    // The typed draft while it still belongs to what the row shows, else the value's own text.
    std::string displayedDraft() const;
    // What Return and the apply button do: the field's text as a typed value.
    void commitDraft();

    // The editor's text field (kinds without options but boolean), for tests.
    Gtk::Entry* entry() { return m_entry.get(); }
    Gtk::CheckButton* checkButton() { return m_check.get(); }
    // The editor of a control with options.
    StoryOptionButton* menu() { return m_menu.get(); }
    // The widgets below are made the first time a control needs them (most
    // rows never show a lock or a refusal), or when asked for.
    Gtk::Button& resetButton();
    // Opens and closes the description popover; hidden for controls without a description.
    Gtk::Button& infoButton();
    StoryDescriptionPopover* descriptionPopover() { return m_description.get(); }
    // None until a locked control was shown.
    const Gtk::Widget* lock() const { return m_lock.get(); }
    Gtk::Button* applyButton() { return m_apply.get(); }
    Gtk::Label& refusal();

  private:
    void configureControl();
    void buildEditor(StoryControlRowKind kind);
    void showValue();
    void showEntryText(const std::string& text);
    void typed();
    void report(Result<std::string> encoded);
    void updateApplyState();
    bool editable() const;
    void toggleDescription();
    void showRefusal(const std::optional<std::string>& message);
    Gtk::Box& lockBadge();

    std::optional<Inputs> m_inputs;
    StoryControlPresentation m_presentation;
    InspectorDraftSession* m_draftSession = nullptr;
    Change m_onChange;
    std::shared_ptr<InspectorDraftValue> m_draft = std::make_shared<InspectorDraftValue>();
    int m_configurations = 0;
    // Set while the row itself writes into its editors, whose signals then report nothing.
    bool m_showing = false;

    Gtk::Box m_line{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Label m_name;
    std::unique_ptr<Gtk::Button> m_info;
    std::unique_ptr<StoryDescriptionPopover> m_description;
    Gtk::Box m_infoSpacer;
    std::unique_ptr<StoryOptionButton> m_menu;
    std::unique_ptr<Gtk::CheckButton> m_check;
    std::unique_ptr<Gtk::Box> m_field;
    std::unique_ptr<Gtk::Entry> m_entry;
    std::unique_ptr<Gtk::Button> m_apply;
    Gtk::Box m_trailing;
    std::unique_ptr<Gtk::Box> m_lock;
    std::unique_ptr<Gtk::Button> m_reset;
    std::unique_ptr<Gtk::Label> m_refusal;
};

} // namespace morvex
