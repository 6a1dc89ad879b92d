#include "app/InspectorCommentsSection.h"

#include "app/Alerts.h"
#include "canvas/CommentStyle.h"
#include "inspector/InspectorActionButton.h"
#include "inspector/InspectorIconButton.h"
#include "inspector/InspectorStyle.h"
#include "platform/UuidMap.h"
#include "platform/ViewUpdatePriority.h"
#include "store/AppStore.h"

#include <algorithm>
#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/label.h>
#include <gtkmm/root.h>
#include <gtkmm/window.h>
#include <memory>

namespace morvex {
namespace {

Gtk::Label& inspectorCommentLabel(const std::string& text, const char* cssClass) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    label->add_css_class(cssClass);
    return *label;
}

} // namespace

InspectorCommentsSection::InspectorCommentsSection(AppStore& store)
    : Gtk::Box(Gtk::Orientation::VERTICAL), m_store(store) {
    InspectorStyle::install();
    append(m_section);
    rebuildIfChanged();
}

InspectorCommentsSection::~InspectorCommentsSection() {
    m_pendingUpdate.disconnect();
}

void InspectorCommentsSection::showMoreRows() {
    if (m_madeRows.size() < m_rowLimit) return;
    m_rowLimit = m_madeRows.size() + kRowsPerStep;
    update();
}

std::vector<InspectorCommentsSection::Row> InspectorCommentsSection::visibleRows() const {
    const auto& model = m_store.model();
    // Only the items open threads are on need a title: a large page is
    // walked, never copied, and each of its items looked up in a flat table.
    UuidMap<const std::string*> titles;
    for (const auto& comment : model.comments())
        if (comment.status == CanvasComment::Status::open) titles.emplace(comment.itemID, nullptr);
    if (titles.empty()) return {};
    // Ids are unique in a document; should two items share one, the first title stands.
    for (const auto& item : model.selectedItems())
        if (auto* title = titles.find(item.id); title && !*title) *title = &item.title;
    std::vector<Row> rows;
    for (const auto& comment : model.comments()) {
        if (comment.status != CanvasComment::Status::open) continue;
        if (const auto* title = *titles.find(comment.itemID))
            rows.push_back({comment.id, comment.itemID, comment.text, comment.createdAt, *title});
    }
    return rows;
}

void InspectorCommentsSection::update() {
    // A row's own button may be what changed the comments: its row is never
    // rebuilt inside its click, and a burst of changes rebuilds once.
    if (m_pendingUpdate.connected()) return;
    m_pendingUpdate = Glib::signal_idle().connect(
        [this] {
            rebuildIfChanged();
            return false;
        },
        kViewUpdatePriority);
}

void InspectorCommentsSection::rebuildIfChanged() {
    m_pendingUpdate.disconnect();
    auto rows = visibleRows();
    set_visible(!rows.empty());
    std::size_t made = std::min(rows.size(), m_rowLimit);
    // Rows that still show what they showed stay: a change, or more rows
    // shown, makes only the rows after the first that differs.
    auto kept = static_cast<std::size_t>(std::ranges::mismatch(m_shown, rows).in1 - m_shown.begin());
    kept = std::min({kept, made, m_madeRows.size()});
    bool rowsStay = kept == m_madeRows.size() && made == m_madeRows.size();
    bool countStays = rows.size() == m_shown.size();
    m_shown = std::move(rows);
    if (!countStays) m_section.setCount(static_cast<int>(m_shown.size()));
    if (rowsStay) return;

    auto& content = m_section.content();
    // Focus must not stay on a button that is about to go: the scrolling
    // panel would follow a widget that no longer exists.
    if (auto* root = get_root(); root && root->get_focus()) {
        auto* focus = root->get_focus();
        bool goes = false;
        for (auto index = kept; index < m_madeRows.size(); ++index)
            goes = goes || focus->is_ancestor(*m_madeRows[index].first) || focus == m_madeRows[index].first;
        if (goes) {
            if (auto* header = m_section.headerButton())
                header->grab_focus();
            else
                root->unset_focus();
        }
    }
    for (auto index = kept; index < m_madeRows.size(); ++index) {
        if (auto* rule = m_madeRows[index].second) content.remove(*rule);
        content.remove(*m_madeRows[index].first);
    }
    m_madeRows.resize(kept);
    for (auto index = kept; index < made; ++index) {
        // Rules stand only between rows.
        Gtk::Box* rule = nullptr;
        if (index > 0) {
            rule = Gtk::make_managed<Gtk::Box>();
            rule->add_css_class(InspectorStyle::kDivider);
            content.append(*rule);
        }
        auto& row = makeRow(m_shown[index]);
        content.append(row);
        m_madeRows.emplace_back(&row, rule);
    }
}

Gtk::Widget& InspectorCommentsSection::makeRow(const Row& row) {
    const Uuid id = row.commentID;
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    box->add_css_class("inspector-comment-row");

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto& author = inspectorCommentLabel(CommentStyle::author(), InspectorStyle::kValueText);
    author.set_markup("<span weight=\"600\">" + Glib::Markup::escape_text(CommentStyle::author()) +
                      "</span>");
    author.set_ellipsize(Pango::EllipsizeMode::END);
    author.set_hexpand(true);
    header->append(author);
    auto& age = inspectorCommentLabel(CommentStyle::relativeTime(row.createdAt, Date::now()),
                                      InspectorStyle::kLabelText);
    header->append(age);
    box->append(*header);

    auto& frameTitle = inspectorCommentLabel(row.frameTitle, InspectorStyle::kLabelText);
    frameTitle.set_ellipsize(Pango::EllipsizeMode::END);
    frameTitle.set_tooltip_text(row.frameTitle);
    box->append(frameTitle);

    auto& text = inspectorCommentLabel(row.text, InspectorStyle::kValueText);
    text.set_wrap(true);
    text.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    text.set_selectable(true);
    text.add_css_class("inspector-comment-text");
    box->append(text);

    auto* resolve = Gtk::make_managed<InspectorActionButton>("Resolve with Agent",
                                                             [this, id] { m_store.handCommentsToAgent(id); });
    resolve->set_tooltip_text("Prepare an editable draft for this comment");
    box->append(*resolve);

    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    actions->append(*Gtk::make_managed<InspectorActionButton>("Locate", [this, id, itemID = row.itemID] {
        // A comment of another page is shown with its item.
        if (!m_store.canvasView().focusComment(id)) m_store.revealInstances({itemID});
    }));
    actions->append(*Gtk::make_managed<InspectorActionButton>(
        "Edit", [this, id] { m_store.canvasView().editCommentInline(id); }));
    actions->append(
        *Gtk::make_managed<InspectorActionButton>("Archive", [this, id] { m_store.resolveComment(id); }));
    actions->append(*Gtk::make_managed<InspectorIconButton>("Delete comment", "trash",
                                                            [this, id] { confirmDelete(id); }));
    box->append(*actions);
    return *box;
}

void InspectorCommentsSection::confirmDelete(const Uuid& commentID) {
    Prompt prompt{.message = "Delete this comment?",
                  .informative = "This permanently removes the thread from the canvas document.",
                  .buttons = {"Delete", "Cancel"},
                  .cancelIndex = 1};
    showPrompt(dynamic_cast<Gtk::Window*>(get_root()), std::move(prompt),
               [this, alive = std::weak_ptr<int>(m_lifetime), commentID](int button) {
                   if (button == 0 && !alive.expired()) m_store.deleteComment(commentID);
               });
}

} // namespace morvex
