/*
 * Builds the widgets of one comment row once and refills them whenever the row is given another
 * comment. The constructor lays out a header, a title, the text and the buttons with blank labels,
 * then ends in setContent(), the same path later contents take. The button handlers read m_content
 * at the moment of the click, so a refill needs no new signal connections. Deleting goes through
 * the owner's callback; the other actions go to the store or its canvas view.
 */
#include "app/InspectorCommentRow.h"

#include "canvas/CommentStyle.h"
#include "inspector/InspectorActionButton.h"
#include "inspector/InspectorIconButton.h"
#include "inspector/InspectorStyle.h"
#include "inspector/WidgetTooltip.h"
#include "store/AppStore.h"

#include <glibmm/markup.h>

namespace morvex {
namespace {

// The label is managed, so the container it is appended to owns it; the row keeps plain pointers
// to those it refills.
Gtk::Label& inspectorCommentLabel(const std::string& text, const char* cssClass) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    label->add_css_class(cssClass);
    return *label;
}

} // namespace

InspectorCommentRow::InspectorCommentRow(AppStore& store, Content content, Ask confirmDelete)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), m_store(store) {
    add_css_class("inspector-comment-row");

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto& author = inspectorCommentLabel(CommentStyle::author(), InspectorStyle::kValueText);
    // Escaped because an & or < in the name would be read as markup.
    author.set_markup("<span weight=\"600\">" + Glib::Markup::escape_text(CommentStyle::author()) +
                      "</span>");
    author.set_ellipsize(Pango::EllipsizeMode::END);
    author.set_hexpand(true);
    header->append(author);
    m_age = &inspectorCommentLabel("", InspectorStyle::kLabelText);
    header->append(*m_age);
    append(*header);

    m_frameTitle = &inspectorCommentLabel("", InspectorStyle::kLabelText);
    m_frameTitle->set_ellipsize(Pango::EllipsizeMode::END);
    append(*m_frameTitle);

    m_text = &inspectorCommentLabel("", InspectorStyle::kValueText);
    // Breaks inside a word when it must, so one long word cannot widen the column.
    m_text->set_wrap(true);
    m_text->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    m_text->set_selectable(true);
    m_text->add_css_class("inspector-comment-text");
    append(*m_text);

    auto* resolve = Gtk::make_managed<InspectorActionButton>(
        "Resolve with Agent", [this] { m_store.handCommentsToAgent(m_content.commentID); });
    resolve->set_tooltip_text("Prepare an editable draft for this comment");
    append(*resolve);

    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    actions->append(*Gtk::make_managed<InspectorActionButton>("Locate", [this] {
        // A comment of another page is shown with its item.
        if (!m_store.canvasView().focusComment(m_content.commentID))
            m_store.revealInstances({m_content.itemID});
    }));
    actions->append(*Gtk::make_managed<InspectorActionButton>(
        "Edit", [this] { m_store.canvasView().editCommentInline(m_content.commentID); }));
    actions->append(*Gtk::make_managed<InspectorActionButton>(
        "Archive", [this] { m_store.resolveComment(m_content.commentID); }));
    actions->append(*Gtk::make_managed<InspectorIconButton>(
        "Delete comment", "trash",
        [this, confirmDelete = std::move(confirmDelete)] { confirmDelete(m_content.commentID); }));
    append(*actions);
    // Comes last, since setContent() writes through the three label pointers set above.
    setContent(std::move(content));
}

void InspectorCommentRow::setContent(Content content) {
    m_content = std::move(content);
    m_age->set_text(CommentStyle::relativeTime(m_content.createdAt, Date::now()));
    m_frameTitle->set_text(m_content.frameTitle);
    // Gives the whole title where the label cuts it short.
    setTooltipWhenChanged(*m_frameTitle, m_content.frameTitle);
    m_text->set_text(m_content.text);
}

} // namespace morvex
