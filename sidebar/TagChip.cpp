/*
 * Builds a button for one tag from the store's included and excluded sets, and words the title of
 * the whole filter. The constructor reads the state once, and label, style, tooltip and click
 * action all follow from that reading. A click only calls the store; nothing here redraws the
 * button.
 */
#include "sidebar/TagChip.h"

#include "sidebar/LibrarySidebarStyle.h"
#include "store/AppStore.h"

namespace morvex {

TagChip::TagChip(AppStore& store, std::string tag) {
    library_views::installStyle();
    auto state = stateOf(store, tag);
    set_has_frame(false);
    add_css_class("library-plain");
    add_css_class("library-chip");
    if (state == State::included) add_css_class("included");
    if (state == State::excluded) add_css_class("excluded");
    set_label(titleOf(tag, state));
    set_tooltip_text(tooltipOf(state));
    set_halign(Gtk::Align::START);
    // The tag is moved away only now, after `titleOf` has used it.
    signal_clicked().connect([&store, tag = std::move(tag), state] {
        if (state == State::neutral)
            store.toggleIncludedTag(tag);
        else
            store.toggleExcludedTag(tag);
    });
}

TagChip::State TagChip::stateOf(const AppStore& store, const std::string& tag) {
    // Inclusion is looked up first, so a tag in both sets shows as included.
    if (store.includedTags().contains(tag)) return State::included;
    if (store.excludedTags().contains(tag)) return State::excluded;
    return State::neutral;
}

std::string TagChip::titleOf(const std::string& tag, State state) {
    return state == State::excluded ? "-" + tag : tag;
}

std::string TagChip::tooltipOf(State state) {
    switch (state) {
    case State::excluded:
        return "Excluded tag";
    case State::included:
        return "Included tag";
    case State::neutral:
        break;
    }
    return "Click to include; click again to exclude";
}

std::string TagChip::filterTitle(const AppStore& store) {
    // Two included tags and one excluded give "Tags · 3".
    auto count = store.includedTags().size() + store.excludedTags().size();
    return count == 0 ? "Tags" : "Tags · " + std::to_string(count);
}

} // namespace morvex
