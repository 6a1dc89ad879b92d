/*
 * Builds sample canvas nodes and the fixture that runs a canvas core over fakes. The fixture owns
 * the model, queue, surface and hooks and hands them to the core. Tests add items through the
 * model, reach the mounted views through the core's artboards, and read drawing order from the
 * surface's children.
 */
#include "tests/canvas/CanvasCoreFixture.h"

#include <cstdlib>

namespace morvex::test {

CanvasNode storyNode(const std::string& title, double x, double y, double width, double height) {
    return CanvasNode::make(title, x, y, width, height,
                            StoryArtboardContent{"http://127.0.0.1:6006", title + "--primary", {}, {}, {}});
}

CanvasNode htmlNode(const std::string& title, double x, double y, double width, double height) {
    return CanvasNode::make(title, x, y, width, height,
                            HTMLArtboardContent{"<main></main>", false, "src/styles.css"});
}

CanvasNode webNode(const std::string& title, double x, double y, double width, double height) {
    return CanvasNode::make(title, x, y, width, height, WebPageContent{"https://example.com"});
}

CanvasNode textLayer(const std::string& title, double x, double y, double width, double height) {
    CanvasNode node = htmlNode(title, x, y, width, height);
    node.canvasKind = HTMLCanvasKind::text;
    return node;
}

ScopedEnvironmentValue::ScopedEnvironmentValue(const char* name, const char* value) : m_name(name) {
    // The old value is copied before `setenv`, since the pointer from `getenv` may not survive a
    // change to the environment. An empty `m_old` means the variable was unset, which differs from
    // set to "".
    if (const char* old = std::getenv(name)) m_old = old;
    setenv(name, value, 1);
}

ScopedEnvironmentValue::~ScopedEnvironmentValue() {
    if (m_old)
        setenv(m_name.c_str(), m_old->c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

CanvasCoreTest::CanvasCoreTest() {
    core = CanvasViewCore::create(model, queue, surface, hooks);
}

CanvasCoreTest::~CanvasCoreTest() {
    // The fixture's hold on the core must go before the count is read, while the surface and model
    // still exist.
    core.reset();
    EXPECT_EQ(FakeFrameView::alive, 0) << "a frame view outlived its canvas";
}

void CanvasCoreTest::enableComponentPreviews() {
    // The old core goes before its replacement is made, and the child list, which holds raw
    // pointers, is cut back to the comments panel.
    core.reset();
    surface.children = {&surface.commentsPanel};
    const char* old = std::getenv("MORVEX_HTML_COMPONENT_PREVIEWS");
    std::string saved = old ? old : "";
    setenv("MORVEX_HTML_COMPONENT_PREVIEWS", "1", 1);
    core = CanvasViewCore::create(model, queue, surface, hooks);
    if (old)
        setenv("MORVEX_HTML_COMPONENT_PREVIEWS", saved.c_str(), 1);
    else
        unsetenv("MORVEX_HTML_COMPONENT_PREVIEWS");
    // Checked after the environment is restored, because a failed `ASSERT_TRUE` returns at once.
    ASSERT_TRUE(core->htmlComponentPreviewsEnabled());
}

Uuid CanvasCoreTest::add(const CanvasNode& node) {
    auto id = model.add(node, false);
    EXPECT_TRUE(id.has_value());
    return id.value_or(Uuid{});
}

FakeFrameView& CanvasCoreTest::view(const Uuid& id) {
    auto found = core->artboards().find(id);
    // Throwing ends the test here instead of dereferencing `end()`. The cast below holds because
    // `RecordingSurface::makeFrameView` makes nothing but `FakeFrameView`.
    if (found == core->artboards().end()) throw std::runtime_error("no view for " + id.toString());
    return static_cast<FakeFrameView&>(*found->second);
}

std::shared_ptr<FakeImage> CanvasCoreTest::deliverThumbnail(const Uuid& id) {
    auto image = std::make_shared<FakeImage>();
    view(id).callbacks.onThumbnailReady(image);
    queue.runPending();
    return image;
}

std::size_t CanvasCoreTest::passCount() const {
    std::size_t passes = 0;
    for (const char* name : {"reload", "thumbnailReconcile"})
        if (auto found = core->performance().samples().find(name);
            found != core->performance().samples().end())
            passes += found->second.size();
    return passes;
}

std::vector<Uuid> CanvasCoreTest::drawnItems() const {
    std::vector<Uuid> ids;
    for (auto* child : surface.itemChildren())
        if (auto* frame = dynamic_cast<CanvasFrameView*>(child)) ids.push_back(frame->itemID());
    return ids;
}

} // namespace morvex::test
