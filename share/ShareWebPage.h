#pragma once

#include "share/CopyMark.h"
#include "share/ShareServices.h"
#include "workspace/client/WorkspaceWebLinks.h"

#include <cstdint>
#include <functional>
#include <gtkmm/box.h>
#include <memory>
#include <optional>
#include <string>

namespace morvex {

class AppStore;

// The Share popover's web page: publishes the whole workspace canvas, every
// item of every page as still markup, as a read-only web link on the
// document's workspace server; tells whether that link still shows the
// canvas ("Unpublished changes"); copies, opens and disables the link.
//
// Its state lives with the popover, which owns it: leaving the page and
// coming back reads the link again, but keeps what a publish or a disable
// did. A read is bound to the page and its answer is dropped once the page
// is left; a publish or a disable runs on when the popover closes, and a
// publish that succeeds then still puts its link on the clipboard.
class ShareWebPage {
  public:
    // Where the page meets the popover around it.
    struct Host {
        // The popover's "Copied" mark; the page's key is "web".
        CopyMark& copied;
        // The popover's failure line, shown under the page.
        std::optional<std::string>& error;
        // Puts text on the clipboard and marks `key` as copied.
        std::function<void(const std::string& text, std::string key)> copy;
        // Something shown changed, or whether an operation runs did.
        std::function<void()> changed;
    };

    static constexpr const char* kCopyKey = "web";

    ShareWebPage(AppStore& store, const ShareServices& services, Host host);
    ~ShareWebPage();
    ShareWebPage(const ShareWebPage&) = delete;
    ShareWebPage& operator=(const ShareWebPage&) = delete;

    // The page was shown: reads the document's current link again.
    void appeared();
    // The page was left: a read under way is forgotten.
    void disappeared();
    // A publish or a disable runs; the popover stays open and keeps its page.
    bool isBusy() const { return m_busy; }

    // Fills the page's column.
    void build(Gtk::Box& page);

  private:
    void load();
    void publish();
    void disable();
    bool showsUnpublishedChanges() const;
    std::optional<std::string> shareLink() const;
    void setBusy(bool busy, std::string progress);

    AppStore& m_store;
    const ShareServices& m_services;
    Host m_host;

    std::optional<WorkspaceWebShare> m_share;
    bool m_busy = false;
    std::string m_progress;
    bool m_loaded = false;
    bool m_checking = false;
    bool m_committed = false;
    std::optional<std::string> m_notice;
    std::optional<std::string> m_publishedFingerprint;
    // Each read has its number; leaving the page moves it on, so an answer
    // for an earlier read is dropped.
    std::uint64_t m_read = 0;
    // Answers that arrive after the popover has gone find this expired.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace morvex
