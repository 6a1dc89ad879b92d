#pragma once

#include "inspector/InspectorIconButton.h"
#include "inspector/InspectorSection.h"
#include "platform/Uuid.h"
#include "sidebar/LibraryContextMenu.h"

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

class AppStore;

// The "Pages" section at the top of the Layers tab: the document's pages in
// order with the one shown marked. A click shows a page, a double click or
// "Rename" names it in place (Return or leaving the field keeps the name,
// Escape drops it), "New page" adds one and "Delete" removes one with its
// items; each change is one undo step.
class CanvasPagesView : public Gtk::Box {
  public:
    explicit CanvasPagesView(AppStore& store);

    // Follows the model's pages: rows are rebuilt only when the pages
    // themselves change, so a row's clicks survive showing another page.
    void reload();

    struct Row {
        Uuid pageID;
        Gtk::Box* widget;
        Gtk::Label* title;
        std::unique_ptr<LibraryContextMenu> menu;
    };
    const std::vector<Row>& rows() const { return m_rows; }
    InspectorSection& section() { return m_section; }
    InspectorIconButton& newPageButton() { return m_newPage; }
    // The name field while a page is renamed; null otherwise.
    Gtk::Entry* nameField() { return m_renamingID ? &m_nameField : nullptr; }
    const std::optional<Uuid>& renamingID() const { return m_renamingID; }

    void beginRename(const Uuid& pageID);
    // Keeps the typed name, if any rename is under way.
    void finishRename();
    // Leaves the old name.
    void cancelRename();
    // Ignored while a name is being typed.
    void switchPage(const Uuid& pageID);

  private:
    void addPage();
    void rebuildRows();
    void updateRows();
    void showNameField();

    AppStore& m_store;
    InspectorSection m_section;
    InspectorIconButton m_newPage;
    Gtk::Box m_list{Gtk::Orientation::VERTICAL, 2};
    Gtk::Entry m_nameField;
    std::vector<Row> m_rows;
    std::vector<std::pair<Uuid, std::string>> m_shownPages;
    std::optional<Uuid> m_renamingID;
};

} // namespace morvex
