#pragma once

#include "agent/AgentConversation.h"
#include "agent/AgentProvider.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <optional>

namespace morvex {

class AppStore;
class AgentComposerToolbar;
class AgentPermissionCardView;

// The foot of the agent panel: the waiting permission request, the offer to
// draft a comment-resolution prompt, the attached canvas item, the draft
// editor (Return sends, Shift-Return and Alt-Return break the line), the
// toolbar row and one status line. The draft lives in the conversation, so
// it outlives the panel.
class AgentComposerView : public Gtk::Box {
  public:
    struct Panel {
        std::function<AgentProvider()> provider;
        std::function<bool()> choosingProject;
        std::function<bool()> dictating;
        std::function<void()> toggleSetup;
    };

    AgentComposerView(AgentConversation& conversation, AppStore& store, Panel panel);
    ~AgentComposerView() override;

    // Brings everything up to date with the conversation, the store and the panel.
    void update();

    bool canSend() const;
    // Sends the draft with the attachment when it may be sent.
    void send();
    void focusDraft();

    const std::optional<AgentCanvasSelection>& attachment() const { return m_attachment; }
    void setAttachment(std::optional<AgentCanvasSelection> attachment);

    Gtk::TextView& draftEditor() { return m_editor; }
    // The card of the first waiting approval; null when none waits.
    AgentPermissionCardView* approvalCard() { return m_card; }
    // The toolbar row: provider, options, attachments, send and stop.
    AgentComposerToolbar* toolbar() { return m_toolbar; }
    Gtk::Label& placeholder() { return m_placeholder; }
    // The setup status line's button; hidden while it has nothing to say.
    Gtk::Button& setupStatus() { return m_setupStatus; }
    Gtk::Button& resolutionSuggestion() { return m_resolution; }

  private:
    void updateApproval();
    void updateDraftFromConversation();
    void updateEditorHeight();
    void updateStatus();
    void updateAttachment();

    AgentConversation& m_conversation;
    AppStore& m_store;
    Panel m_panel;
    std::optional<AgentCanvasSelection> m_attachment;
    bool m_applyingDraft = false;

    Gtk::Box m_approvalSlot{Gtk::Orientation::VERTICAL, 8};
    AgentPermissionCardView* m_card = nullptr;
    Gtk::Button m_resolution;
    Gtk::Label m_resolutionLabel;
    Gtk::Box m_input{Gtk::Orientation::VERTICAL, 8};
    Gtk::Box m_chip{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Label m_chipTitle;
    Gtk::Overlay m_editorOverlay;
    Gtk::ScrolledWindow m_editorScroller;
    Gtk::TextView m_editor;
    Gtk::Label m_placeholder;
    Gtk::Box m_toolbarRow{Gtk::Orientation::HORIZONTAL, 8};
    AgentComposerToolbar* m_toolbar = nullptr;
    Gtk::Button m_setupStatus;
    Gtk::Label m_setupStatusText;
};

} // namespace morvex
