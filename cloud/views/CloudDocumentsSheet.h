#pragma once

#include "cloud/controller/CloudDocumentController.h"
#include "platform/ObserverList.h"
#include "platform/Uuid.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/expander.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/window.h>
#include <memory>
#include <optional>
#include <sigc++/connection.h>
#include <string>
#include <vector>

namespace morvex {

class MorvexCloud;
struct CloudDocumentRow;
struct CloudDocumentSummary;
struct CloudTeam;

// What the window does for the sheet's choices that leave the cloud.
struct CloudDocumentsSheetActions {
    // Save the canvas to a workspace instead; the pending after-save action
    // is the window's to move.
    std::function<void()> saveToWorkspace = {};
    // Save the canvas as a file on this computer instead.
    std::function<void()> saveLocally = {};
    // Open a fetched cloud file in a tab.
    std::function<void(const CloudDocumentRow&)> openDocument = {};
};

// The content of the modal cloud sheet of a document window: where an
// unsaved canvas goes, saving to the cloud under a name and an owner,
// opening a cloud file, browser sign-in and sign-out, and the account's
// origin. The panel comes from the tab's controller; what it shows of the
// account follows the one shared cloud account, so every window's sheet
// shows the same sign-in state. Its form state lives as long as the sheet.
//
// The sheet never removes itself: its choices set the controller's panel to
// none, and whoever presents it (CloudDocumentsSheetPresenter) takes it away.
class CloudDocumentsSheet : public Gtk::Box {
  public:
    static constexpr int kWidth = 420;
    static constexpr int kListMaximumHeight = 300;
    static constexpr std::string_view kDestinationTitle = "Where do you want to save this canvas?";

    // The account and the controller must outlive the sheet. It opens at
    // once: the name and origin fields are filled and, for a panel other
    // than `destination`, the first load starts.
    CloudDocumentsSheet(std::shared_ptr<CloudDocumentController> controller, MorvexCloud& cloud,
                        CloudDocumentsSheetActions actions);
    ~CloudDocumentsSheet() override;
    CloudDocumentsSheet(const CloudDocumentsSheet&) = delete;
    CloudDocumentsSheet& operator=(const CloudDocumentsSheet&) = delete;

    // Whether the platform may dismiss the sheet now (not while saving or
    // while a browser sign-in waits).
    bool canDismiss() const;
    // A load or a file fetch runs.
    bool loading() const { return m_loading; }

  private:
    struct State;

    void build();
    void open();
    void render();
    void setLoading(bool loading);
    void showTeams();
    void showRows();
    std::optional<Uuid> selectedTeam() const;
    void load();
    void signIn();
    void fetch(const Uuid& id);
    void save();
    void close();
    std::optional<std::string> message() const;

    std::shared_ptr<CloudDocumentController> m_controller;
    MorvexCloud& m_cloud;
    CloudDocumentsSheetActions m_actions;
    // Completions hold this weakly: what they write is dropped with the sheet.
    std::shared_ptr<State> m_state;
    bool m_loading = false;
    std::optional<CloudDocumentController::Panel> m_shownPanel;

    Gtk::Box m_header{Gtk::Orientation::HORIZONTAL};
    Gtk::Label m_title;
    Gtk::Button m_closeButton;
    Gtk::Box m_destination{Gtk::Orientation::VERTICAL, 8};
    Gtk::Button m_saveLocallyButton;
    Gtk::Button m_saveToWorkspaceButton;
    Gtk::Box m_signIn{Gtk::Orientation::VERTICAL, 8};
    Gtk::Label m_signInPrompt;
    Gtk::Button m_signInButton;
    Gtk::Button m_cancelSignInButton;
    Gtk::Expander m_serverExpander;
    Gtk::Entry m_serverField;
    Gtk::Box m_account{Gtk::Orientation::HORIZONTAL};
    Gtk::Label m_accountLabel;
    Gtk::Button m_signOutButton;
    Gtk::Box m_list{Gtk::Orientation::VERTICAL, 8};
    Gtk::Label m_emptyList;
    Gtk::ScrolledWindow m_listScroller;
    Gtk::Box m_listEntries{Gtk::Orientation::VERTICAL, 4};
    Gtk::Button m_refreshButton;
    Gtk::Box m_saveForm{Gtk::Orientation::VERTICAL, 8};
    Gtk::Entry m_titleField;
    Gtk::Box m_ownerRow{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Label m_ownerLabel;
    Gtk::DropDown m_ownerPicker;
    Glib::RefPtr<Gtk::StringList> m_ownerNames;
    Gtk::Button m_saveButton;
    Gtk::Label m_storybookNote;
    Gtk::Spinner m_progress;
    Gtk::Label m_message;

    CloudDocumentController::Subscription m_controllerObserver;
    ObserverList<>::Subscription m_userObserver;
    ObserverList<>::Subscription m_authenticatingObserver;
};

// Presents the cloud sheet over a document window while the tab's
// controller asks for a panel, and takes it away when the panel goes. When
// the sheet has gone it resets the copy mode, drops the pending after-save
// action and reschedules the automatic save. The platform's own dismissal
// (Escape, the window manager's close) sets the panel to none, unless a save
// runs or a sign-in waits.
class CloudDocumentsSheetPresenter {
  public:
    CloudDocumentsSheetPresenter(Gtk::Window& parent, std::shared_ptr<CloudDocumentController> controller,
                                 MorvexCloud& cloud, CloudDocumentsSheetActions actions);
    ~CloudDocumentsSheetPresenter();
    CloudDocumentsSheetPresenter(const CloudDocumentsSheetPresenter&) = delete;
    CloudDocumentsSheetPresenter& operator=(const CloudDocumentsSheetPresenter&) = delete;

    // The sheet's window while it is shown, else null.
    Gtk::Window* sheetWindow() const { return m_window.get(); }
    CloudDocumentsSheet* sheet() const { return m_sheet.get(); }

  private:
    void follow();
    void present();
    void dismiss();

    Gtk::Window& m_parent;
    std::shared_ptr<CloudDocumentController> m_controller;
    MorvexCloud& m_cloud;
    CloudDocumentsSheetActions m_actions;
    std::unique_ptr<Gtk::Window> m_window;
    std::unique_ptr<CloudDocumentsSheet> m_sheet;
    sigc::connection m_pendingDismissal;
    CloudDocumentController::Subscription m_observer;
};

} // namespace morvex
