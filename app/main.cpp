#include "app/MorvexApp.h"
#include "canvas/CanvasRenderingPolicy.h"
#include "platform/FreedMemoryReuse.h"

#include <cstdlib>
#include <filesystem>

namespace {

// A GPU's render node, which Mesa's hardware drivers draw through.
bool hasGPURenderNode() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
        if (entry.path().filename().string().starts_with("renderD")) return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    morvex::keepFreedMemoryForReuse();
    // Before GTK starts, which reads it once.
    if (auto renderer = morvex::preferredRenderer(std::getenv("GSK_RENDERER"),
                                                  std::getenv("LIBGL_ALWAYS_SOFTWARE"), hasGPURenderNode()))
        setenv("GSK_RENDERER", renderer->c_str(), 0);
    morvex::MorvexApp app;
    return app.run(argc, argv);
}
