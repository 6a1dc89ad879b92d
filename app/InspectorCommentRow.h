#pragma once

#include "platform/Date.h"
#include "platform/Uuid.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <string>

namespace morvex {

class AppStore;

// One open thread in the inspector's comments: who wrote it and when, the
// item it is on, its text, and the ways out of it. A row can be given
// another comment to show, so a page that changes keeps its rows' widgets;
// its buttons act on the comment it shows when they are pressed.
class InspectorCommentRow : public Gtk::Box {
  public:
    struct Content {
        Uuid commentID;
        Uuid itemID;
        std::string text;
        Date createdAt;
        std::string frameTitle;
        friend bool operator==(const Content&, const Content&) = default;
    };
    using Ask = std::function<void(const Uuid& commentID)>;

    // `confirmDelete` is asked before the comment goes.
    InspectorCommentRow(AppStore& store, Content content, Ask confirmDelete);

    void setContent(Content content);
    const Content& content() const { return m_content; }

  private:
    AppStore& m_store;
    Content m_content;
    Gtk::Label* m_age = nullptr;
    Gtk::Label* m_frameTitle = nullptr;
    Gtk::Label* m_text = nullptr;
};

} // namespace morvex
