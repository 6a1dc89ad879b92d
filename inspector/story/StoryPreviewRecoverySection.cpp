/*
 * Holds two independent blocks, one for a story missing from the catalog and one for saved values
 * under review, and show decides the visibility of each. It also stores the item's id, which the
 * button handlers pass to the store when clicked. Visibility is worked out only inside show, so it
 * has to be called again after the selection, the preview health, the catalog or the review list
 * changes.
 */
#include "inspector/story/StoryPreviewRecoverySection.h"

#include "document/CanvasNodeAccessors.h"

namespace morvex {

namespace {

void styleNotice(Gtk::Label& notice) {
    notice.set_xalign(0);
    notice.set_wrap(true);
    notice.add_css_class("caption");
    notice.add_css_class("dim-label");
}

} // namespace

StoryPreviewRecoverySection::StoryPreviewRecoverySection(AppStore& store)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), m_store(store) {
    m_unavailableNotice.set_text(
        "This story may live on another branch or have been renamed. It will reconnect when available.");
    styleNotice(m_unavailableNotice);
    styleNotice(m_reviewNotice);
    // Each handler reads the id at click time and does nothing when show was last given no item.
    m_chooseReplacement.signal_clicked().connect([this] {
        if (m_itemID) m_store.presentStoryReplacement(*m_itemID);
    });
    m_unavailableHelp.signal_clicked().connect([this] {
        if (m_itemID) m_store.presentPreviewHelp(*m_itemID);
    });
    m_resetReviewed.signal_clicked().connect([this] {
        if (m_itemID) m_store.resetReviewedProperties(*m_itemID);
    });
    for (auto* button : {&m_chooseReplacement, &m_unavailableHelp, &m_resetReviewed})
        button->set_halign(Gtk::Align::START);
    m_unavailable.content().append(m_unavailableNotice);
    m_unavailable.content().append(m_chooseReplacement);
    m_unavailable.content().append(m_unavailableHelp);
    m_review.content().append(m_reviewNotice);
    m_review.content().append(m_resetReviewed);
    append(m_unavailable);
    append(m_review);
}

void StoryPreviewRecoverySection::show(const std::optional<CanvasNode>& item) {
    m_itemID = item ? std::optional(item->id) : std::nullopt;
    // Null for no item or for an item without story content; either way the unavailable block
    // stays hidden.
    const auto* story = item ? storyContent(*item) : nullptr;
    // Only a connected Storybook can say a story is gone; before that every story is merely unreached.
    m_unavailable.set_visible(story && m_store.previewHealth() == PreviewHealth::connected &&
                              !m_store.catalog().storiesByID.contains(story->storyID));

    // Stays null when the item has no entry or an entry with an empty list, so the notice never
    // appears without names. This check does not look at story content or preview health, so both
    // blocks can show at once.
    const std::vector<std::string>* reviewed = nullptr;
    if (item) {
        auto review = m_store.propertyReview().find(item->id);
        if (review != m_store.propertyReview().end() && !review->second.empty()) reviewed = &review->second;
    }
    if (reviewed) {
        std::string names;
        // The separator goes before each name but the first: size and tone become "size, tone".
        for (const auto& name : *reviewed)
            names += (names.empty() ? "" : ", ") + name;
        m_reviewNotice.set_text("These saved values don’t match the current component: " + names +
                                ". The preview uses component defaults for them; your saved values are kept "
                                "for switching back.");
    }
    // With nothing to review the old notice text is left in the label, unseen, because the whole
    // block is hidden.
    m_review.set_visible(reviewed != nullptr);
}

} // namespace morvex
