#pragma once

namespace morvex {

// A still picture of an item (a thumbnail or a last-good snapshot), opaque to
// the display-free canvas code, which only hands it between views.
class StillImage {
  public:
    virtual ~StillImage() = default;
};

// A web view retired by a frame view, kept for the next frame view to reuse.
// Opaque here for the same reason.
class PooledWebView {
  public:
    virtual ~PooledWebView() = default;
};

} // namespace morvex
