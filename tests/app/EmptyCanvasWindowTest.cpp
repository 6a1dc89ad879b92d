#include "tests/app/EmptyCanvasWindowTest.h"

#include "tests/support/ui/MainLoopWait.h"

#include <set>

namespace morvex::test {

void EmptyCanvasWindowTest::SetUp() {
    ASSERT_TRUE(m_running.waitUntilReady());
    ASSERT_TRUE(m_pointer.available()) << "no XTEST extension";
    tab = m_running.delegate().activeContext();
    ASSERT_TRUE(tab);
    // Wide enough for items between the side panels, which float over the canvas's edges.
    ASSERT_TRUE(runMainLoopUntil([&] { return canvas().get_mapped() && canvas().get_width() > 700; }));
    ASSERT_TRUE(m_pointer.focusWindow(canvas()));
    std::set<Uuid> written;
    for (const auto& item : model().items())
        written.insert(item.id);
    model().remove(written);
}

} // namespace morvex::test
