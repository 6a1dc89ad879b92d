#include "inspector/InspectorFontPicker.h"

#include "inspector/InspectorStyle.h"

#include <gtkmm/label.h>
#include <pango/pangocairo.h>

namespace morvex {

namespace {

constexpr int kFamilyPreviewSize = 16;
constexpr int kSystemEntrySize = 13;
constexpr int kCaptionSize = 10;

// Pango sizes are in thousandths of a point.
Pango::AttrList fontRowAttributes(const std::string& family, int size) {
    Pango::AttrList attributes;
    if (!family.empty()) {
        auto familyAttribute = Pango::Attribute::create_attr_family(family);
        attributes.insert(familyAttribute);
    }
    auto sizeAttribute = Pango::Attribute::create_attr_size(size * PANGO_SCALE);
    attributes.insert(sizeAttribute);
    return attributes;
}

Gtk::Label* makeFontRowLabel(const std::string& text, const char* styleClass, Pango::AttrList attributes) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class(styleClass);
    label->set_attributes(attributes);
    label->set_xalign(0);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    return label;
}

} // namespace

const std::vector<std::string>& InspectorFontPicker::installedFamilies() {
    static const std::vector<std::string> families = [] {
        std::vector<std::string> names;
        PangoFontFamily** list = nullptr;
        int count = 0;
        pango_font_map_list_families(pango_cairo_font_map_get_default(), &list, &count);
        for (int index = 0; index < count; ++index)
            names.emplace_back(pango_font_family_get_name(list[index]));
        g_free(list);
        return FontFamilies::sortedInstalled(std::move(names));
    }();
    return families;
}

InspectorFontPicker::InspectorFontPicker(std::string value, std::function<void(const std::string&)> apply,
                                         std::vector<BundledFont> catalog)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0), m_catalog(std::move(catalog)),
      m_menu("Font", FontFamilies::selectedID(value, m_catalog), FontFamilies::currentFamily(value),
             FontFamilies::options(installedFamilies(), m_catalog), std::move(apply),
             [this](Gtk::Box& content, const InspectorOption& option) { buildRow(content, option); }) {
    set_hexpand(true);
    append(m_menu);
}

void InspectorFontPicker::setValue(const std::string& value) {
    m_menu.setValue(FontFamilies::selectedID(value, m_catalog), FontFamilies::currentFamily(value));
}

void InspectorFontPicker::buildRow(Gtk::Box& content, const InspectorOption& option) const {
    if (auto font = FontFamilies::catalogFont(m_catalog, option.id)) {
        // FIXME: bundled fonts are drawn by family name until the catalogue registers its preview faces.
        content.append(*makeFontRowLabel(font->family, InspectorStyle::kValueText,
                                         fontRowAttributes(font->family, kFamilyPreviewSize)));
        content.append(*makeFontRowLabel(font->category, InspectorStyle::kLabelText,
                                         fontRowAttributes({}, kCaptionSize)));
        return;
    }
    std::string family = option.title.substr(0, option.title.find(" · "));
    if (option.id == FontFamilies::kSystemID) {
        content.append(
            *makeFontRowLabel(family, InspectorStyle::kValueText, fontRowAttributes({}, kSystemEntrySize)));
        return;
    }
    content.append(
        *makeFontRowLabel(family, InspectorStyle::kValueText, fontRowAttributes(family, kFamilyPreviewSize)));
    content.append(
        *makeFontRowLabel("Installed", InspectorStyle::kLabelText, fontRowAttributes({}, kCaptionSize)));
}

} // namespace morvex
