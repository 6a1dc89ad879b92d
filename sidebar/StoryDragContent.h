#pragma once

#include <gdkmm/contentprovider.h>
#include <string>

namespace morvex {

// The one type the canvas accepts from a drag: a story id, as its bytes.
inline constexpr const char* kStoryDragType = "app.morvex.story";

// What dragging a story row carries: the story's id under kStoryDragType and
// nothing else, so no other drop target takes it for text.
Glib::RefPtr<Gdk::ContentProvider> storyDragContent(const std::string& storyID);

} // namespace morvex
