/*
 * Shows the selection's background in one of two forms, solid or gradient, and sends edits as
 * background styles. refresh reads the reported background-image and picks the gradient form if it
 * can be read as a gradient. Each gradient edit passes through editGradient, which loads a working
 * copy from the shared panel state, applies one change, stores the copy back and sends the
 * resulting image. m_shown is the gradient the page last reported, while the panel state holds the
 * copy being edited, including which stop is selected.
 */
#include "inspector/design/DesignFillSection.h"

#include "inspector/GradientStopStrip.h"
#include "inspector/InspectorColorRow.h"
#include "inspector/InspectorField.h"
#include "inspector/InspectorIconButton.h"
#include "inspector/InspectorMenu.h"
#include "inspector/InspectorStyle.h"
#include "inspector/InspectorSurface.h"
#include "inspector/SymbolImage.h"
#include "inspector/values/DesignGradientWorkingCopy.h"
#include "inspector/values/InspectorValue.h"

#include <gtkmm/label.h>

namespace morvex {

namespace {

constexpr int kGradientAngleWidth = 74;
constexpr int kComplexBackgroundInset = 9;

// Both paint menus use this list, and their callbacks compare against its keys "solid" and
// "gradient", so the keys have to change together with those callbacks.
std::vector<InspectorOption> fillPaintOptions() {
    return {{"solid", "Solid"}, {"gradient", "Gradient"}};
}

InspectorFieldConfig gradientNumberFieldConfig(std::string label, std::string suffix, std::string help,
                                               std::function<void(const std::string&)> apply) {
    InspectorFieldConfig config;
    config.label = std::move(label);
    config.suffix = std::move(suffix);
    config.numeric = true;
    config.help = std::move(help);
    config.apply = std::move(apply);
    return config;
}

// Pango markup counts font size in 1024ths of a point, so size 11 becomes 11264. The text is
// inserted as markup, so pass plain words without & or <. A null colorClass keeps the label's
// normal colour.
Gtk::Label* makeFillRowText(const char* text, int size, const char* colorClass) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_markup("<span size=\"" + std::to_string(size * 1024) + "\">" + text + "</span>");
    if (colorClass) label->add_css_class(colorClass);
    return label;
}

// A background image the gradient form cannot take: the way to it is the raw field.
Gtk::Widget* makeComplexBackgroundRow() {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* photo = makeSymbolImage("photo", 11);
    photo->add_css_class(InspectorStyle::kLabelText);
    row->append(*photo);
    row->append(*makeFillRowText("Complex background", 11, nullptr));
    // The empty box takes up the spare width and pushes the "Advanced CSS" hint to the end of the
    // row.
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    row->append(*spacer);
    row->append(*makeFillRowText("Advanced CSS", 10, InspectorStyle::kLabelText));
    row->set_margin_start(kComplexBackgroundInset);
    row->set_margin_end(kComplexBackgroundInset);
    row->set_tooltip_text("Edit background in Advanced CSS");
    applyInspectorSurface(*row);
    return row;
}

// Returns a separate value: edits to it do not touch the panel state until keepGradientWorkingCopy
// writes them back. The fields are passed by position, so their order has to match the working
// copy's.
DesignGradientWorkingCopy gradientWorkingCopy(const DesignPanelState& state) {
    return {state.gradientType, state.gradientAngle, state.gradientStops, state.selectedGradientStop};
}

// The counterpart of gradientWorkingCopy. All four fields go back together, so the selected index
// stays in step with the stops it points into.
void keepGradientWorkingCopy(DesignPanelState& state, DesignGradientWorkingCopy copy) {
    state.gradientType = std::move(copy.type);
    state.gradientAngle = copy.angle;
    state.gradientStops = std::move(copy.stops);
    state.selectedGradientStop = copy.selected;
}

} // namespace

// Both forms are built before refresh because it uses their widgets without checking for null. The
// context is held by reference and has to outlive this section.
DesignFillSection::DesignFillSection(DesignPanelContext& context)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), m_context(context) {
    buildSolidForm();
    buildGradientForm();
    append(m_solidForm);
    append(m_gradientForm);
    refresh();
}

DesignFillSection::~DesignFillSection() = default;

void DesignFillSection::buildSolidForm() {
    m_complexRow = makeComplexBackgroundRow();
    m_solidForm.append(*m_complexRow);
    m_solidPaint = Gtk::make_managed<InspectorMenu>("Paint", "solid", fillPaintOptions(), std::nullopt,
                                                    [this](const std::string& paint) {
                                                        if (paint == "gradient") createGradient();
                                                    });
    m_solidForm.append(*m_solidPaint);
    // Sends the colour alone, so a complex background image stays in place above the new colour.
    m_color = Gtk::make_managed<InspectorColorRow>("Background color", "", [this](const std::string& color) {
        m_context.sendStyles({{"background-color", color}});
    });
    m_solidForm.append(*m_color);
}

void DesignFillSection::buildGradientForm() {
    auto* firstRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    m_gradientPaint = Gtk::make_managed<InspectorMenu>(
        "Paint", "gradient", fillPaintOptions(), std::nullopt, [this](const std::string& paint) {
            if (paint != "solid" || !m_shown) return;
            // The selected stop's colour becomes the solid fill: with a red stop selected, the
            // image is set to none and the colour to red. Both go in one call, so the page is not
            // left with the gradient covering the new colour. If there is no selected colour,
            // nothing is sent.
            if (auto color = gradientWorkingCopy(m_context.state).selectedColor(*m_shown))
                m_context.sendStyles({{"background-image", "none"}, {"background-color", *color}});
        });
    m_gradientPaint->set_hexpand(true);
    firstRow->append(*m_gradientPaint);
    m_type = Gtk::make_managed<InspectorMenu>(
        "Type", "linear", std::vector<InspectorOption>{{"linear", "Linear"}, {"radial", "Radial"}},
        std::nullopt, [this](const std::string& type) {
            editGradient([&](DesignGradientWorkingCopy& copy, const InspectorGradient& shown) {
                return std::optional(copy.chooseType(shown, type));
            });
        });
    m_type->set_hexpand(true);
    firstRow->append(*m_type);
    // An empty result from setAngle is passed on as it is, and editGradient then sends nothing.
    m_angle = Gtk::make_managed<InspectorField>(
        gradientNumberFieldConfig("Angle", "°", "Gradient angle in degrees", [this](const std::string& text) {
            editGradient([&](DesignGradientWorkingCopy& copy, const InspectorGradient& shown) {
                return copy.setAngle(shown, text);
            });
        }));
    m_angle->set_size_request(kGradientAngleWidth, -1);
    firstRow->append(*m_angle);
    m_reverse = Gtk::make_managed<InspectorIconButton>("Reverse gradient", "arrow.left.arrow.right", [this] {
        editGradient([](DesignGradientWorkingCopy& copy, const InspectorGradient& shown) {
            return std::optional(copy.reverse(shown));
        });
    });
    firstRow->append(*m_reverse);
    m_gradientForm.append(*firstRow);

    // Starts without stops; showGradient supplies the real ones. The three callbacks select a
    // stop, add one at a position and move one.
    m_strip = Gtk::make_managed<GradientStopStrip>(
        std::vector<InspectorGradientStop>{}, 0,
        [this](int index) {
            // Selecting a stop changes the panel only. The empty result keeps editGradient from
            // sending a style, but the new index is still stored and the position and colour below
            // are redrawn for it.
            editGradient([&](DesignGradientWorkingCopy& copy, const InspectorGradient& shown) {
                copy.select(shown, index);
                return std::optional<std::string>();
            });
        },
        [this](double position) {
            editGradient([&](DesignGradientWorkingCopy& copy, const InspectorGradient& shown) {
                return std::optional(copy.addAt(shown, position));
            });
        },
        [this](int index, double position) {
            editGradient([&](DesignGradientWorkingCopy& copy, const InspectorGradient& shown) {
                return copy.move(shown, index, position);
            });
        });
    m_gradientForm.append(*m_strip);

    auto* secondRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    m_addStop = Gtk::make_managed<InspectorIconButton>("Add gradient stop", "plus", [this] {
        editGradient([](DesignGradientWorkingCopy& copy, const InspectorGradient& shown) {
            return copy.addAfterSelected(shown);
        });
    });
    secondRow->append(*m_addStop);
    m_removeStop = Gtk::make_managed<InspectorIconButton>("Remove gradient stop", "minus", [this] {
        editGradient([](DesignGradientWorkingCopy& copy, const InspectorGradient& shown) {
            return copy.removeSelected(shown);
        });
    });
    secondRow->append(*m_removeStop);
    m_position = Gtk::make_managed<InspectorField>(
        gradientNumberFieldConfig("Position", "%", "Selected stop position", [this](const std::string& text) {
            editGradient([&](DesignGradientWorkingCopy& copy, const InspectorGradient& shown) {
                return copy.setSelectedPosition(shown, text);
            });
        }));
    m_position->set_hexpand(true);
    secondRow->append(*m_position);
    m_gradientForm.append(*secondRow);

    m_stopColor = Gtk::make_managed<InspectorColorRow>("Stop color", "", [this](const std::string& color) {
        editGradient([&](DesignGradientWorkingCopy& copy, const InspectorGradient& shown) {
            return copy.setSelectedColor(shown, color);
        });
    });
    m_gradientForm.append(*m_stopColor);
}

// Called at construction and for each report. A missing or "none" image leads to the solid form, a
// readable gradient to the gradient form, and an image that readShown cannot take to the solid
// form with the complex row on top.
void DesignFillSection::refresh() {
    const auto& styles = m_context.input.selection.styles;
    auto found = styles.find("background-image");
    std::optional<std::string> image;
    if (found != styles.end()) image = found->second;
    bool painted = image && *image != "none";
    std::optional<InspectorGradient> gradient =
        painted ? DesignGradientWorkingCopy::readShown(*image) : std::nullopt;

    // Another layer starts a working copy of its own, as if the form appeared anew.
    bool sameLayer = m_context.input.selection.id == m_selectionID;
    m_selectionID = m_context.input.selection.id;
    // If the same layer reports the same image text again, the working copy is left alone, which
    // keeps the selected stop and any values in progress. It follows the page when the text
    // differs, when no gradient was shown before, or when the layer changed.
    if (gradient && (!sameLayer || !m_shown || image != m_shownImage)) {
        auto copy = gradientWorkingCopy(m_context.state);
        copy.follow(*gradient);
        keepGradientWorkingCopy(m_context.state, std::move(copy));
    }
    // Replaced only after the test above, which needs the previous gradient and image text.
    m_shown = std::move(gradient);
    m_shownImage = std::move(image);

    // These two conditions are opposites, so exactly one form is visible.
    m_gradientForm.set_visible(m_shown.has_value());
    m_solidForm.set_visible(!m_shown);
    m_complexRow->set_visible(painted && !m_shown);
    if (m_shown)
        showGradient();
    else
        m_color->setCSS(m_context.style("background-color"));
    setScrubSessions();
}

// Needs m_shown to hold a gradient; both callers check that first. The values come from the
// reported gradient, and only the stop selection comes from the panel state.
void DesignFillSection::showGradient() {
    const InspectorGradient& shown = *m_shown;
    const DesignPanelState& state = m_context.state;
    m_type->setValue(shown.type);
    bool linear = shown.type == "linear";
    // The angle and the reverse button are offered for linear gradients only.
    m_angle->set_visible(linear);
    m_reverse->set_visible(linear);
    m_angle->setValue(InspectorValue::number(shown.angle));
    m_strip->setStops(shown.stops, state.selectedGradientStop);
    m_removeStop->setEnabled(DesignGradientWorkingCopy::canRemoveStop(shown));
    // The stored index may not fit the reported stops. With two stops shown, an index of 2 would
    // read past the end below, so the stop's fields are hidden and the method returns before using
    // it.
    bool valid = gradientWorkingCopy(state).selectionValid(shown);
    m_position->set_visible(valid);
    m_stopColor->set_visible(valid);
    if (!valid) return;
    const InspectorGradientStop& stop = shown.stops[state.selectedGradientStop];
    m_position->setValue(InspectorValue::number(stop.position));
    m_stopColor->setCSS(stop.color.css());
}

// Reports can arrive while a value is being scrubbed. A field in that state keeps the session it
// began with and takes the current one at a later refresh.
void DesignFillSection::setScrubSessions() {
    for (InspectorField* field : {m_angle, m_position})
        if (!field->scrubbing()) field->setScrubSession(m_context.input.scrubSession);
}

// Starts the gradient from the present background colour. The copy is stored before sending
// because the report may come back during the send, and storing afterwards would overwrite what
// refresh had just put in the state. The gradient form appears once refresh sees the new image.
void DesignFillSection::createGradient() {
    auto base = InspectorColorValue::parseUniform(m_context.style("background-color", "#FFFFFF"));
    auto copy = gradientWorkingCopy(m_context.state);
    std::string image = copy.create(base);
    keepGradientWorkingCopy(m_context.state, std::move(copy));
    m_context.sendStyles({{"background-image", image}});
}

void DesignFillSection::editGradient(
    const std::function<std::optional<std::string>(DesignGradientWorkingCopy&, const InspectorGradient&)>&
        edit) {
    if (!m_shown) return;
    // The edit may reach the page and come back before this returns; it then
    // works on a copy of the gradient it started from.
    InspectorGradient shown = *m_shown;
    auto copy = gradientWorkingCopy(m_context.state);
    auto image = edit(copy, shown);
    // Stored before the send for the sake of reentry: a refresh triggered by the send reads this
    // state and may update it, and writing the copy later would undo that.
    keepGradientWorkingCopy(m_context.state, std::move(copy));
    if (image) m_context.sendStyles({{"background-image", *image}});
    // Tested again because the send may have led to a refresh that cleared m_shown. The redraw
    // also covers edits that send nothing, such as selecting another stop.
    if (m_shown) showGradient();
}

} // namespace morvex
