#pragma once

#include "app/InspectorCommentRow.h"
#include "inspector/InspectorSection.h"
#include "inspector/ScrollEndWatch.h"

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
    // Rows are made for the first comments, and for this many more each time
    // the inspector scrolls near the last one made, so a page of thousands of
    // comments costs a few screens of rows.
    static constexpr std::size_t kRowsPerStep = 30;

    explicit InspectorCommentsSection(AppStore& store);
    ~InspectorCommentsSection() override;
    InspectorCommentsSection(const InspectorCommentsSection&) = delete;
    InspectorCommentsSection& operator=(const InspectorCommentsSection&) = delete;

    // Reads the comments and items again just before the next frame; rows
    // are rebuilt only when what they show changed.
    void update();

    InspectorSection& section() { return m_section; }
    // The rows made, in order, each with the rule before it but the first.
    std::size_t madeRowCount() const { return m_madeRows.size(); }

  private:
    void rebuildIfChanged();
    using Row = InspectorCommentRow::Content;
    // The open comments of the page's items with their item's title.
    std::vector<Row> visibleRows() const;
    void confirmDelete(const Uuid& commentID);
    void showMoreRows();

    AppStore& m_store;
    InspectorSection m_section{"Comments", true, std::nullopt, 0, "", 14};
    // What the rows show, to skip rebuilding them for unrelated changes.
    std::vector<Row> m_shown;
    // The widgets of the first rows of m_shown: the row and the rule before it.
    std::vector<std::pair<InspectorCommentRow*, Gtk::Widget*>> m_madeRows;
    std::size_t m_rowLimit = kRowsPerStep;
    sigc::connection m_pendingUpdate;
    ScrollEndWatch m_scrollEnd{*this, [this] { showMoreRows(); }};
    // Answers of a prompt that comes after this section is gone do nothing.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace morvex
