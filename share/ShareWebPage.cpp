/*
 * Shows the state of one web link as a column of widgets and changes that state through requests
 * to the hub. load(), publish() and disable() set flags, call the host's changed(), and finish
 * later in a callback that sets them again; build() reads the flags and alters none. Callbacks
 * hold a weak_ptr to m_alive and test it before they touch the page, and those of a read also
 * compare m_read. A publish and a disable exclude each other through m_busy.
 */
#include "share/ShareWebPage.h"

#include "document/CanvasModel.h"
#include "share/ShareViewStyle.h"
#include "store/AppStore.h"
#include "workspace/client/WorkspaceHub.h"
#include "workspace/client/WorkspaceWebCanvas.h"

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>
#include <gtkmm/spinner.h>

namespace morvex {

using namespace share_views;

namespace {

// A spinner and what runs.
Gtk::Widget& webOperationProgress(const std::string& text) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->start();
    row->append(*spinner);
    auto& label = makeLabel(text, {kCaption}, false);
    label.set_name("share-web-progress");
    row->append(label);
    return *row;
}

// A publish that ends after the popover closed still hands over its link.
void putWebLinkOnClipboard(const std::string& link) {
    // Without a default display there is no clipboard to write to, and the link is dropped.
    if (auto display = Gdk::Display::get_default()) display->get_clipboard()->set_text(link);
}

} // namespace

ShareWebPage::ShareWebPage(AppStore& store, const ShareServices& services, Host host)
    : m_store(store), m_services(services), m_host(std::move(host)) {}

ShareWebPage::~ShareWebPage() {
    // Callbacks hold weak pointers to this flag, so dropping its one owner keeps late answers off
    // the page's members.
    m_alive.reset();
}

void ShareWebPage::appeared() {
    load();
}

void ShareWebPage::disappeared() {
    // The answer to the old number returns early in load() and so no longer clears m_checking,
    // which is why it is cleared here.
    ++m_read;
    m_checking = false;
}

std::optional<std::string> ShareWebPage::shareLink() const {
    const auto& reference = m_store.model().workspaceReference();
    // The link is worked out at each call and not stored, so a short link that load() adds to
    // m_share later is picked up by the next build().
    if (!m_share || !reference) return std::nullopt;
    return webShareLink(*m_share, reference->origin, m_services.hub.webLinkSettings());
}

bool ShareWebPage::showsUnpublishedChanges() const {
    // A link whose record carries no fingerprint cannot be compared.
    if (!m_publishedFingerprint || !m_share) return false;
    // The canvas is fingerprinted anew at each call. A canvas that yields no fingerprint counts as
    // changed, since an empty optional differs from a filled one.
    return webFingerprintOf(m_store.model()) != m_publishedFingerprint;
}

void ShareWebPage::build(Gtk::Box& page) {
    const auto& model = m_store.model();
    bool hasItems = !model.allItems().empty();
    page.append(makeLabel("Anyone with the link can view", {kCaption}));

    // One status line at most, in this order of precedence. After a disable, for example, share
    // and fingerprint are gone, so showsUnpublishedChanges() is false and the "Link disabled"
    // notice gets its turn.
    if (m_checking)
        page.append(webOperationProgress("Checking\u2026"));
    else if (m_busy)
        page.append(webOperationProgress(m_progress));
    else if (showsUnpublishedChanges())
        page.append(makeLabel("Unpublished changes", {kCaption}));
    else if (m_notice)
        page.append(makeLabel(*m_notice, {kCaption}));

    if (!hasItems) page.append(makeLabel("Add a frame to share on web.", {kCaption}));

    auto& primary =
        makeActionButton(m_share ? "Publish changes" : "Publish & copy link", [this] { publish(); });
    primary.set_name("share-web-publish");
    // m_loaded keeps the button off until the current link is known; without it a publish could
    // start from a state that was never read.
    primary.set_sensitive(!m_busy && !m_checking && m_loaded && hasItems);
    page.append(primary);

    if (auto link = shareLink()) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        row->set_homogeneous(true);
        // The handlers take their own copy of the link, as the local one is gone once build()
        // returns.
        auto& copy = makeActionButton(m_host.copied.shows(kCopyKey) ? "Copied" : "Copy web link",
                                      [this, link = *link] { m_host.copy(link, kCopyKey); });
        copy.set_name("share-web-copy");
        row->append(copy);
        auto& open =
            makeActionButton("Open in browser", [link = *link] { workspace_views::openWebPage(link); });
        open.set_name("share-web-open");
        row->append(open);
        // Once the server took a publish, its link is usable while the short link is fetched.
        row->set_sensitive(!m_checking && (!m_busy || m_committed));
        page.append(*row);

        auto& disableButton = makeActionButton("Disable link", [this] { disable(); });
        disableButton.set_name("share-web-disable");
        disableButton.set_sensitive(!m_busy && !m_checking);
        page.append(disableButton);
    }

    // A failed publish or disable uses the same error line but does not touch m_loaded, so Retry
    // is tied to a link that could not be read.
    if (m_host.error && !m_loaded && !m_checking) page.append(makeActionButton("Retry", [this] { load(); }));
}

void ShareWebPage::load() {
    auto reference = m_store.model().workspaceReference();
    if (!reference) return;
    m_checking = true;
    m_loaded = false;
    m_host.error.reset();
    auto read = ++m_read;
    // The flags and the read number are set before this call, so a rebuild it starts already finds
    // the page checking.
    m_host.changed();
    std::weak_ptr<bool> alive = m_alive;
    m_services.hub.webShare(*reference, [this, alive, read, origin = reference->origin](
                                            Result<std::optional<WorkspaceWebShare>> share) {
        if (alive.expired() || read != m_read) return;
        if (!share) {
            // m_share is left as it was, so a link known from an earlier read stays on the page
            // beside Retry.
            m_host.error = share.error().message;
            m_checking = false;
            return m_host.changed();
        }
        m_share = *share;
        m_publishedFingerprint = *share ? (*share)->sourceFingerprint : std::nullopt;
        m_loaded = true;
        m_checking = false;
        m_host.changed();
        if (!m_share) return;
        // The short link is a second request, made once the page is already usable and under the
        // same read number.
        m_services.hub.shortWebLink(
            origin, m_share->token,
            [this, alive, read, token = m_share->token](std::optional<std::string> link) {
                if (alive.expired() || read != m_read) return;
                // A publish or a disable since then has the last word.
                if (!m_share || m_share->token != token) return;
                m_share->url = std::move(link);
                m_host.changed();
            });
    });
}

// Starting clears what the last operation left; ending does not. That is why callers can set the
// error or the notice just before setBusy(false, {}) and still have it shown.
void ShareWebPage::setBusy(bool busy, std::string progress) {
    m_busy = busy;
    m_progress = std::move(progress);
    if (busy) {
        m_committed = false;
        m_host.error.reset();
        m_notice.reset();
    }
    m_host.changed();
}

void ShareWebPage::publish() {
    const auto& model = m_store.model();
    auto reference = model.workspaceReference();
    if (!reference || m_busy) return;
    // Everything is taken now: edits made while it runs belong to the next publish.
    auto fingerprint = webFingerprintOf(model);
    // The callback is optional; without one the publication gets an empty map.
    auto pausedHTML = m_services.pausedHTML ? m_services.pausedHTML() : std::map<Uuid, std::string>();
    auto publication = webPublicationOf(model, *reference, std::move(pausedHTML), fingerprint);
    setBusy(true, "Preparing\u2026");

    auto& hub = m_services.hub;
    std::weak_ptr<bool> alive = m_alive;
    // Runs while m_busy is still true, and m_committed then lets build() enable the link row. The
    // fingerprint is the one taken at the click, so later edits count as unpublished.
    auto committed = [this, alive, fingerprint](const WorkspaceWebShare& share) {
        if (alive.expired()) return;
        m_share = share;
        m_publishedFingerprint = fingerprint;
        m_committed = true;
        m_progress = "Published";
        m_host.changed();
    };
    auto progress = [this, alive](const std::string& text) {
        if (alive.expired()) return;
        m_progress = text;
        m_host.changed();
    };
    // The answer may outlive the page, so it carries its own copy of the reference and reaches the
    // hub directly, not through m_services.
    hub.publishWebShare(
        std::move(publication), m_services.webCapture, std::move(committed), std::move(progress),
        [this, alive, &hub, fingerprint, reference = *reference](Result<WorkspaceWebShare> share) {
            if (share) {
                auto link = webShareLink(*share, reference.origin, hub.webLinkSettings());
                if (alive.expired()) {
                    if (link) putWebLinkOnClipboard(*link);
                    return;
                }
                m_share = std::move(*share);
                // Copied before setBusy() announces the end, so the rebuild finds the mark set and
                // the button reads "Copied".
                if (link) m_host.copy(*link, kCopyKey);
                return setBusy(false, {});
            }
            auto message = share.error().message;
            // Without a fingerprint a stored share could not be recognised as this publish, so the
            // failure is reported as it stands.
            if (!fingerprint) {
                if (alive.expired()) return;
                m_host.error = message;
                return setBusy(false, {});
            }
            // The server may have stored it and only the answer got lost: what
            // it holds now tells, by the fingerprint sent.
            hub.webShare(reference, [this, alive, &hub, fingerprint, origin = reference.origin,
                                     message](Result<std::optional<WorkspaceWebShare>> stored) {
                // False when this read fails too, when no share is stored, or when the stored one
                // has another fingerprint. In each case the message of the failed publish is
                // shown, not that of this read.
                bool storedThis = stored && *stored && (*stored)->sourceFingerprint == fingerprint;
                auto link = storedThis
                                ? WorkspaceWebLink::url(origin, (*stored)->token, hub.webLinkSettings())
                                : std::nullopt;
                if (alive.expired()) {
                    if (link) putWebLinkOnClipboard(*link);
                    return;
                }
                if (storedThis) {
                    m_share = **stored;
                    m_publishedFingerprint = fingerprint;
                    if (link) m_host.copy(*link, kCopyKey);
                } else {
                    m_host.error = message;
                }
                setBusy(false, {});
            });
        });
}

void ShareWebPage::disable() {
    auto reference = m_store.model().workspaceReference();
    if (!reference || m_busy) return;
    setBusy(true, "Disabling\u2026");
    std::weak_ptr<bool> alive = m_alive;
    m_services.hub.disableWebShare(reference->origin, reference->id, [this, alive](Result<void> disabled) {
        // Unlike a publish, a disable has nothing to hand over once the page is gone.
        if (alive.expired()) return;
        if (disabled) {
            // With the share gone, build() leaves out the link row and the main button reads
            // "Publish & copy link" again. A failure keeps both share and fingerprint.
            m_share.reset();
            m_publishedFingerprint.reset();
            m_host.copied.clear();
            m_notice = "Link disabled";
        } else {
            m_host.error = disabled.error().message;
        }
        setBusy(false, {});
    });
}

} // namespace morvex
