/*
 * Loads an item's stored source into a text editor and, for HTML items, reports the markup's size
 * and the state of its linked files. show() drives it all and ends in checkFiles(), which looks at
 * the disk on a detached thread and posts the result to the store's queue, where showFileFacts()
 * puts it into the warnings. Two pieces of state guard late reports: m_alive tells whether the
 * section still exists, m_fileCheck whether the report is the newest. Typed text reaches the store
 * only through save().
 */
#include "inspector/design/DesignSourceSection.h"

#include "document/CanvasNodeAccessors.h"
#include "document/FrameDiagnostics.h"
#include "inspector/SymbolImage.h"
#include "inspector/design/PortableHTMLExport.h"
#include "preview/FrameSourceFacts.h"

#include <algorithm>
#include <string_view>
#include <thread>

namespace morvex {
namespace {

constexpr const char* kExportTitle = "Export portable HTML…";
constexpr const char* kExportingTitle = "Preparing snapshot…";
// Starts with a space because showFileFacts() puts the count in front: "3 linked assets missing…".
constexpr const char* kMissingAssetsText =
    " linked assets missing. Reconnect the project or restore the files.";
constexpr const char* kStylesUnavailableText =
    "Project styles unavailable. Connect the project or turn off Use project styles.";

// Takes the opposite class off first, so a label that changes state never carries both.
void setWarning(Gtk::Label& label, bool warning) {
    if (warning) {
        label.remove_css_class("inspector-label-text");
        label.add_css_class("inspector-warning-text");
    } else {
        label.remove_css_class("inspector-warning-text");
        label.add_css_class("inspector-label-text");
    }
}

// Hands the label back so that it can be set up inside the append() call. WORD_CHAR also breaks
// within a word, which keeps a long unbroken one from forcing the panel wide.
Gtk::Label& smallLine(Gtk::Label& label, bool warning) {
    label.set_xalign(0);
    label.set_wrap(true);
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    setWarning(label, warning);
    return label;
}

// Longer lines are shown unwrapped.
constexpr std::size_t kLongestWrappedLine = 4096;

// Counts bytes, without the newline. For "ab\ncdef" the first pass finds the newline at 2 and
// drops three bytes, the second finds none and takes the remaining 4, so the result is 4. Empty
// text gives 0.
std::size_t longestLine(std::string_view text) {
    std::size_t longest = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        longest = std::max(longest, end == std::string_view::npos ? text.size() : end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return longest;
}

// The inputs of one file check; the same inputs need no second look.
std::string fileCheckKey(const HTMLArtboardContent& html, const std::optional<std::filesystem::path>& root,
                         const std::optional<std::filesystem::path>& stylesheetRoot) {
    // Everything checkFrameSourceFiles() is given has to be part of the key, or a change in it
    // would not start a new check. A root that is not set counts the same as an empty path.
    std::string key = root ? root->string() : std::string();
    key += '\n';
    key += stylesheetRoot ? stylesheetRoot->string() : std::string();
    key += '\n' + html.stylesheetPath + '\n' + (html.useDesignSystem ? '1' : '0') + '\n' + html.html;
    return key;
}

} // namespace

DesignSourceSection::DesignSourceSection(AppStore& store)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), m_store(store),
      m_alive(std::make_shared<DesignSourceSection*>(this)) {
    m_statusLabel.set_xalign(0);
    m_status.append(m_statusIcon);
    m_status.append(m_statusLabel);
    append(m_status);
    append(smallLine(m_summary, false));
    append(smallLine(m_missingAssets, true));

    m_editor.set_monospace(true);
    m_editor.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    m_editor.add_css_class("design-source-editor");
    m_editorScroll.set_child(m_editor);
    m_editorScroll.set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::AUTOMATIC);
    m_editorScroll.set_min_content_height(180);
    m_editorScroll.set_max_content_height(360);
    m_editorScroll.set_propagate_natural_height(true);
    append(m_editorScroll);

    m_save.set_tooltip_text("Save the source as typed");
    m_save.signal_clicked().connect([this] { save(); });
    append(m_save);

    m_export.set_tooltip_text("Write this frame as one HTML file with every image and asset inside it");
    m_export.signal_clicked().connect([this] { startExport(); });
    updateExportButton();
    append(m_export);

    m_switchLabel.set_xalign(0);
    m_switchLabel.set_hexpand(true);
    m_switchRow.set_tooltip_text("Apply the connected project's stylesheet to this frame.");
    m_projectStyles.set_valign(Gtk::Align::CENTER);
    // The signal also fires when show() sets the switch from the stored value. m_showingSwitch
    // filters that out, so that only a change by the user is written to the store.
    m_projectStyles.property_active().signal_changed().connect([this] {
        if (!m_showingSwitch) setProjectStyles(m_projectStyles.get_active());
    });
    m_switchRow.append(m_switchLabel);
    m_switchRow.append(m_projectStyles);
    append(m_switchRow);
    append(smallLine(m_stylesWarning, true));
    m_stylesWarning.set_text(kStylesUnavailableText);

    m_missingAssets.set_visible(false);
    m_stylesWarning.set_visible(false);
}

// Workers and the export hold their own reference to this cell, so it outlives the section, and
// their callbacks stop when they read null. Nothing locks it, so the callbacks have to run on the
// thread that destroys the section.
DesignSourceSection::~DesignSourceSection() {
    *m_alive = nullptr;
}

void DesignSourceSection::show(const CanvasNode& item) {
    // Has to be worked out before m_item is overwritten on the next line.
    bool otherItem = !m_item || m_item->id != item.id;
    m_item = item;
    const auto* html = htmlContent(item);
    const auto* page = designPageContent(item);
    std::string stored = page ? page->source : html ? html->html : std::string();
    // Compares with the text last loaded, not with what the editor holds now; comparing with the
    // editor would throw away unsaved typing on each redraw.
    if (m_loadedID != item.id || m_loadedSource != stored) {
        // Wrapping a line of embedded data (a font or picture as a data URL,
        // hundreds of kilobytes without a space) takes the text layout tens of
        // seconds on the main thread; such a source scrolls sideways instead.
        m_editor.set_wrap_mode(longestLine(stored) > kLongestWrappedLine ? Gtk::WrapMode::NONE
                                                                         : Gtk::WrapMode::WORD_CHAR);
        m_editor.get_buffer()->set_text(stored);
        m_loadedID = item.id;
        m_loadedSource = std::move(stored);
    }

    // A design page keeps just the editor and the save button.
    for (Gtk::Widget* row :
         std::initializer_list<Gtk::Widget*>{&m_status, &m_summary, &m_export, &m_switchRow})
        row->set_visible(html != nullptr);
    if (!html) {
        m_missingAssets.set_visible(false);
        m_stylesWarning.set_visible(false);
        // The warnings were just hidden. With the old key left in place, coming back to the same
        // frame would skip the check and they would stay hidden.
        m_fileCheckKey.clear();
        return;
    }

    FrameDiagnostics diagnostics(html->html);
    bool large = diagnostics.bytes > FrameDiagnostics::kLargeBytes;
    m_statusLabel.set_text(large ? "Large frame" : "Frame size");
    setSymbol(m_statusIcon, large ? "exclamationmark.triangle" : "doc", 11);
    // On the row, so the symbol takes the text's colour.
    m_status.remove_css_class(large ? "inspector-label-text" : "inspector-warning-text");
    m_status.add_css_class(large ? "inspector-warning-text" : "inspector-label-text");
    m_summary.set_text(diagnostics.summary(true));

    m_showingSwitch = true;
    m_projectStyles.set_active(html->useDesignSystem);
    m_showingSwitch = false;
    bool connected = m_store.projectRepositoryRoot().has_value();
    // Without a project the switch can't be turned on, but one that is already on stays usable so
    // that it can be turned off.
    m_projectStyles.set_sensitive(connected || html->useDesignSystem);
    if (!html->useDesignSystem) m_stylesWarning.set_visible(false);
    if (otherItem) m_missingAssets.set_visible(false);
    checkFiles();
}

void DesignSourceSection::checkFiles() {
    const auto* html = m_item ? htmlContent(*m_item) : nullptr;
    if (!html) return;
    auto root = m_store.projectRepositoryRoot();
    auto stylesheetRoot = m_store.projectStylesheetRoot();
    auto key = fileCheckKey(*html, root, stylesheetRoot);
    // Also returns while a check with the same inputs is still running, since its report will
    // answer this request too.
    if (key == m_fileCheckKey) return;
    m_fileCheckKey = std::move(key);
    // The new number makes every earlier check outdated, while m_checksInFlight counts the
    // outdated ones as well until they report.
    auto check = ++m_fileCheck;
    ++m_checksInFlight;
    // Existence checks and the stylesheet read may wait on a slow disk.
    std::thread([alive = m_alive, &queue = m_store.queue(), check, markup = html->html, root, stylesheetRoot,
                 stylesheetPath = html->stylesheetPath, useStylesheet = html->useDesignSystem] {
        // Runs on the worker and uses only the captured copies, as the item may change or the
        // section may go meanwhile. The queue is held by reference, so it has to outlive the
        // thread.
        auto facts = checkFrameSourceFiles(markup, root, stylesheetRoot, stylesheetPath, useStylesheet);
        queue.post([alive, check, facts] {
            auto* section = *alive;
            if (!section) return;
            // Lowered for outdated reports too, or isCheckingFiles() would stay true. With checks
            // 4 and 5 running, the report of 4 takes the count from 2 to 1 and is dropped; that of
            // 5 takes it to 0 and is shown.
            --section->m_checksInFlight;
            if (section->m_fileCheck == check) section->showFileFacts(facts);
        });
    }).detach();
}

// The item may have become a design page since the check began, and then the report is dropped.
// The stylesheet warning also needs the switch to be on.
void DesignSourceSection::showFileFacts(const FrameSourceFileFacts& facts) {
    const auto* html = m_item ? htmlContent(*m_item) : nullptr;
    if (!html) return;
    m_missingAssets.set_text(std::to_string(facts.missingAssets) + kMissingAssetsText);
    m_missingAssets.set_visible(facts.missingAssets > 0);
    m_stylesWarning.set_visible(html->useDesignSystem && !facts.projectStylesheetReadable);
}

// Picks the setter by the item's content, testing for a design page first as show() does. The
// setters receive the text alone, without the item's id.
void DesignSourceSection::save() {
    if (!m_item) return;
    auto buffer = m_editor.get_buffer();
    std::string text = buffer->get_text(buffer->begin(), buffer->end(), true);
    if (designPageContent(*m_item))
        m_store.setDesignPageSource(std::move(text));
    else if (htmlContent(*m_item))
        m_store.setHTML(std::move(text));
}

void DesignSourceSection::setProjectStyles(bool on) {
    m_store.setUseDesignSystem(on);
}

// Exports the markup of m_item, so unsaved typing is not included. The flag goes up before the
// call, so a callback that came at once would still be able to clear it, and a second click during
// an export does nothing.
void DesignSourceSection::startExport() {
    const auto* html = m_item ? htmlContent(*m_item) : nullptr;
    if (!html || m_exporting) return;
    m_exporting = true;
    updateExportButton();
    exportPortableHTML(m_store, {html->html, m_item->title, m_store.projectRepositoryRoot()},
                       [alive = m_alive] {
                           if (auto* section = *alive) section->finishExport();
                       });
}

void DesignSourceSection::finishExport() {
    m_exporting = false;
    updateExportButton();
}

void DesignSourceSection::updateExportButton() {
    m_export.set_label(m_exporting ? kExportingTitle : kExportTitle);
    m_export.set_sensitive(!m_exporting);
}

} // namespace morvex
