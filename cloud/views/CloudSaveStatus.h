#pragma once

#include "cloud/controller/CloudDocumentController.h"
#include "platform/ObserverList.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <memory>
#include <optional>
#include <string>

namespace morvex {

// The cloud save badge at the end of a document tab strip. It shows nothing
// unless the tab's document is cloud-linked; then "Not saved" (with the
// message and Retry in a popover) after a failed save, a quiet "Saving…"
// while a save runs, or nothing.
//
// The model publishes nothing, so a document becoming cloud-linked is picked
// up when the controller's state changes or when the window's tab registry
// announces a new revision (`observeTabs`).
class CloudSaveStatus : public Gtk::Box {
  public:
    static constexpr std::string_view kNotSavedText = "Not saved";
    static constexpr std::string_view kSavingText = "Saving…";
    static constexpr std::string_view kRetryText = "Retry";

    // Subscribes an observer to the tab registry's revision changes.
    using TabsObservation = std::function<ObserverList<>::Subscription(std::function<void()>)>;

    enum class Shown { nothing, notSaved, saving };

    CloudSaveStatus(std::shared_ptr<CloudDocumentController> controller, const TabsObservation& observeTabs);
    ~CloudSaveStatus() override;
    CloudSaveStatus(const CloudSaveStatus&) = delete;
    CloudSaveStatus& operator=(const CloudSaveStatus&) = delete;

    // Draws the badge again from the controller and its model.
    void refresh();
    Shown shown() const { return m_shown; }
    bool showingError() const;
    // The error popover's message as it was drawn.
    std::string shownError() const;

    // What the badge shows for a state, first match wins: no link → nothing,
    // an error → "Not saved", a running save → "Saving…".
    static Shown contentFor(bool cloudLinked, bool hasError, bool busy);

  private:
    void retry();

    std::shared_ptr<CloudDocumentController> m_controller;
    Shown m_shown = Shown::nothing;
    Gtk::Button m_errorButton;
    Gtk::Box m_errorLabel{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::Image m_errorSymbol;
    Gtk::Label m_errorText;
    Gtk::Label m_savingText;
    Gtk::Popover m_popover;
    Gtk::Box m_popoverContent{Gtk::Orientation::VERTICAL, 12};
    Gtk::Label m_popoverMessage;
    Gtk::Button m_retryButton;
    CloudDocumentController::Subscription m_controllerObserver;
    ObserverList<>::Subscription m_tabsObserver;
};

} // namespace morvex
