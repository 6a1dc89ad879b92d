#pragma once

#include "inspector/InspectorMenu.h"
#include "platform/Error.h"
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
class StoryControlRow : public Gtk::Box {
  public:
    using Change = std::function<Result<void>(const std::optional<std::string>& value)>;

    StoryControlRow(StoryControl control, Change onChange);
    StoryControlRow(const StoryControlRow&) = delete;
    StoryControlRow& operator=(const StoryControlRow&) = delete;

    const StoryControl& control() const { return m_control; }
    // Shows the value the item resolves to. Typing in progress stays until
    // the value it was typed against changes.
    void show(const std::optional<std::string>& override, const std::optional<std::string>& inherited);

    // The editor's text field (kinds without options but boolean), for tests.
    Gtk::Entry* entry() { return m_entry.get(); }
    Gtk::CheckButton* checkButton() { return m_check.get(); }
    InspectorMenu* menu() { return m_menu.get(); }
    Gtk::Button& resetButton() { return m_reset; }
    Gtk::Button* applyButton() { return m_apply.get(); }
    const Gtk::Label& refusal() const { return m_refusal; }
    // What Return and the apply button do: the field's text as a typed value.
    void commitDraft();

  private:
    void report(Result<std::string> encoded);
    void updateApplyState();

    StoryControl m_control;
    Change m_onChange;
    StoryControlPresentation m_presentation;
    bool m_showing = false;
    Gtk::Box m_line{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Label m_name;
    std::unique_ptr<InspectorMenu> m_menu;
    std::unique_ptr<Gtk::CheckButton> m_check;
    std::unique_ptr<Gtk::Box> m_field;
    std::unique_ptr<Gtk::Entry> m_entry;
    std::unique_ptr<Gtk::Button> m_apply;
    Gtk::Label m_lock;
    Gtk::Button m_reset;
    Gtk::Label m_refusal;
};

} // namespace morvex
