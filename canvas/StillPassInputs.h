#pragma once

#include "canvas/CanvasCamera.h"
#include "document/CanvasGeometry.h"
#include "platform/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace morvex {

// Everything a still's key, chrome, frame and limits are made from besides
// its item. While these and the page are as at the last pass, a still that
// pass made is still right, and a pass deciding only which items run live
// need not make it again.
struct StillPassInputs {
    // Counts the model's notices of changed items: a save renaming the
    // document changes its revision, not what a still shows.
    std::uint64_t pageNotices = 0;
    Uuid documentID;
    Uuid pageID;
    std::size_t itemCount = 0;
    CanvasCamera camera;
    CanvasRect viewport;
    double backingScale = 0;
    bool memoryPressure = false;
    std::set<Uuid> selectedIDs;
    // What every key of the pass shares.
    std::map<std::string, std::string> stylesheets;
    std::string globals;
    std::string projectRoot;

    friend bool operator==(const StillPassInputs&, const StillPassInputs&) = default;

    // What a still's key and chrome are made of, the camera and the view
    // aside: while these hold, a pan or a zoom leaves every key as it was.
    bool holdsTheSameContentAs(const StillPassInputs& other) const {
        return pageNotices == other.pageNotices && itemCount == other.itemCount && keysItemsAlike(other);
    }

    bool equalsBesidesNotices(const StillPassInputs& other) const {
        StillPassInputs noticed = other;
        noticed.pageNotices = pageNotices;
        return noticed == *this;
    }

    // What a still's key is made of besides its item: while these hold, an
    // item as it was keeps the key it had.
    bool keysItemsAlike(const StillPassInputs& other) const {
        return documentID == other.documentID && pageID == other.pageID && stylesheets == other.stylesheets &&
               globals == other.globals && projectRoot == other.projectRoot;
    }
};

} // namespace morvex
