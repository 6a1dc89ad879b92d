/*
 * Copies a story id's bytes, without a terminating null, into the provider a dragged story row
 * hands over.
 */
#include "sidebar/StoryDragContent.h"

#include <glibmm/bytes.h>

namespace morvex {

Glib::RefPtr<Gdk::ContentProvider> storyDragContent(const std::string& storyID) {
    auto bytes = Glib::Bytes::create(storyID.data(), storyID.size());
    return Gdk::ContentProvider::create(kStoryDragType, bytes);
}

} // namespace morvex
