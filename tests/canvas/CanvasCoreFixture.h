#pragma once

#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "platform/ManualMainQueue.h"
#include "tests/canvas/CanvasFakes.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace morvex::test {

CanvasNode storyNode(const std::string& title, double x = 0, double y = 0, double width = 100,
                     double height = 100);
CanvasNode htmlNode(const std::string& title, double x = 0, double y = 0, double width = 100,
                    double height = 100);
CanvasNode webNode(const std::string& title, double x = 0, double y = 0, double width = 100,
                   double height = 100);
CanvasNode textLayer(const std::string& title, double x = 0, double y = 0, double width = 100,
                     double height = 20);

// Sets an environment variable for its lifetime, restoring the old value after.
class ScopedEnvironmentValue {
  public:
    ScopedEnvironmentValue(const char* name, const char* value);
    ~ScopedEnvironmentValue();
    ScopedEnvironmentValue(const ScopedEnvironmentValue&) = delete;
    ScopedEnvironmentValue& operator=(const ScopedEnvironmentValue&) = delete;

  private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// A canvas over a real model, with a recorded widget side and hooks. The
// budgets are those of a 16 GiB machine, whatever machine runs the tests.
class CanvasCoreTest : public testing::Test {
  protected:
    CanvasCoreTest();
    ~CanvasCoreTest() override;

    // Builds the canvas again as if MORVEX_HTML_COMPONENT_PREVIEWS were "1".
    void enableComponentPreviews();
    // Adds to the current page and answers the id.
    Uuid add(const CanvasNode& node);
    FakeFrameView& view(const Uuid& id);
    // The item's mounted view delivers a captured image for its still, as a
    // finished capture does, and the reload that follows runs.
    std::shared_ptr<FakeImage> deliverThumbnail(const Uuid& id);
    bool mounted(const Uuid& id) const { return core->artboards().contains(id); }
    // The passes the canvas ran while its performance recording ran: whole
    // reloads and the lighter thumbnail reconciles.
    std::size_t passCount() const;
    // The item views in drawing order, as their item ids.
    std::vector<Uuid> drawnItems() const;

    ScopedEnvironmentValue memory{"MORVEX_PREVIEW_MEMORY_GB", "16"};
    ManualMainQueue queue;
    CanvasModel model{queue};
    RecordingSurface surface;
    CanvasViewHooks hooks;
    std::shared_ptr<CanvasViewCore> core;
};

} // namespace morvex::test
