/*
 * Shows the progress of a file being read by polling it. show() keeps a function that looks up the
 * reading and starts a timer; each tick asks that function again, rewrites the detail line and
 * moves the bar. hide() stops the timer and drops the function. No pointer to a reading is kept
 * between ticks.
 */
#include "app/DocumentOpeningView.h"

#include "document/DocumentOpening.h"

#include <cstdio>
#include <glibmm/main.h>

namespace morvex {

namespace {

// How often the bar moves and the detail is read again.
constexpr unsigned kStepMilliseconds = 100;

// Counts in decimal megabytes: 2500000 bytes give "2.5 MB".
std::string megabytes(std::size_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

} // namespace

DocumentOpeningView::DocumentOpeningView() : Gtk::Box(Gtk::Orientation::VERTICAL) {
    add_css_class("morvex-opening-backdrop");
    set_name("document-opening");
    set_visible(false);
    m_card.add_css_class("morvex-update-card");
    m_card.set_halign(Gtk::Align::CENTER);
    m_card.set_valign(Gtk::Align::CENTER);
    m_card.set_hexpand(true);
    m_card.set_vexpand(true);
    m_card.set_size_request(360, -1);
    m_title.add_css_class("morvex-update-title");
    m_title.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    m_title.set_xalign(0);
    m_detail.add_css_class("morvex-update-message");
    m_detail.set_xalign(0);
    m_bar.set_pulse_step(0.08);
    m_hint.add_css_class("morvex-update-message");
    m_hint.set_xalign(0);
    m_hint.set_text("Close the tab to stop opening it.");
    m_card.append(m_title);
    m_card.append(m_detail);
    m_card.append(m_bar);
    m_card.append(m_hint);
    append(m_card);
}

DocumentOpeningView::~DocumentOpeningView() {
    // The timer's callback captures this, so it must not outlive the view.
    m_steps.disconnect();
}

std::string DocumentOpeningView::describe(const DocumentOpening& opening) {
    if (opening.stage() == DocumentOpening::Stage::decoding) return "Preparing the canvas…";
    auto size = opening.fileSize();
    return size ? "Reading " + megabytes(*size) + "…" : std::string("Reading the file…");
}

void DocumentOpeningView::show(const std::filesystem::path& file, OpeningSource opening) {
    m_opening = std::move(opening);
    m_title.set_text("Opening " + file.filename().string());
    set_visible(true);
    // Fills the detail line at once, not only after the first 100 ms.
    step();
    // Without this a second show() would leave the earlier timer running beside the new one.
    m_steps.disconnect();
    m_steps = Glib::signal_timeout().connect([this] { return step(); }, kStepMilliseconds);
}

void DocumentOpeningView::hide() {
    m_steps.disconnect();
    m_opening = nullptr;
    set_visible(false);
}

bool DocumentOpeningView::step() {
    const auto* opening = m_opening ? m_opening() : nullptr;
    // Once the source gives null, the last text stays while the bar keeps moving.
    if (opening) m_detail.set_text(describe(*opening));
    m_bar.pulse();
    // True keeps the timer going until it is disconnected.
    return true;
}

} // namespace morvex
