#pragma once

#include "platform/Error.h"
#include "platform/ObserverList.h"
#include "platform/Uuid.h"
#include "workspace/controller/WorkspaceDocumentController.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

class WorkspaceHub;
struct WorkspaceEnvelope;

// The application's road for a document fetched from a workspace: show it in
// a tab (an existing tab that shows it already comes forward) and answer
// whether that worked. `origin` is the workspace server's address.
using OpenWorkspaceDocument =
    std::function<void(const WorkspaceEnvelope& envelope, const Uuid& id, const std::string& origin,
                       std::function<void(Result<void>)> done)>;

// The sheet of one tab through which a canvas is opened from a workspace or
// the tab's canvas is saved into one as a new workspace file. The mode comes
// from the controller's panel (open: the workspace's file list; save, or
// none: a name field and a save button); the sheet is meant to be shown while
// the panel is set and taken down when it becomes empty, which "Cancel", a
// successful open and a successful save all do; the owner takes it down on a
// later turn of the main loop, since the panel may empty inside one of the
// sheet's own signals. What the sheet lists and the failure it shows live
// only as long as the sheet.
class WorkspaceFilesSheet : public Gtk::Box {
  public:
    static constexpr int kWidth = 470;

    struct Actions {
        // Hands a fetched document to the application; none: a fetched
        // document goes nowhere.
        OpenWorkspaceDocument openDocument;
        // "Workspace settings…": opens the application's settings window.
        std::function<void()> openSettings;
    };

    // Lists and opens through WorkspaceHub::shared().
    explicit WorkspaceFilesSheet(std::shared_ptr<WorkspaceDocumentController> controller,
                                 Actions actions = {});
    WorkspaceFilesSheet(std::shared_ptr<WorkspaceDocumentController> controller, WorkspaceHub& hub,
                        Actions actions = {});
    ~WorkspaceFilesSheet() override;
    WorkspaceFilesSheet(const WorkspaceFilesSheet&) = delete;
    WorkspaceFilesSheet& operator=(const WorkspaceFilesSheet&) = delete;

    void setActions(Actions actions);

    // False while a list request, an open or the controller's save runs: the
    // window refuses to be closed by the user then.
    bool canDismiss() const;
    // Lists the selected workspace again (in open mode); also done when the
    // sheet is first mapped and when another workspace is selected.
    void load();

  private:
    struct State;

    void build();
    void appeared();
    void selectionChanged();
    // Brings every widget in line with the controller, the hub and the state.
    void refresh();
    void rebuildPicker();
    void pickerChanged();
    void rebuildFiles();
    void open(std::size_t fileIndex);
    void save();
    void cancel();

    std::shared_ptr<WorkspaceDocumentController> m_controller;
    WorkspaceHub& m_hub;
    Actions m_actions;
    // Running requests hold it weakly and find out whether the sheet is gone.
    std::shared_ptr<State> m_state;

    Gtk::Label m_heading;
    Gtk::Button m_cancelButton{"Cancel"};
    Gtk::Box m_noWorkspace{Gtk::Orientation::VERTICAL};
    Gtk::Box m_pickerRow{Gtk::Orientation::HORIZONTAL};
    Gtk::DropDown m_picker;
    std::vector<std::string> m_pickerOrigins;
    bool m_updatingPicker = false;
    Gtk::Box m_openForm{Gtk::Orientation::VERTICAL};
    Gtk::Label m_emptyLabel;
    Gtk::ScrolledWindow m_filesScroller;
    Gtk::Box m_fileRows{Gtk::Orientation::VERTICAL};
    Gtk::Button m_refreshButton{"Refresh"};
    Gtk::Box m_saveForm{Gtk::Orientation::VERTICAL};
    Gtk::Entry m_titleField;
    Gtk::Button m_saveButton;
    Gtk::Spinner m_spinner;
    Gtk::Label m_failureLabel;
    ObserverList<>::Subscription m_connectionsSubscription;
    ObserverList<>::Subscription m_selectionSubscription;
    WorkspaceDocumentController::Subscription m_controllerSubscription;
};

// The sheet in a modal window over a document window: closing the window
// clears the controller's panel, and is refused while canDismiss() is false.
// The owner takes the window down once the panel is empty.
class WorkspaceFilesSheetWindow : public Gtk::Window {
  public:
    WorkspaceFilesSheetWindow(Gtk::Window& parent, std::shared_ptr<WorkspaceDocumentController> controller,
                              WorkspaceFilesSheet::Actions actions = {});
    WorkspaceFilesSheetWindow(Gtk::Window& parent, std::shared_ptr<WorkspaceDocumentController> controller,
                              WorkspaceHub& hub, WorkspaceFilesSheet::Actions actions = {});

    WorkspaceFilesSheet& sheet() { return m_sheet; }

  private:
    void setUp(Gtk::Window& parent);

    std::shared_ptr<WorkspaceDocumentController> m_controller;
    WorkspaceFilesSheet m_sheet;
};

} // namespace morvex
