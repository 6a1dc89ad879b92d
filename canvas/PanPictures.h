#pragma once

#include "canvas/CanvasCamera.h"
#include "document/CanvasGeometry.h"
#include "platform/MainQueue.h"

#include <chrono>
#include <functional>
#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <unordered_map>

namespace morvex {

class TextureImage;

// While the camera pans, the canvas draws each live item view from a picture
// of itself, taken at the first frame of the pan and moved with the camera,
// and draws the views live again once the camera has stood still for
// `kSettle`. A live web view is laid out at its page's size and scaled to the
// screen: on a software renderer every frame copied its whole page, converted
// it pixel by pixel and scaled it down, where its picture costs a copy of
// what shows. At rest nothing changes; while panning the pages' animations
// wait for the camera to stop. A zoom ends the pictures at once, since a
// picture is only good at the scale it was taken at. Main thread only.
class PanPictures {
  public:
    static constexpr std::chrono::milliseconds kSettle{170};

    // `settled` runs once the camera has stood still long enough for the
    // views to be drawn live again.
    PanPictures(MainQueue& queue, std::function<void()> settled);
    ~PanPictures();
    PanPictures(const PanPictures&) = delete;
    PanPictures& operator=(const PanPictures&) = delete;

    // The camera each frame is drawn with: a move at the same scale is a
    // pan, a change of scale ends the pictures.
    void cameraDrawn(const CanvasCamera& camera);
    bool panning() const { return m_settle.isActive(); }
    // Draws `child` of `host` into `snapshot`: from its picture while panning, live
    // otherwise, or where a picture could not stand for it (a view larger
    // than the host's area, one holding the keyboard focus, one resized
    // since its picture was taken).
    void draw(GtkWidget* host, GtkWidget* child, GtkSnapshot* snapshot);
    // A child that leaves the host: another widget may take its address.
    void forget(GtkWidget* child);
    std::size_t pictureCount() const { return m_pictures.size(); }

  private:
    struct Picture {
        // None for a view drawn live until the pan ends.
        std::shared_ptr<const TextureImage> image;
        // Where the picture lies, in the host's coordinates, with the view
        // allocated at `placement`.
        CanvasRect bounds;
        CanvasRect placement;
    };
    static Picture take(GtkWidget* host, GtkWidget* child);
    void settleAfter(std::chrono::milliseconds delay);
    void settle();
    void clear();

    MainQueue& m_queue;
    std::function<void()> m_settled;
    std::optional<CanvasCamera> m_lastCamera;
    std::chrono::steady_clock::time_point m_lastStep;
    Timer m_settle;
    std::unordered_map<GtkWidget*, Picture> m_pictures;
};

} // namespace morvex
