#pragma once

#include "workspace/client/WorkspaceRecords.h"
#include "workspace/client/WorkspaceWebLinks.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

class WorkspaceHub;

// "Manage web links" of one saved workspace: the canvases it publishes as
// read-only web pages, each with its link to copy and a way to switch the
// link off. It lists whatever the server answers; who may switch off which
// link is the server's rule, and a refusal shows as its message. Everything
// it holds (the list, the message line, which link was copied) lives as long
// as the sheet, which lists again each time it is mapped.
class WorkspaceWebLinksSheet : public Gtk::Box {
  public:
    static constexpr int kWidth = 330;
    static constexpr int kHeight = 420;

    // `close` runs on "Close"; none: the button does nothing.
    WorkspaceWebLinksSheet(WorkspaceConnectionProfile profile, WorkspaceHub& hub,
                           std::function<void()> close);
    ~WorkspaceWebLinksSheet() override;
    WorkspaceWebLinksSheet(const WorkspaceWebLinksSheet&) = delete;
    WorkspaceWebLinksSheet& operator=(const WorkspaceWebLinksSheet&) = delete;

    const std::vector<WorkspacePublishedFile>& files() const;
    bool isBusy() const;
    const std::optional<std::string>& error() const;
    // Lists the workspace's web links again ("Refresh").
    void load();

  private:
    struct State;

    void build();
    void refresh();
    void rebuildFiles();
    void copyLink(const WorkspacePublishedFile& file);
    void disableLink(const Uuid& fileID);

    WorkspaceConnectionProfile m_profile;
    WorkspaceHub& m_hub;
    std::function<void()> m_close;
    // Answers find out through it whether the sheet is gone.
    std::shared_ptr<State> m_state;

    Gtk::Button m_refreshButton;
    Gtk::Label m_errorLabel;
    Gtk::Label m_countLabel;
    Gtk::Label m_emptyLabel;
    Gtk::ScrolledWindow m_scroller;
    Gtk::Box m_rows{Gtk::Orientation::VERTICAL, 14};
};

// The sheet in a modal window of its own over `parent`; "Close" and the
// window's own close button hide it. The owner destroys it once hidden.
class WorkspaceWebLinksWindow : public Gtk::Window {
  public:
    WorkspaceWebLinksWindow(Gtk::Window* parent, WorkspaceConnectionProfile profile, WorkspaceHub& hub);

    WorkspaceWebLinksSheet& sheet() { return m_sheet; }

  private:
    WorkspaceWebLinksSheet m_sheet;
};

} // namespace morvex
