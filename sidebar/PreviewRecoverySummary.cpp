/*
 * Builds the notices at the top of the Components tab from the store's state at the moment of
 * construction. Nothing here listens for later changes, so the sidebar makes a new summary on each
 * full presentation. The buttons hold the store by reference and ask it to act when clicked, so
 * the store must outlive them.
 */
#include "sidebar/PreviewRecoverySummary.h"

#include "inspector/InspectorDisclosureRow.h"
#include "sidebar/LibrarySidebarStyle.h"
#include "store/AppStore.h"

#include <gtkmm/spinner.h>

namespace morvex {

using namespace library_views;

namespace {

std::string needAttentionText(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " artboard" : " artboards") + " need attention";
}

Gtk::Widget& makeUpdatingLine() {
    auto& line = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    line.add_css_class("library-summary-busy");
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    // A spinner stands still until it is started; this one turns until the summary is replaced.
    spinner->start();
    line.append(*spinner);
    line.append(makeLabel("Updating previews…", {}));
    return line;
}

Gtk::Widget& makeAffectedBlock(AppStore& store, const std::vector<CanvasNode>& affected) {
    auto& block = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    block.add_css_class("library-summary-warning");
    block.append(makeLabel(needAttentionText(affected.size()), {"library-summary-count"}));

    auto& frames = *Gtk::make_managed<InspectorDisclosureRow>("Affected frames", std::nullopt, false);
    for (const auto& item : affected) {
        // The id is copied into the button's action because the vector of affected items is gone
        // once the constructor returns.
        auto& button = makePlainButton([&store, id = item.id] {
            store.setSelectedItemID(id);
            store.canvasView().select(id, true);
        });
        button.set_child(makeLabel(item.title, {"library-summary-item"}));
        frames.content().append(button);
    }
    block.append(frames);

    auto& copy = *Gtk::make_managed<Gtk::Button>("Copy repair prompt");
    copy.add_css_class("library-small");
    copy.set_halign(Gtk::Align::START);
    copy.signal_clicked().connect([&store] { store.copyAffectedPreviewPrompt(); });
    block.append(copy);
    return block;
}

} // namespace

PreviewRecoverySummary::PreviewRecoverySummary(AppStore& store) : Gtk::Box(Gtk::Orientation::VERTICAL, 0) {
    installStyle();
    // The update line wins over the affected block, so the two are not shown together: artboards
    // needing attention are listed only when no update is running.
    if (store.workspaceUpdating()) {
        append(makeUpdatingLine());
    } else if (auto affected = store.affectedPreviewItems(); !affected.empty()) {
        append(makeAffectedBlock(store, affected));
    }
    // Independent of the branch above: the button can stand below either notice or alone. With no
    // update, no affected items and a count of 0 nothing is appended, which is what isEmpty()
    // tests.
    if (auto count = store.propertyReview().size(); count > 0) {
        auto& review =
            *Gtk::make_managed<Gtk::Button>("Review saved properties (" + std::to_string(count) + ")");
        review.add_css_class("library-small");
        review.set_halign(Gtk::Align::START);
        review.set_margin(10);
        review.signal_clicked().connect([&store] { store.focusPropertyReview(); });
        append(review);
    }
}

} // namespace morvex
