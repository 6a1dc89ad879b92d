#pragma once

namespace morvex {

// The side, in view points, of the square tiles the canvas composes its
// stills into while it moves; stills this near the view are kept placed,
// so that every tile that shows knows all the stills it holds.
inline constexpr double kStillTileSide = 256;

} // namespace morvex
