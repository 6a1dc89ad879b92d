#pragma once

#include "document/DocumentFileSync.h"
#include "inspector/StatusNotice.h"
#include "share/ShareServices.h"
#include "store/AppStore.h"

#include <gtkmm/window.h>
#include <memory>
#include <sigc++/connection.h>

namespace morvex {

// The banner at the top of a document's area while its file can no longer be
// followed: changed under local edits, in Git conflict, unreadable or gone.
// It offers the ways out and, for local edits that clash with the file on
// disk, the recovery sheet. Hidden while the file sync runs normally.
class DocumentStatusView : public StatusNotice {
  public:
    DocumentStatusView(AppStore& store, DocumentFileSync& sync, ShareSaveAs saveAs);
    ~DocumentStatusView() override;
    DocumentStatusView(const DocumentStatusView&) = delete;
    DocumentStatusView& operator=(const DocumentStatusView&) = delete;

    // Reads the file sync and the model again; the owner calls it when the
    // model's save state changed.
    void refresh();

    bool copied() const { return m_copied; }
    bool recoveryPresented() const { return m_recoveryPresented; }
    // The recovery sheet while it is shown, else null.
    Gtk::Window* recoverySheet() const { return m_sheet.get(); }

  private:
    void syncChanged();
    void rebuild();
    void perform(int action);
    void setRecoveryPresented(bool presented);
    void presentSheet();
    void rebuildSheet();
    void dismissSheet();
    void showBackup();

    AppStore& m_store;
    DocumentFileSync& m_sync;
    ShareSaveAs m_saveAs;
    DocumentFileSync::State m_state;
    bool m_copied = false;
    bool m_recoveryPresented = false;
    std::unique_ptr<Gtk::Window> m_sheet;
    Gtk::Box* m_sheetContent = nullptr;
    ObserverList<>::Subscription m_syncSubscription;
    AppStore::Subscription m_storeSubscription;
    sigc::connection m_pendingRebuild;
    sigc::connection m_mapped;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace morvex
