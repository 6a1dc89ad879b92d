#include "inspector/InspectorFontPicker.h"

#include "inspector/InspectorStyle.h"
#include "platform/ViewUpdatePriority.h"

#include <fontconfig/fontconfig.h>
#include <gtkmm/label.h>
#include <optional>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <thread>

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

// The installed families of this process: read once, on a worker, and kept
// on the main thread.
struct InstalledFontFamilyLoad {
    std::optional<std::vector<std::string>> families;
    bool started = false;
    std::vector<std::function<void()>> waiting;
    // Joined when the process ends: a reader still inside the font
    // machinery while the process tears down corrupts the heap.
    std::thread reader;

    ~InstalledFontFamilyLoad() {
        if (reader.joinable()) reader.join();
    }
};

InstalledFontFamilyLoad& installedFontFamilyLoad() {
    static InstalledFontFamilyLoad load;
    return load;
}

// A font map of its own: Pango's default one belongs to the thread that asked for it.
std::vector<std::string> readInstalledFontFamilies() {
    PangoFontMap* map = pango_cairo_font_map_new();
    // A configuration of its own as well: the process's shared one changes
    // on the main thread (fonts of the catalog joining it), and fontconfig
    // does not guard a configuration against change while it is read.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config) {
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
        FcConfigDestroy(config);
    }
    std::vector<std::string> names;
    PangoFontFamily** list = nullptr;
    int count = 0;
    pango_font_map_list_families(map, &list, &count);
    for (int index = 0; index < count; ++index)
        names.emplace_back(pango_font_family_get_name(list[index]));
    g_free(list);
    g_object_unref(map);
    return FontFamilies::sortedInstalled(std::move(names));
}

} // namespace

const std::vector<std::string>& InspectorFontPicker::installedFamilies() {
    auto& load = installedFontFamilyLoad();
    if (!load.families) load.families = readInstalledFontFamilies();
    return *load.families;
}

bool InspectorFontPicker::installedFamiliesLoaded() {
    return installedFontFamilyLoad().families.has_value();
}

void InspectorFontPicker::whenInstalledFamiliesLoaded(std::function<void()> done) {
    auto& load = installedFontFamilyLoad();
    if (load.families) return done();
    load.waiting.push_back(std::move(done));
    if (load.started) return;
    load.started = true;
    load.reader = std::thread([] {
        auto* families = new std::vector<std::string>(readInstalledFontFamilies());
        g_main_context_invoke_full(
            nullptr, kViewUpdatePriority,
            [](gpointer data) {
                auto& arrived = installedFontFamilyLoad();
                // A blocking read may have got there first; its list stands.
                if (!arrived.families)
                    arrived.families = std::move(*static_cast<std::vector<std::string>*>(data));
                auto waiting = std::move(arrived.waiting);
                arrived.waiting.clear();
                for (auto& callback : waiting)
                    callback();
                return G_SOURCE_REMOVE;
            },
            families, [](gpointer data) { delete static_cast<std::vector<std::string>*>(data); });
    });
}

InspectorFontPicker::InspectorFontPicker(std::string value, std::function<void(const std::string&)> apply,
                                         fonts::BundledFontCatalog& catalog)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0), m_catalog(catalog), m_catalogFonts(catalog.fonts()),
      m_menu(
          "Font", FontFamilies::selectedID(value, m_catalogFonts), FontFamilies::currentFamily(value),
          FontFamilies::options(installedFamiliesLoaded() ? installedFamilies() : std::vector<std::string>{},
                                m_catalogFonts),
          std::move(apply),
          [this](Gtk::Box& content, const InspectorOption& option) { buildRow(content, option); }) {
    set_hexpand(true);
    append(m_menu);
    // Registering the preview faces starts now, so they are there by the
    // time the list is opened and its rows are drawn.
    for (const fonts::BundledFont& font : m_catalogFonts)
        m_catalog.previewName(font);
    if (installedFamiliesLoaded()) return;
    whenInstalledFamiliesLoaded([this, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.expired()) return;
        m_menu.setOptions(FontFamilies::options(installedFamilies(), m_catalogFonts));
    });
}

void InspectorFontPicker::setValue(const std::string& value) {
    m_menu.setValue(FontFamilies::selectedID(value, m_catalogFonts), FontFamilies::currentFamily(value));
}

void InspectorFontPicker::buildRow(Gtk::Box& content, const InspectorOption& option) {
    if (auto font = fonts::findBundledFont(m_catalogFonts, option.id)) {
        content.append(
            *makeFontRowLabel(font->family, InspectorStyle::kValueText,
                              fontRowAttributes(m_catalog.previewName(*font), kFamilyPreviewSize)));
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
