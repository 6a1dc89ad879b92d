/*
 * Fills the benchmark canvas with a grid of items.
 */
#include "bench/BenchCanvas.h"

#include <string>

namespace morvex::bench {

Canvas::Canvas(Kinds kinds) {
    int kindCount = kinds == Kinds::storiesFramesAndPages ? 3 : 2;
    ChangeBatch batch(model);
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            CanvasNode::Content content;
            // Column 4 is an HTML frame with three kinds (4 % 3 = 1) and a story with two (4 % 2 =
            // 0).
            if (column % kindCount == 0)
                content = StoryArtboardContent{
                    "http://127.0.0.1:6006", "story--" + std::to_string(column), {}, {}, {}};
            else if (column % kindCount == 1)
                content = HTMLArtboardContent{"<main></main>", false, "src/styles.css"};
            else
                content = WebPageContent{"https://example.com"};
            // Rows go towards negative y: column 2 of row 3 lies at (600, -660).
            model.add(CanvasNode::make("Item", column * 300.0, row * -220.0, 240, 160, content), false);
        }
}

} // namespace morvex::bench
