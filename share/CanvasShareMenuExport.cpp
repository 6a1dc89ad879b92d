/*
 * Exports canvas items as a PNG, to the clipboard or a file, or as an HTML file, and builds the
 * page that offers this. exportItems() decides which nodes are meant; exportPNG() finds the
 * destination, renderPNG() keeps the popover's state around the work, and deliverPNG() does the
 * work without needing the popover. HTML is generated at once and only its writing runs in the
 * background. Failures end in m_error, which the next rebuild shows if the popover is still there.
 */
#include "document/CanvasHTMLExporter.h"
#include "document/CanvasModel.h"
#include "platform/BackgroundFileWrite.h"
#include "share/CanvasShareMenu.h"
#include "share/ExportRules.h"
#include "share/ShareViewStyle.h"

#include <gdkmm/clipboard.h>
#include <gdkmm/contentprovider.h>
#include <gdkmm/display.h>
#include <glibmm/bytes.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stringlist.h>

namespace morvex {

using namespace share_views;

namespace {

// Replaces what the general clipboard held with the PNG image.
void putPNGOnClipboard(const std::vector<std::uint8_t>& png) {
    // With no display the image is dropped silently.
    auto display = Gdk::Display::get_default();
    if (!display) return;
    // Glib::Bytes::create copies the data, so the clipboard content does not depend on the vector,
    // which is freed after the render callback.
    auto bytes = Glib::Bytes::create(png.data(), png.size());
    display->get_clipboard()->set_content(Gdk::ContentProvider::create("image/png", bytes));
}

// Renders the items and hands the PNG over: to the clipboard without a
// destination, else to that file. Nothing of it depends on the popover, which
// may be gone before the render ends; `finished` hears whether the clipboard
// got the image, or the failure.
void deliverPNG(const ShareServices& services, std::vector<CanvasNode> nodes,
                std::optional<std::filesystem::path> destination,
                std::function<void(Result<bool>)> finished) {
    // Here the answer comes before this call returns, so a caller must set its progress state
    // first, as renderPNG() does.
    if (!services.exportPNG) return finished(fail("Couldn\u2019t create PNG."));
    services.exportPNG(std::move(nodes), [&queue = services.queue, destination = std::move(destination),
                                          finished](Result<std::vector<std::uint8_t>> png) {
        if (!png) return finished(std::unexpected(png.error()));
        if (!destination) {
            putPNGOnClipboard(*png);
            return finished(true);
        }
        // The string is only a byte container here; built from a range, it keeps zero bytes inside
        // the PNG.
        writeFileAtomicallyInBackground(queue, *destination, std::string(png->begin(), png->end()),
                                        [finished](Result<void> written) {
                                            if (!written) return finished(std::unexpected(written.error()));
                                            // False is a success too: it says the image went to a
                                            // file, so no "Copied" mark is due.
                                            finished(false);
                                        });
    });
}

} // namespace

// Worked out from the live selection on each call, so the page and a later click may see different
// nodes if the selection changed in between.
std::vector<CanvasNode> CanvasShareMenu::exportItems() const {
    return exportNodes(m_store.model().items(), m_store.canvasView().selectedNodeIDs(), m_entireCanvas);
}

// Depends on the selection's size alone; m_entireCanvas plays no part, as this text names the
// first choice in the picker even when the second is chosen.
std::string CanvasShareMenu::exportScopeText() const {
    return exportScope(m_store.canvasView().selectedNodeIDs().size());
}

void CanvasShareMenu::buildExportPage(Gtk::Box& page) {
    auto nodes = exportItems();
    bool hasSelection = !m_store.canvasView().selectedNodeIDs().empty();

    auto* include = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    include->append(makeLabel("Include", {kCaption}, false));
    std::vector<Glib::ustring> options{exportScopeText()};
    // Without a selection there is just one choice, so index 1 exists only when something is
    // selected.
    if (hasSelection) options.emplace_back("Current page");
    auto* picker = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(options));
    picker->set_name("share-export-scope");
    picker->set_hexpand(true);
    // With three nodes selected and m_entireCanvas set, this gives index 1. Once the selection is
    // empty it gives 0, while the flag itself is kept.
    picker->set_selected(hasSelection && m_entireCanvas ? 1 : 0);
    picker->set_sensitive(!m_exporting);
    // Connected after set_selected(), so setting the initial choice does not count as a change by
    // the user. The rebuild is put off because it destroys this picker, whose signal is still
    // being handled.
    picker->property_selected().signal_changed().connect([this, picker] {
        m_entireCanvas = picker->get_selected() == 1;
        scheduleRebuild();
    });
    include->append(*picker);
    page.append(*include);

    auto& items = makeLabel(exportItemLine(nodes), {kCaption});
    items.set_name("share-export-items");
    page.append(items);
    if (nodes.size() >= 2) page.append(makeLabel("Combined into one file", {kCaption}));

    bool hasItems = !nodes.empty();
    bool html = exportsAsHTML(nodes);
    auto* pngRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    pngRow->set_homogeneous(true);
    pngRow->append(makeActionButton(m_copied.shows(std::string(kPNGCopyKey)) ? "Copied" : "Copy PNG",
                                    [this] { exportPNG(false); }));
    pngRow->append(makeActionButton("Save PNG\u2026", [this] { exportPNG(true); }));
    // Turning off the row turns off both buttons in it.
    pngRow->set_sensitive(!m_exporting && hasItems);
    page.append(*pngRow);

    auto& saveHTML = makeActionButton("Save HTML\u2026", [this] { exportHTML(); });
    saveHTML.set_sensitive(!m_exporting && hasItems && html);
    page.append(saveHTML);
    if (!html) page.append(makeLabel("HTML unavailable for live components", {kCaption}));
    if (!hasItems) page.append(makeLabel("No frames on this page.", {kCaption}));
    // exportHTML() does not set this flag, so the progress line speaks of PNG only.
    if (m_exporting) {
        auto* progress = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        auto* spinner = Gtk::make_managed<Gtk::Spinner>();
        spinner->start();
        progress->append(*spinner);
        progress->append(makeLabel("Preparing PNG\u2026", {kCaption}, false));
        page.append(*progress);
    }
}

// Fixes the nodes at the click, so a selection changed while the file panel is open does not alter
// what is written. The clipboard path needs no panel and renders straight away.
void CanvasShareMenu::exportPNG(bool download) {
    if (m_exporting) return;
    auto nodes = exportItems();
    if (!download) return renderPNG(std::move(nodes), std::nullopt);
    if (!m_services.choosePNGLocation) return;
    auto name = exportFileName(nodes, m_store.model().title(), ".png");
    std::weak_ptr<bool> alive = m_alive;
    // The services are copied into the callback because the popover's own copy may be gone when a
    // place is chosen; mutable lets the nodes be moved on from the capture.
    m_services.choosePNGLocation(name, [this, alive, services = m_services, nodes = std::move(nodes)](
                                           std::optional<std::filesystem::path> place) mutable {
        // No place means the panel was cancelled, and nothing changes.
        if (!place) return;
        // The popover may have closed while the panel was up; the file is
        // still written.
        if (alive.expired())
            return deliverPNG(services, std::move(nodes), std::move(place), [](Result<bool>) {});
        renderPNG(std::move(nodes), std::move(place));
    });
}

// Marks the popover busy before handing over the work, since deliverPNG() may fail within the
// call; setting the flag afterwards would leave it on. The old mark is cleared so that it cannot
// be taken for this export's result.
void CanvasShareMenu::renderPNG(std::vector<CanvasNode> nodes,
                                std::optional<std::filesystem::path> destination) {
    setExporting(true);
    m_copied.clear();
    m_error.reset();
    scheduleRebuild();
    std::weak_ptr<bool> alive = m_alive;
    deliverPNG(m_services, std::move(nodes), std::move(destination), [this, alive](Result<bool> delivered) {
        if (alive.expired()) return;
        // There are three outcomes: an error gives its message, true gives the "Copied" mark, and
        // false, a written file, leaves neither.
        if (!delivered)
            m_error = delivered.error().message;
        else if (*delivered)
            m_copied.hold(std::string(kPNGCopyKey));
        setExporting(false);
        scheduleRebuild();
    });
}

void CanvasShareMenu::exportHTML() {
    auto nodes = exportItems();
    std::set<Uuid> ids;
    for (const auto& node : nodes)
        ids.insert(node.id);
    // Generated before a place is asked for, so a failure shows on the page and no file panel
    // opens.
    auto page = CanvasHTMLExporter::document(nodes, ids);
    if (!page) {
        m_error = page.error().message;
        return scheduleRebuild();
    }
    std::weak_ptr<bool> alive = m_alive;
    m_store.chooseHTMLExportLocation(exportFileName(nodes, m_store.model().title(), ".html"),
                                     [this, alive, &queue = m_services.queue,
                                      text = std::move(*page)](std::optional<std::filesystem::path> place) {
                                         if (!place) return;
                                         writeFileAtomicallyInBackground(
                                             queue, *place, text, [this, alive](Result<void> written) {
                                                 // A successful write needs no notice. A failure is
                                                 // shown only while the popover exists; the weak
                                                 // pointer is tested before m_error is touched.
                                                 if (written || alive.expired()) return;
                                                 m_error = written.error().message;
                                                 scheduleRebuild();
                                             });
                                     });
}

// Like setInviting(), changes the flag before isBusy() is read again and leaves the redraw to the
// caller.
void CanvasShareMenu::setExporting(bool exporting) {
    m_exporting = exporting;
    updateDismissible();
}

} // namespace morvex
