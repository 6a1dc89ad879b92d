/*
 * Builds the text controls for the selected layer and keeps them in step with the context's input.
 * Choices leave as style changes, except the sizing mode and the start of text editing, which are
 * commands of their own. refresh() brings the values back in; it looks up the current font first,
 * because that decides which weights and styles the two menus offer. Of what it shows, the section
 * itself stores just those two option lists.
 */
#include "inspector/design/DesignTypographySection.h"

#include "design/FontCatalog.h"
#include "inspector/InspectorStyle.h"
#include "inspector/InspectorSurface.h"
#include "inspector/values/DesignTypographyOptions.h"

#include <gtkmm/label.h>

namespace morvex {

namespace {

constexpr std::string_view kTypographyDefaultFamily = "system-ui";
constexpr int kEditTextInset = 9;

// One shared catalog serves both refresh() and chooseFamily(), so the offered weights and the
// weight picked on a family change come from the same fonts.
fonts::BundledFontCatalog& typographyCatalog() {
    return fonts::BundledFontCatalog::shared();
}

// A menu's tooltip names the property it sets: "Font weight (font-weight)".
std::string typographyMenuHelp(const std::string& label, const std::string& property) {
    return label + " (" + property + ")";
}

// The panel's own 11 px text; only the colour differs.
Gtk::Label* makeEditTextCaption(const char* text, const char* colorClass) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class(colorClass);
    return label;
}

} // namespace

// The weight and style menus start without options, as these depend on the font; the refresh() at
// the end fills them. Members are initialized in the order the header declares them, so m_context
// is set before the controls.
DesignTypographySection::DesignTypographySection(DesignPanelContext& context)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), m_context(context),
      m_family(context.style("font-family", kTypographyDefaultFamily),
               [this](const std::string& family) { chooseFamily(family); }),
      m_size(context, {.label = "Font size", .property = "font-size", .help = "Font size"}),
      m_weight("Font weight", "", {}, std::nullopt,
               [this](const std::string& weight) {
                   m_context.sendStyles({{"font-weight", weight}});
               }),
      m_style("Font style", "", {}, std::nullopt,
              [this](const std::string& style) {
                  m_context.sendStyles({{"font-style", style}});
              }),
      m_lineHeight(context, {.label = "",
                             .property = "line-height",
                             .symbol = "arrow.up.and.down.text.horizontal",
                             .help = "Line height"}),
      m_letterSpacing(context, {.label = "",
                                .property = "letter-spacing",
                                .autoText = "0",
                                .symbol = "textformat.abc",
                                .help = "Letter spacing"}),
      m_align(context, "Text align", "text-align", DesignTypographyOptions::textAlignOptions()),
      m_sizing("Sizing", std::string(DesignTypographyOptions::kDefaultSizing),
               DesignTypographyOptions::sizingOptions(), std::nullopt,
               [this](const std::string& mode) {
                   // The mode goes out as a "textSizing" command and not as a style; refresh()
                   // likewise reads it from the selection's own textSizing and not from its
                   // styles.
                   m_context.send("textSizing", {{"mode", mode}});
               }),
      m_color("Text color", "", [this](const std::string& color) {
          m_context.sendStyles({{"color", color}});
      }) {
    InspectorStyle::install();
    // Set by hand because these are plain InspectorMenus; m_align, a DesignStyleMenu, sets its own
    // tooltip.
    m_weight.button().set_tooltip_text(typographyMenuHelp("Font weight", "font-weight"));
    m_style.button().set_tooltip_text(typographyMenuHelp("Font style", "font-style"));

    m_spacingRow.set_valign(Gtk::Align::CENTER);
    m_lineHeight.set_hexpand(true);
    m_letterSpacing.set_hexpand(true);
    m_spacingRow.append(m_lineHeight);
    m_spacingRow.append(m_letterSpacing);

    auto* face = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    face->set_margin_start(kEditTextInset);
    face->set_margin_end(kEditTextInset);
    face->append(*makeEditTextCaption("Edit text", InspectorStyle::kValueText));
    // The empty box takes up the free width and so pushes the return sign to the right edge of the
    // button.
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    face->append(*spacer);
    face->append(*makeEditTextCaption("\u21B5", InspectorStyle::kLabelText));
    m_editText.set_child(*face);
    m_editText.set_has_frame(false);
    m_editText.set_hexpand(true);
    applyInspectorSurface(m_editText);
    // Only asks for editing to begin; the text itself is not handled here.
    m_editText.signal_clicked().connect([this] { m_context.send("editText", {}); });

    // The order of this list is the order from top to bottom. Line height and letter spacing are
    // missing from it because they already sit in m_spacingRow, and a widget can have only one
    // parent.
    for (Gtk::Widget* control :
         std::initializer_list<Gtk::Widget*>{&m_family, &m_size, &m_weight, &m_style, &m_spacingRow, &m_align,
                                             &m_sizing, &m_color, &m_editText})
        append(*control);
    refresh();
}

// Keeps "not reported" apart from a value, which style() with a fallback can't do. menuValue() and
// familyChange() both take this optional.
std::optional<std::string> DesignTypographySection::reported(const std::string& property) const {
    const auto& styles = m_context.input.selection.styles;
    auto found = styles.find(property);
    if (found == styles.end()) return std::nullopt;
    return found->second;
}

void DesignTypographySection::refresh() {
    m_family.setValue(m_context.style("font-family", kTypographyDefaultFamily));
    m_size.refresh();
    m_lineHeight.refresh();
    m_letterSpacing.refresh();
    m_align.refresh();
    // Has to come before both showChoices() calls, which build their options from this font.
    auto font = typographyCatalog().font(m_context.style("font-family"));
    showChoices(m_weight, m_weightOptions, DesignTypographyOptions::weightOptions(font), "font-weight");
    showChoices(m_style, m_styleOptions, DesignTypographyOptions::styleOptions(font), "font-style");
    // A selection that reports no sizing mode shows the default one, the same that the menu is
    // built with.
    m_sizing.setValue(
        m_context.input.selection.textSizing.value_or(std::string(DesignTypographyOptions::kDefaultSizing)));
    m_color.setCSS(m_context.style("color"));
}

// `shown` must be the list that belongs to `menu`, as it stands for what the menu holds now. It
// starts empty, so the first call with any options fills the menu.
void DesignTypographySection::showChoices(InspectorMenu& menu, std::vector<InspectorOption>& shown,
                                          std::vector<InspectorOption> options, const std::string& property) {
    // Worked out first because it reads the options, which are moved into the menu below.
    std::string value = DesignTypographyOptions::menuValue(reported(property), options);
    if (options != shown) {
        shown = options;
        menu.setOptions(std::move(options));
    }
    // Set after the options, so that the value is looked up in the new list, and set even when the
    // list is unchanged, since the weight can change within one family.
    menu.setValue(value);
}

// Family, nearest weight and an upright style leave as one command, so the
// change is one step.
void DesignTypographySection::chooseFamily(const std::string& family) {
    // The font is that of the new family, while the weight is the one reported for the current
    // text. Without a reported weight, familyChange() receives an empty optional.
    m_context.sendStyles(DesignTypographyOptions::familyChange(family, typographyCatalog().font(family),
                                                               reported("font-weight")));
}

} // namespace morvex
