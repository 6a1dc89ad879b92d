#pragma once

#include "inspector/design/DesignPanelContext.h"
#include "inspector/values/InspectorGradient.h"

#include <functional>
#include <gtkmm/box.h>
#include <optional>
#include <string>

namespace morvex {

class GradientStopStrip;
class InspectorColorRow;
class InspectorField;
class InspectorIconButton;
class InspectorMenu;
struct DesignGradientWorkingCopy;

// The fill of the selection: a solid background colour, or a linear or radial
// gradient edited stop by stop. Writes only background-color and
// background-image; any other image is left to the raw Background field.
class DesignFillSection : public Gtk::Box {
  public:
    explicit DesignFillSection(DesignPanelContext& context);
    ~DesignFillSection() override;

    void refresh();

    // The parts a person reaches, for the panel's tests.
    InspectorMenu& solidPaintMenu() { return *m_solidPaint; }
    InspectorColorRow& colorRow() { return *m_color; }
    Gtk::Widget& complexRow() { return *m_complexRow; }
    Gtk::Box& gradientForm() { return m_gradientForm; }
    InspectorMenu& gradientPaintMenu() { return *m_gradientPaint; }
    InspectorMenu& typeMenu() { return *m_type; }
    InspectorField& angleField() { return *m_angle; }
    InspectorIconButton& reverseButton() { return *m_reverse; }
    GradientStopStrip& stopStrip() { return *m_strip; }
    InspectorIconButton& addStopButton() { return *m_addStop; }
    InspectorIconButton& removeStopButton() { return *m_removeStop; }
    InspectorField& positionField() { return *m_position; }
    InspectorColorRow& stopColorRow() { return *m_stopColor; }

  private:
    void buildSolidForm();
    void buildGradientForm();
    void showGradient();
    void setScrubSessions();
    void createGradient();
    // Runs one edit of the working copy against the gradient shown now and
    // sends the image it writes, if any.
    void editGradient(const std::function<std::optional<std::string>(DesignGradientWorkingCopy&,
                                                                     const InspectorGradient&)>& edit);

    DesignPanelContext& m_context;
    // The background-image text the form was last drawn from and the
    // gradient read from it: the working copy follows only changes of it.
    std::optional<std::string> m_shownImage;
    std::optional<InspectorGradient> m_shown;
    std::string m_selectionID;

    Gtk::Box m_solidForm{Gtk::Orientation::VERTICAL, 8};
    Gtk::Widget* m_complexRow = nullptr;
    InspectorMenu* m_solidPaint = nullptr;
    InspectorColorRow* m_color = nullptr;

    Gtk::Box m_gradientForm{Gtk::Orientation::VERTICAL, 7};
    InspectorMenu* m_gradientPaint = nullptr;
    InspectorMenu* m_type = nullptr;
    InspectorField* m_angle = nullptr;
    InspectorIconButton* m_reverse = nullptr;
    GradientStopStrip* m_strip = nullptr;
    InspectorIconButton* m_addStop = nullptr;
    InspectorIconButton* m_removeStop = nullptr;
    InspectorField* m_position = nullptr;
    InspectorColorRow* m_stopColor = nullptr;
};

} // namespace morvex
