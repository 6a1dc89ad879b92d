#pragma once

#include "app/MorvexDocumentContext.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "store/AppStore.h"
#include "tests/app/AppTestSupport.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <memory>

namespace morvex::test {

// The running application's document window, focused, with a canvas the
// test empties first, driven by real pointer and key events.
class EmptyCanvasWindowTest : public testing::Test {
  protected:
    // The endpoint on `mcpPort` (0: any free port) for tests whose agent is
    // handed the application's own address.
    explicit EmptyCanvasWindowTest(std::uint16_t mcpPort = 0) : m_running({m_document}, mcpPort) {}
    void SetUp() override;

    CanvasView& canvas() { return tab->canvasView(); }
    CanvasViewCore& core() { return canvas().core(); }
    CanvasModel& model() { return tab->model(); }
    AppStore& store() { return tab->store(); }

    TempHome m_home;
    std::filesystem::path m_document = writeDocument(m_home.root() / "Canvas.morvex", "Canvas", {"Written"});
    RunningApp m_running;
    XTestPointer m_pointer;
    std::shared_ptr<MorvexDocumentContext> tab;
};

} // namespace morvex::test
