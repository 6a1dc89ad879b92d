/*
 * Shows the desktop's native file choosers and hands the chosen local paths to a callback. A show
 * function builds a panel, sets it up, connects a response handler and returns at once; the answer
 * comes later through `done`. Until then a strong reference in the list behind openPanels() keeps
 * the panel alive, and the handler gives it up through release(). A cancelled panel and a pick
 * without a local path both end in an empty answer, so `done` runs either way. The list is a plain
 * static without a lock, so panels belong on the main loop's thread.
 */
#include "app/FilePanels.h"

#include "app/DocumentType.h"

#include <giomm/file.h>
#include <giomm/liststore.h>
#include <glibmm/main.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/window.h>

namespace morvex {

namespace {

// The panels on screen; let go on the turn after they answered.
std::vector<Glib::RefPtr<Gtk::FileChooserNative>>& openPanels() {
    // Static, so the references outlive the show function that made the panel. Without them the
    // last reference would go when that function returns, and the chooser would close before
    // anyone answers.
    static std::vector<Glib::RefPtr<Gtk::FileChooserNative>> panels;
    return panels;
}

// Registers the new panel in openPanels() before returning it, so the caller must show it and have
// its response handler call release(), or the entry stays in the list.
Glib::RefPtr<Gtk::FileChooserNative> makePanel(Gtk::Window* parent, const Glib::ustring& title,
                                               Gtk::FileChooser::Action action, const Glib::ustring& accept) {
    auto panel = Gtk::FileChooserNative::create(title, action, accept, "Cancel");
    if (parent) panel->set_transient_for(*parent);
    panel->set_modal(true);
    openPanels().push_back(panel);
    // A folder panel leaves here without a filter, because the document pattern and type describe
    // files, not folders.
    if (action == Gtk::FileChooser::Action::SELECT_FOLDER) return panel;
    auto filter = Gtk::FileFilter::create();
    filter->set_name("Morvex documents");
    // Rules of one filter are alternatives: a file is listed when its name fits the pattern or its
    // type fits the MIME type.
    filter->add_pattern(kDocumentPattern);
    filter->add_mime_type(kDocumentMimeType);
    panel->add_filter(filter);
    panel->set_filter(filter);
    return panel;
}

// Built apart from makePanel() because it offers image formats in place of the document filter.
Glib::RefPtr<Gtk::FileChooserNative> makeImagePanel(Gtk::Window* parent) {
    auto panel =
        Gtk::FileChooserNative::create("Insert image", Gtk::FileChooser::Action::OPEN, "Insert", "Cancel");
    if (parent) panel->set_transient_for(*parent);
    panel->set_modal(true);
    panel->set_select_multiple(false);
    openPanels().push_back(panel);
    auto images = Gtk::FileFilter::create();
    images->set_name("Images");
    // Takes the formats from the image loaders installed with GdkPixbuf, so the list can differ
    // between computers.
    images->add_pixbuf_formats();
    panel->add_filter(images);
    panel->set_filter(images);
    return panel;
}

// The panel is still emitting its response signal when this is called, and dropping the last
// reference there would destroy it together with the running handler. The idle turn comes after
// the emission. The pointer is only compared, not followed, so an entry already gone simply
// matches nothing.
void release(Gtk::FileChooserNative* panel) {
    Glib::signal_idle().connect_once(
        [panel] { std::erase_if(openPanels(), [panel](const auto& open) { return open.get() == panel; }); });
}

// Shows a panel that answers one path, or none when cancelled.
void showForOnePath(const Glib::RefPtr<Gtk::FileChooserNative>& panel,
                    std::function<void(std::optional<std::filesystem::path>)> done) {
    // The handler is stored inside the panel's own signal, so capturing the RefPtr there would
    // make the panel keep itself alive for good. The raw pointer stays valid through the entry in
    // openPanels().
    auto* raw = panel.get();
    raw->signal_response().connect([raw, done = std::move(done)](int response) {
        std::optional<std::filesystem::path> chosen;
        // Any response but ACCEPT leaves `chosen` empty. So does a file with an empty path, such
        // as one on a remote location that is not mounted locally.
        if (response == static_cast<int>(Gtk::ResponseType::ACCEPT))
            if (auto file = raw->get_file(); file && !file->get_path().empty()) chosen = file->get_path();
        release(raw);
        done(std::move(chosen));
    });
    raw->show();
}

struct ExportFileType {
    std::string name;
    std::string mimeType;
    std::vector<std::string> patterns;
};

// A save panel that offers only files of `type`, proposing `name`.
void showExportPanel(Gtk::Window* parent, const Glib::ustring& title, const ExportFileType& type,
                     const std::string& name,
                     std::function<void(std::optional<std::filesystem::path>)> done) {
    auto panel = Gtk::FileChooserNative::create(title, Gtk::FileChooser::Action::SAVE, "Export", "Cancel");
    if (parent) panel->set_transient_for(*parent);
    panel->set_modal(true);
    openPanels().push_back(panel);
    auto filter = Gtk::FileFilter::create();
    filter->set_name(type.name);
    filter->add_mime_type(type.mimeType);
    for (const auto& pattern : type.patterns)
        filter->add_pattern(pattern);
    // add_filter() puts the filter among the choices, set_filter() makes it the active one.
    panel->add_filter(filter);
    panel->set_filter(filter);
    // The name goes in as given; no extension is appended here or to the answered path.
    panel->set_current_name(name);
    showForOnePath(panel, std::move(done));
}

} // namespace

void showOpenPanel(Gtk::Window* parent, std::function<void(std::vector<std::filesystem::path>)> done) {
    auto panel = makePanel(parent, "Open", Gtk::FileChooser::Action::OPEN, "Open");
    panel->set_select_multiple(true);
    auto* raw = panel.get();
    raw->signal_response().connect([raw, done = std::move(done)](int response) {
        std::vector<std::filesystem::path> chosen;
        if (response == static_cast<int>(Gtk::ResponseType::ACCEPT)) {
            auto files = raw->get_files();
            for (guint i = 0; i < files->get_n_items(); ++i) {
                // The chooser returns a generic list model, so items come out as plain objects and
                // need the cast. Items without a local path are skipped: three picks of which one
                // is remote answer two paths.
                auto file = std::dynamic_pointer_cast<Gio::File>(files->get_object(i));
                if (file && !file->get_path().empty()) chosen.emplace_back(file->get_path());
            }
        }
        release(raw);
        done(std::move(chosen));
    });
    raw->show();
}

void showSavePanel(Gtk::Window* parent, const std::string& name,
                   const std::optional<std::filesystem::path>& folder,
                   std::function<void(std::optional<std::filesystem::path>)> done) {
    auto panel = makePanel(parent, "Save", Gtk::FileChooser::Action::SAVE, "Save");
    panel->set_current_name(name);
    // A remembered folder that has since been deleted is passed over, and the panel starts where
    // it would by itself.
    if (folder && std::filesystem::is_directory(*folder))
        panel->set_current_folder(Gio::File::create_for_path(*folder));
    showForOnePath(panel, std::move(done));
}

void showHTMLSavePanel(Gtk::Window* parent, const std::string& name,
                       std::function<void(std::optional<std::filesystem::path>)> done) {
    showExportPanel(parent, "Export portable HTML", {"HTML documents", "text/html", {"*.html", "*.htm"}},
                    name, std::move(done));
}

void showPNGSavePanel(Gtk::Window* parent, const std::string& name,
                      std::function<void(std::optional<std::filesystem::path>)> done) {
    showExportPanel(parent, "Save PNG", {"PNG images", "image/png", {"*.png"}}, name, std::move(done));
}

void showFolderPanel(Gtk::Window* parent, const std::string& message, const std::string& confirm,
                     std::function<void(std::optional<std::filesystem::path>)> done) {
    auto panel = makePanel(parent, message, Gtk::FileChooser::Action::SELECT_FOLDER, confirm);
    panel->set_select_multiple(false);
    panel->set_create_folders(false);
    showForOnePath(panel, std::move(done));
}

void showImageOpenPanel(Gtk::Window* parent, std::function<void(std::optional<std::filesystem::path>)> done) {
    showForOnePath(makeImagePanel(parent), std::move(done));
}

} // namespace morvex
