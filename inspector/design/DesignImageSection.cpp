/*
 * Builds the controls for one selected image and turns edits into editor actions sent through the
 * shared panel context. Edits leave through the callbacks wired in the constructor; reported
 * values come back in through refresh(), which reads the context's current selection and picks the
 * visible rows from the image source. The section holds the context by reference, so the context
 * must outlive it, and refresh() has to run again after the context's input is replaced.
 */
#include "inspector/design/DesignImageSection.h"

#include "inspector/InspectorStyle.h"
#include "inspector/InspectorSurface.h"
#include "inspector/SymbolImage.h"
#include "inspector/values/DesignImageOptions.h"

#include <gtkmm/label.h>

namespace morvex {

namespace {

constexpr int kImageRowSymbolSize = 12;
constexpr int kImageButtonPadding = 8;

// A symbol and a title side by side, leading-aligned.
Gtk::Box* makeImageRowFace(std::string_view symbol, const char* title) {
    // Managed widgets belong to the container they are put in, so the caller must give the
    // returned box a parent.
    auto* face = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    face->append(*makeSymbolImage(symbol, kImageRowSymbolSize));
    auto* label = Gtk::make_managed<Gtk::Label>(title);
    label->add_css_class(InspectorStyle::kValueText);
    face->append(*label);
    return face;
}

// A full-width plain button on the kit's input surface.
void buildImageButton(Gtk::Button& button, std::string_view symbol, const char* title,
                      std::function<void()> action) {
    Gtk::Box* face = makeImageRowFace(symbol, title);
    face->set_margin_start(kImageButtonPadding);
    face->set_margin_end(kImageButtonPadding);
    button.set_child(*face);
    button.set_has_frame(false);
    button.set_hexpand(true);
    button.set_tooltip_text(title);
    applyInspectorSurface(button);
    // The tooltip and the clicked handler are added on top of what the button has, so call this
    // once per button; a second call would connect a second action.
    button.signal_clicked().connect(std::move(action));
}

InspectorFieldConfig imageTextField(std::string label, std::string help, InspectorFieldState::Apply apply) {
    InspectorFieldConfig config;
    config.label = std::move(label);
    config.help = std::move(help);
    config.apply = std::move(apply);
    return config;
}

} // namespace

DesignImageSection::DesignImageSection(DesignPanelContext& context)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), m_context(context),
      m_url(imageTextField("URL", "Linked image URL",
                           [this](const std::string& url) {
                               m_context.send("image", {{"url", url}});
                           })),
      m_alt(imageTextField("Alt text",
                           "Describe the image for accessibility. Leave blank for a decorative image.",
                           [this](const std::string& alt) {
                               // An emptied text is passed on as an empty value rather than
                               // dropped, which is how a decorative image gets its blank
                               // description.
                               m_context.send("image", {{"alt", alt}});
                           })),
      m_fit(context, "Fit", "object-fit", DesignImageOptions::fitOptions()),
      m_position(imageTextField("Position", "Crop focal point, for example 50% 50% (center) or 25% 75%.",
                                [this](const std::string& position) {
                                    m_context.sendStyles({{"object-position", position}});
                                })) {
    InspectorStyle::install();
    buildImageButton(m_replace, "photo", "Replace image…", [this] { m_context.send("chooseImage", {}); });
    m_replaceRow.set_valign(Gtk::Align::CENTER);
    m_replaceRow.append(m_replace);
    m_saved.content().append(*makeImageRowFace("checkmark.circle", "Saved with document"));
    // The source is read at the click, not when the button is built, so the action carries the URL
    // of the selection as last reported.
    buildImageButton(m_embed, "arrow.down.doc", "Embed linked image", [this] {
        m_context.send("embedImage", {{"url", source()}});
    });

    for (Gtk::Widget* row : std::initializer_list<Gtk::Widget*>{&m_replaceRow, &m_saved, &m_url, &m_embed,
                                                                &m_alt, &m_fit, &m_position})
        append(*row);
    refresh();
}

// A selection without an image source gives an empty string, so callers need no separate check for
// a missing value.
std::string DesignImageSection::source() const {
    return m_context.input.selection.imageSource.value_or("");
}

// The saved row and the pair of URL field and embed button exclude each other: when the source
// counts as stored, only the saved row shows, otherwise only the pair does. The URL field is
// filled in both cases, hidden or not. A missing alternative text shows as blank, and a missing
// position shows the default one.
void DesignImageSection::refresh() {
    std::string current = source();
    bool stored = DesignImageOptions::isStoredWithDocument(current);
    m_saved.set_visible(stored);
    m_url.set_visible(!stored);
    m_embed.set_visible(!stored);
    m_url.setValue(current);
    m_alt.setValue(m_context.input.selection.imageAlt.value_or(""));
    m_fit.refresh();
    m_position.setValue(m_context.style("object-position", DesignImageOptions::kDefaultPosition));
}

} // namespace morvex
