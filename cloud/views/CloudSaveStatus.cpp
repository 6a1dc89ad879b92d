/*
 * Draws the save badge from the controller's error and busy state and the model's cloud link.
 * Every notification, from the controller or from the tabs, leads to refresh(), which reduces the
 * three facts to one state and sets all visibility from it. Clicking the error opens a popover
 * whose Retry clears the error and schedules another save.
 */
#include "cloud/views/CloudSaveStatus.h"

#include "cloud/views/CloudViewStyle.h"
#include "document/CanvasModel.h"

namespace morvex {

CloudSaveStatus::Shown CloudSaveStatus::contentFor(bool cloudLinked, bool hasError, bool busy) {
    if (!cloudLinked) return Shown::nothing;
    if (hasError) return Shown::notSaved;
    if (busy) return Shown::saving;
    return Shown::nothing;
}

CloudSaveStatus::CloudSaveStatus(std::shared_ptr<CloudDocumentController> controller,
                                 const TabsObservation& observeTabs)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL), m_controller(std::move(controller)) {
    installCloudViewStyle();
    add_css_class("morvex-cloud-status");
    set_valign(Gtk::Align::CENTER);

    m_errorSymbol.set_from_icon_name("dialog-warning-symbolic");
    m_errorText.set_text(std::string(kNotSavedText));
    m_errorLabel.append(m_errorSymbol);
    m_errorLabel.append(m_errorText);
    m_errorLabel.add_css_class("not-saved");
    m_errorButton.set_child(m_errorLabel);
    m_errorButton.set_has_frame(false);
    m_errorButton.signal_clicked().connect([this] { m_popover.popup(); });
    append(m_errorButton);

    m_savingText.set_text(std::string(kSavingText));
    m_savingText.add_css_class("saving");
    append(m_savingText);

    m_popoverMessage.set_selectable(true);
    m_popoverMessage.set_wrap(true);
    m_popoverMessage.set_xalign(0);
    m_popoverMessage.set_max_width_chars(1);
    m_popoverMessage.set_hexpand(true);
    m_popoverMessage.add_css_class("error-text");
    m_retryButton.set_label(std::string(kRetryText));
    m_retryButton.set_halign(Gtk::Align::START);
    m_retryButton.signal_clicked().connect([this] { retry(); });
    // The popover is meant to be 280 wide; the style sheet pads 16 on each side, which leaves 248
    // for the content.
    m_popoverContent.set_size_request(280 - 2 * 16, -1);
    m_popoverContent.append(m_popoverMessage);
    m_popoverContent.append(m_retryButton);
    m_popover.set_child(m_popoverContent);
    m_popover.add_css_class("morvex-cloud-status-popover");
    // Attached by hand rather than through a container, so the destructor must unparent it before
    // the button goes.
    m_popover.set_parent(m_errorButton);

    m_controllerObserver = m_controller->observe([this](CloudDocumentController::Published) { refresh(); });
    // An empty function is allowed; the badge then follows the controller alone.
    if (observeTabs) m_tabsObserver = observeTabs([this] { refresh(); });
    refresh();
}

CloudSaveStatus::~CloudSaveStatus() {
    m_popover.unparent();
}

void CloudSaveStatus::refresh() {
    bool linked = m_controller->model().cloudReference().has_value();
    const auto& error = m_controller->error();
    m_shown = contentFor(linked, error.has_value(), m_controller->busy());
    m_errorButton.set_visible(m_shown == Shown::notSaved);
    m_savingText.set_visible(m_shown == Shown::saving);
    set_visible(m_shown != Shown::nothing);
    // This state implies an error, so the dereference holds. In other states the old text stays in
    // the closed popover, and shownError() still returns it.
    if (m_shown == Shown::notSaved)
        m_popoverMessage.set_text(*error);
    else
        m_popover.popdown();
}

bool CloudSaveStatus::showingError() const {
    return m_popover.get_visible();
}

std::string CloudSaveStatus::shownError() const {
    return m_popoverMessage.get_text();
}

void CloudSaveStatus::retry() {
    m_popover.popdown();
    // An error outranks a running save in contentFor(), so it must go before "Saving…" can appear.
    m_controller->setError(std::nullopt);
    m_controller->scheduleAutosave();
}

} // namespace morvex
