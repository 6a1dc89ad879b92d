#pragma once

#include "document/CanvasRecords.h"
#include "inspector/InspectorSection.h"

#include <gtkmm/box.h>
#include <memory>
#include <sigc++/connection.h>
#include <string>
#include <vector>

namespace morvex {

class AppStore;

// The first block of the inspector: the open comment threads of the items
// on the page shown, in the document's order, each with the ways out of it
// (hand it to the agent, find it, edit it, archive it, delete it). Shows
// nothing at all while there are none. Every action goes to the store, so
// each change is one undo step.
class InspectorCommentsSection : public Gtk::Box {
  public:
    explicit InspectorCommentsSection(AppStore& store);
    ~InspectorCommentsSection() override;
    InspectorCommentsSection(const InspectorCommentsSection&) = delete;
    InspectorCommentsSection& operator=(const InspectorCommentsSection&) = delete;

    // Reads the comments and items again just before the next frame; rows
    // are rebuilt only when what they show changed.
    void update();

    InspectorSection& section() { return m_section; }

  private:
    void rebuildIfChanged();
    struct Row {
        CanvasComment comment;
        std::string frameTitle;
    };
    // The open comments of the page's items with their item's title.
    std::vector<Row> visibleRows() const;
    Gtk::Widget& makeRow(const Row& row);
    void confirmDelete(const Uuid& commentID);

    AppStore& m_store;
    InspectorSection m_section{"Comments", true, std::nullopt, 0, "", 14};
    // What the rows show, to skip rebuilding them for unrelated changes.
    std::string m_shown;
    sigc::connection m_pendingUpdate;
    // Answers of a prompt that comes after this section is gone do nothing.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace morvex
