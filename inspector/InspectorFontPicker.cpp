#include "inspector/InspectorFontPicker.h"

#include "inspector/InspectorStyle.h"
#include "platform/ViewUpdatePriority.h"

#include <fontconfig/fontconfig.h>
#include <gtkmm/label.h>
#include <optional>
#include <set>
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

// Read straight from fontconfig, through a configuration of the reader's
// own: the process's shared one changes on the main thread (fonts of the
// catalog joining it), fontconfig does not guard a configuration against
// change while it is read, and Pango's and cairo's font machinery belongs to
// the main thread.
std::vector<std::string> readInstalledFontFamilies() {
    // The generic names every desktop resolves, listed as the toolkit lists them.
    std::set<std::string> unique = {"Monospace", "Sans", "Serif", "System-ui"};
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return FontFamilies::sortedInstalled({unique.begin(), unique.end()});
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
    for (int index = 0; fonts && index < fonts->nfont; ++index) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(fonts->fonts[index], FC_FAMILY, 0, &family) == FcResultMatch && family)
            unique.emplace(reinterpret_cast<const char*>(family));
    }
    if (fonts) FcFontSetDestroy(fonts);
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return FontFamilies::sortedInstalled({unique.begin(), unique.end()});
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
        // An idle source rather than an invoke: the callback edits widgets, so
        // it must run on the thread that turns the loop, never on the reader.
        g_idle_add_full(
            kViewUpdatePriority,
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
