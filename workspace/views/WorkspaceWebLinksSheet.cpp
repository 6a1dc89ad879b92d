/*
 * Shows the published web links of one workspace and lets the user copy or disable each. Mapping
 * the sheet or pressing Refresh starts load, which asks the hub whether web sharing is allowed and
 * then for the list. Loading, copying and disabling share one busy flag, so one of them runs at a
 * time; each sets it, calls refresh, and clears it when the hub answers. Answers write to the
 * shared State and then call refresh, which redraws the controls and rows from it. The window at
 * the end wraps the sheet and hides instead of closing.
 */
#include "workspace/views/WorkspaceWebLinksSheet.h"

#include "workspace/client/WorkspaceHub.h"
#include "workspace/views/WorkspaceViewSupport.h"

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>
#include <gtkmm/separator.h>

namespace morvex {

using namespace workspace_views;

namespace {

// Every rule is scoped under .web-links-sheet because the provider applies to the whole display;
// without that prefix the separator rule would restyle other windows too.
constexpr const char* kSheetCss = R"css(
.web-links-sheet { background-color: #232326; color: rgba(255, 255, 255, 0.88); font-size: 12px; }
.web-links-sheet .web-links-header { font-size: 13px; font-weight: 500; min-height: 40px; }
.web-links-sheet .web-links-section { font-weight: 600; }
.web-links-sheet .web-links-label { color: rgba(255, 255, 255, 0.55); }
.web-links-sheet .web-links-warning { color: #ff9f0a; }
.web-links-sheet separator { background-color: rgba(255, 255, 255, 0.08); min-height: 1px; }
.web-links-sheet button.web-links-action {
    min-height: 28px; padding: 0 8px; border-radius: 6px; background: rgba(255, 255, 255, 0.06);
    border: 1px solid rgba(255, 255, 255, 0.065); box-shadow: none; color: rgba(255, 255, 255, 0.88);
    font-weight: 500;
}
.web-links-sheet button.web-links-action:hover { border-color: rgba(255, 255, 255, 0.14); }
.web-links-sheet button.web-links-action:disabled { color: rgba(255, 255, 255, 0.3); }
)css";

constexpr const char* kWebLinksLabel = "web-links-label";

// A copy still running when the sheet closes still lands on the clipboard,
// so this does not go through the sheet's widgets.
void putWebLinkOnClipboard(const std::string& text) {
    if (auto display = Gdk::Display::get_default()) display->get_clipboard()->set_text(text);
}

Gtk::Button& makeWebLinksButton(const std::string& title, std::function<void()> action) {
    auto& button = makeButton(title, std::move(action));
    button.add_css_class("web-links-action");
    button.set_hexpand(true);
    return button;
}

Gtk::Label& makeWebLinksSectionTitle(const std::string& title) {
    auto& label = makeLabel(title, {"web-links-section"}, false);
    label.set_ellipsize(Pango::EllipsizeMode::END);
    return label;
}

} // namespace

// Hub callbacks keep only a weak pointer to this state, so a pending request does not keep it
// alive. The destructor also clears sheet, which covers a callback that has locked the state while
// the sheet is going away. A callback must test both before it touches the sheet.
struct WorkspaceWebLinksSheet::State {
    WorkspaceWebLinksSheet* sheet = nullptr;
    std::vector<WorkspacePublishedFile> files;
    bool busy = false;
    std::optional<std::string> error;
    std::optional<Uuid> copied;
};

WorkspaceWebLinksSheet::WorkspaceWebLinksSheet(WorkspaceConnectionProfile profile, WorkspaceHub& hub,
                                               std::function<void()> close)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), m_profile(std::move(profile)), m_hub(hub),
      m_close(std::move(close)), m_state(std::make_shared<State>()) {
    m_state->sheet = this;
    installDisplayStyle("morvex-web-links-sheet-style", kSheetCss);
    // The widgets have to be laid out before refresh fills them from the state. The first refresh
    // shows an empty list; requests start when the sheet is mapped.
    build();
    signal_map().connect([this] { load(); });
    refresh();
}

WorkspaceWebLinksSheet::~WorkspaceWebLinksSheet() {
    m_state->sheet = nullptr;
}

const std::vector<WorkspacePublishedFile>& WorkspaceWebLinksSheet::files() const {
    return m_state->files;
}

bool WorkspaceWebLinksSheet::isBusy() const {
    return m_state->busy;
}

const std::optional<std::string>& WorkspaceWebLinksSheet::error() const {
    return m_state->error;
}

void WorkspaceWebLinksSheet::build() {
    add_css_class("web-links-sheet");
    set_size_request(kWidth, kHeight);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    header->add_css_class("web-links-header");
    header->set_margin_start(14);
    header->set_margin_end(14);
    auto& title = makeLabel("Manage web links", {}, false);
    title.set_hexpand(true);
    header->append(title);
    auto* close = Gtk::make_managed<Gtk::Button>();
    close->set_icon_name("window-close-symbolic");
    close->set_tooltip_text("Close");
    close->set_has_frame(false);
    close->set_name("web-links-close");
    close->set_valign(Gtk::Align::CENTER);
    close->signal_clicked().connect([this] {
        if (m_close) m_close();
    });
    header->append(*close);
    append(*header);
    append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));

    auto* workspace = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    workspace->set_margin(14);
    workspace->append(makeWebLinksSectionTitle(m_profile.name));
    workspace->append(makeLabel("Anyone with a link can view its published snapshot. Owners can manage all "
                                "links; members manage their own.",
                                {kWebLinksLabel}));
    m_refreshButton.add_css_class("web-links-action");
    m_refreshButton.set_name("web-links-refresh");
    m_refreshButton.signal_clicked().connect([this] { load(); });
    workspace->append(m_refreshButton);
    m_errorLabel.set_xalign(0);
    m_errorLabel.set_wrap(true);
    m_errorLabel.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    m_errorLabel.set_selectable(true);
    m_errorLabel.add_css_class("web-links-warning");
    m_errorLabel.set_name("web-links-error");
    workspace->append(m_errorLabel);
    append(*workspace);
    append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));

    auto* published = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    published->set_margin(14);
    published->set_vexpand(true);
    auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    heading->append(makeWebLinksSectionTitle("Published canvases"));
    m_countLabel.add_css_class(kWebLinksLabel);
    m_countLabel.set_name("web-links-count");
    heading->append(m_countLabel);
    published->append(*heading);
    m_emptyLabel.set_text("No web links.");
    m_emptyLabel.set_xalign(0);
    m_emptyLabel.add_css_class(kWebLinksLabel);
    published->append(m_emptyLabel);
    // No horizontal scrolling: rows have to fit the sheet's width, which is why long titles are
    // ellipsized in rebuildFiles and carry the full text as a tooltip.
    m_scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    m_scroller.set_vexpand(true);
    m_scroller.set_child(m_rows);
    published->append(m_scroller);
    append(*published);
}

void WorkspaceWebLinksSheet::refresh() {
    const auto& state = *m_state;
    m_refreshButton.set_label(state.busy ? "Loading…" : "Refresh");
    m_refreshButton.set_sensitive(!state.busy);
    m_errorLabel.set_text(state.error.value_or(""));
    m_errorLabel.set_visible(state.error.has_value());
    m_countLabel.set_text(std::to_string(state.files.size()));
    // While a request runs an empty list is not yet an answer, so the text stays hidden until busy
    // ends.
    m_emptyLabel.set_visible(state.files.empty() && !state.busy);
    rebuildFiles();
}

void WorkspaceWebLinksSheet::rebuildFiles() {
    removeChildren(m_rows);
    const auto& state = *m_state;
    for (const auto& file : state.files) {
        auto* entry = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
        auto& title = makeLabel(file.title, {}, false);
        title.set_ellipsize(Pango::EllipsizeMode::END);
        title.set_single_line_mode(true);
        title.set_tooltip_text(file.title);
        entry->append(title);
        auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        // copied is empty until the first copy and then holds the last id copied, so only that
        // file's button reads Copied.
        buttons->append(makeWebLinksButton(state.copied == file.fileID ? "Copied" : "Copy link",
                                           [this, file] { copyLink(file); }));
        buttons->append(makeWebLinksButton("Disable link", [this, id = file.fileID] { disableLink(id); }));
        buttons->set_sensitive(!state.busy);
        entry->append(*buttons);
        m_rows.append(*entry);
    }
}

// Asks in two steps, sharing first and the list second. The busy flag stays set across both, so a
// second map or click meanwhile returns at the top.
void WorkspaceWebLinksSheet::load() {
    if (m_state->busy) return;
    m_state->busy = true;
    m_state->error.reset();
    refresh();
    std::weak_ptr<State> weak = m_state;
    // The list when it came, or the message of why it did not.
    auto finish = [weak](Result<std::vector<WorkspacePublishedFile>> files) {
        auto state = weak.lock();
        if (!state || !state->sheet) return;
        if (files) {
            state->files = std::move(*files);
            state->error.reset();
        } else {
            // The earlier list is kept on failure: with 3 links shown, a failed reload still
            // counts 3 and adds the message above.
            state->error = files.error().message;
        }
        state->busy = false;
        state->sheet->refresh();
    };
    // The list is not asked for where web links cannot exist.
    m_hub.requireWebSharing(m_profile.origin, [this, weak, finish](Result<void> allowed) {
        auto state = weak.lock();
        // The captured this may be used only after this check, since the sheet can be destroyed
        // before the hub answers.
        if (!state || !state->sheet) return;
        // A refusal goes through finish like a failed list, so busy is cleared and the message
        // shown in one place.
        if (!allowed) return finish(std::unexpected(allowed.error()));
        m_hub.publishedFiles(m_profile.origin, finish);
    });
}

void WorkspaceWebLinksSheet::copyLink(const WorkspacePublishedFile& file) {
    if (m_state->busy) return;
    m_state->busy = true;
    refresh();
    std::weak_ptr<State> weak = m_state;
    // The long viewer link stands in when the short-link service gives none;
    // a token or address that can form no link copies nothing.
    auto viewerLink = WorkspaceWebLink::url(m_profile.origin, file.token, m_hub.webLinkSettings());
    // The viewer link is worked out before the request, so the callback needs neither the sheet
    // nor the hub to fall back on it.
    m_hub.shortWebLink(m_profile.origin, file.token,
                       [weak, viewerLink, fileID = file.fileID](std::optional<std::string> shortLink) {
                           auto link = shortLink ? shortLink : viewerLink;
                           // The clipboard comes before the check for the sheet, so the copy
                           // completes even when the sheet has gone. With no short link and no
                           // viewer link nothing is copied and the button does not change to
                           // Copied, but busy is still cleared.
                           if (link) putWebLinkOnClipboard(*link);
                           auto state = weak.lock();
                           if (!state || !state->sheet) return;
                           if (link) state->copied = fileID;
                           state->busy = false;
                           state->sheet->refresh();
                       });
}

void WorkspaceWebLinksSheet::disableLink(const Uuid& fileID) {
    if (m_state->busy) return;
    m_state->busy = true;
    m_state->error.reset();
    refresh();
    std::weak_ptr<State> weak = m_state;
    // The row goes only once the hub confirms, without loading the list again: 3 files become 2.
    // On an error the list stays as it was and the message shows.
    m_hub.disableWebShare(m_profile.origin, fileID, [weak, fileID](Result<void> disabled) {
        auto state = weak.lock();
        if (!state || !state->sheet) return;
        if (disabled)
            std::erase_if(state->files,
                          [&](const WorkspacePublishedFile& file) { return file.fileID == fileID; });
        else
            state->error = disabled.error().message;
        state->busy = false;
        state->sheet->refresh();
    });
}

// The sheet's close action hides this window. Showing it again maps the sheet again, which starts
// a new load while the earlier list is still in the state.
WorkspaceWebLinksWindow::WorkspaceWebLinksWindow(Gtk::Window* parent, WorkspaceConnectionProfile profile,
                                                 WorkspaceHub& hub)
    : m_sheet(std::move(profile), hub, [this] { set_visible(false); }) {
    set_title("Manage web links");
    if (parent) set_transient_for(*parent);
    set_modal(true);
    set_resizable(false);
    set_destroy_with_parent(true);
    set_default_size(WorkspaceWebLinksSheet::kWidth, WorkspaceWebLinksSheet::kHeight);
    set_child(m_sheet);
    // The handler runs ahead of GTK's own (the false argument) and returns true, which stops the
    // default closing, so the window object and its sheet stay until the owner releases them.
    signal_close_request().connect(
        [this] {
            set_visible(false);
            return true;
        },
        false);
}

} // namespace morvex
