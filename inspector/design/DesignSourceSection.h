#pragma once

#include "document/CanvasRecords.h"
#include "store/AppStore.h"

#include <cstdint>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>
#include <gtkmm/textview.h>
#include <memory>
#include <optional>
#include <string>

namespace morvex {

struct FrameSourceFileFacts;

// The inspected item's own source, editable as text: an HTML item's markup
// or a design page's React source, saved back as one undo step. For an HTML
// item also how heavy its markup is, which linked assets are gone, the
// portable HTML export and whether the project's stylesheet applies.
// The file checks and the export run on workers; the section only shows
// what they report.
class DesignSourceSection : public Gtk::Box {
  public:
    explicit DesignSourceSection(AppStore& store);
    ~DesignSourceSection() override;

    using Gtk::Box::show;
    // Shows `item`. The editor's text is replaced only when another item is
    // shown or the stored source changed, so a draft survives other redraws.
    void show(const CanvasNode& item);

    // True from the start of an export until it ends in any way.
    bool isExporting() const { return m_exporting; }
    // True while a look at the frame's files has not reported back.
    bool isCheckingFiles() const { return m_checksInFlight > 0; }

    Gtk::Label& statusLabel() { return m_statusLabel; }
    Gtk::Label& summaryLabel() { return m_summary; }
    Gtk::Label& missingAssetsLabel() { return m_missingAssets; }
    Gtk::TextView& sourceEditor() { return m_editor; }
    Gtk::Button& saveButton() { return m_save; }
    Gtk::Button& exportButton() { return m_export; }
    Gtk::Switch& projectStylesSwitch() { return m_projectStyles; }
    Gtk::Label& projectStylesWarningLabel() { return m_stylesWarning; }

  private:
    void save();
    void startExport();
    void finishExport();
    void setProjectStyles(bool on);
    void checkFiles();
    void showFileFacts(const FrameSourceFileFacts& facts);
    void updateExportButton();

    AppStore& m_store;
    // Dropped with the section, so a late worker report finds nobody home.
    std::shared_ptr<DesignSourceSection*> m_alive;
    std::optional<CanvasNode> m_item;
    // What the editor was last loaded from: another item or another stored
    // text reloads it.
    std::optional<Uuid> m_loadedID;
    std::string m_loadedSource;
    // Every file check asked for counts up; only the newest one's report is shown.
    std::uint64_t m_fileCheck = 0;
    int m_checksInFlight = 0;
    // The inputs of the last file check, so an unchanged frame is not looked at again.
    std::string m_fileCheckKey;
    bool m_exporting = false;
    bool m_showingSwitch = false;

    Gtk::Box m_status{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Image m_statusIcon;
    Gtk::Label m_statusLabel;
    Gtk::Label m_summary;
    Gtk::Label m_missingAssets;
    Gtk::ScrolledWindow m_editorScroll;
    Gtk::TextView m_editor;
    Gtk::Button m_save{"Save changes"};
    Gtk::Button m_export;
    Gtk::Box m_switchRow{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Label m_switchLabel{"Use project styles"};
    Gtk::Switch m_projectStyles;
    Gtk::Label m_stylesWarning;
};

} // namespace morvex
