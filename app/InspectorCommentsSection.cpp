#include "app/InspectorCommentsSection.h"

#include "app/Alerts.h"
#include "inspector/InspectorStyle.h"
#include "platform/UuidMap.h"
#include "platform/ViewUpdatePriority.h"
#include "store/AppStore.h"

#include <algorithm>
#include <glibmm/main.h>
#include <gtkmm/root.h>
#include <gtkmm/window.h>
#include <memory>

namespace morvex {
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
    // Rows that still show what they showed stay as they are; a change, or
    // more rows shown, touches only the rows after the first that differs.
    auto kept = static_cast<std::size_t>(std::ranges::mismatch(m_shown, rows).in1 - m_shown.begin());
    kept = std::min({kept, made, m_madeRows.size()});
    bool rowsStay = kept == m_madeRows.size() && made == m_madeRows.size();
    bool countStays = rows.size() == m_shown.size();
    m_shown = std::move(rows);
    if (!countStays) m_section.setCount(static_cast<int>(m_shown.size()));
    if (rowsStay) return;

    // Focus must not stay on a button whose row goes or shows another
    // comment: the scrolling panel would follow a widget that no longer
    // exists, or a key pressed again would act on a thread not chosen.
    if (auto* root = get_root(); root && root->get_focus()) {
        auto* focus = root->get_focus();
        bool moves = false;
        for (auto index = kept; index < m_madeRows.size(); ++index)
            moves = moves || focus->is_ancestor(*m_madeRows[index].first) || focus == m_madeRows[index].first;
        if (moves) {
            if (auto* header = m_section.headerButton())
                header->grab_focus();
            else
                root->unset_focus();
        }
    }
    auto& content = m_section.content();
    for (auto index = made; index < m_madeRows.size(); ++index) {
        if (auto* rule = m_madeRows[index].second) content.remove(*rule);
        content.remove(*m_madeRows[index].first);
    }
    m_madeRows.resize(std::min(made, m_madeRows.size()));
    // Rows made before are given what they show now: a page of another
    // document or another page costs no new widgets.
    for (auto index = kept; index < m_madeRows.size(); ++index)
        if (m_madeRows[index].first->content() != m_shown[index])
            m_madeRows[index].first->setContent(m_shown[index]);
    for (auto index = m_madeRows.size(); index < made; ++index) {
        // Rules stand only between rows.
        Gtk::Box* rule = nullptr;
        if (index > 0) {
            rule = Gtk::make_managed<Gtk::Box>();
            rule->add_css_class(InspectorStyle::kDivider);
            content.append(*rule);
        }
        auto* row = Gtk::make_managed<InspectorCommentRow>(
            m_store, m_shown[index], [this](const Uuid& commentID) { confirmDelete(commentID); });
        content.append(*row);
        m_madeRows.emplace_back(row, rule);
    }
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
