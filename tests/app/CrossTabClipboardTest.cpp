/*
 * Cuts a web page item in one open document and pastes it into another, with the desktop clipboard
 * as the only link between the two tabs. Commands act on the active tab, so each tab is selected
 * and seen to be active before its command is sent. The cut must also have reached the clipboard
 * before the paste. Undo is then run in both tabs to show that their histories are separate.
 */
#include "app/MorvexDocumentContext.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodesPayload.h"
#include "store/AppStore.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

TEST(CrossTabClipboardTest, AnItemCutInOneTabIsPastedIntoAnotherThroughTheDesktopClipboard) {
    TempHome home;
    auto from = writeDocument(home.root() / "From.morvex", "From", {"Landing", "Pricing"});
    auto to = writeDocument(home.root() / "To.morvex", "To", {"Blog"});
    RunningApp running({from, to});
    ASSERT_TRUE(running.waitUntilReady());
    auto tabFor = [&](const fs::path& file) {
        for (const auto& tab : running.delegate().contexts())
            if (tab->model().fileURL() == file) return tab;
        // An empty pointer of the same type as the tabs, so a file with no open tab fails the
        // assertion below instead of being dereferenced.
        return decltype(running.delegate().activeContext()){};
    };
    auto source = tabFor(from);
    auto target = tabFor(to);
    ASSERT_TRUE(source && target);

    running.delegate().selectTab(source->tabID());
    ASSERT_TRUE(runMainLoopUntil([&] { return running.delegate().activeContext() == source; }));
    // Copied before the cut, because the item leaves the source model and its fields are compared
    // with the pasted one later.
    auto landing = source->model().items().front();
    source->canvasView().core().select(landing.id, true);
    running.command("cut");
    EXPECT_EQ(itemTitles(source->model().items()), std::vector<std::string>{"Pricing"});
    // The clipboard is watched until it offers the canvas node type; a paste sent sooner could
    // find nothing to read.
    ASSERT_TRUE(runMainLoopUntil([] {
        return Gdk::Display::get_default()->get_clipboard()->get_formats()->contain_mime_type(
            std::string(CanvasNodesPayload::kType));
    }));

    running.delegate().selectTab(target->tabID());
    ASSERT_TRUE(runMainLoopUntil([&] { return running.delegate().activeContext() == target; }));
    running.command("paste");
    ASSERT_TRUE(runMainLoopUntil([&] { return target->model().items().size() == 2; }));
    auto pasted = target->model().items().back();
    EXPECT_EQ(pasted.title, "Landing");
    EXPECT_NE(pasted.id, landing.id);
    // The paste keeps the content but shifts the item by 20, so one cut from x 100 lands at x 120.
    EXPECT_EQ(pasted.x, landing.x + 20);
    ASSERT_TRUE(std::holds_alternative<WebPageContent>(pasted.content));
    EXPECT_EQ(std::get<WebPageContent>(pasted.content).url, std::get<WebPageContent>(landing.content).url);
    EXPECT_EQ(target->store().history().undoActionName(), "Paste objects");
    EXPECT_EQ(itemTitles(source->model().items()), std::vector<std::string>{"Pricing"})
        << "a move, not a copy";

    // Each tab undoes its own half.
    running.command("undo");
    // The target is still the active tab, so this undo takes back the paste alone and the source
    // keeps its single item until its own undo.
    EXPECT_EQ(itemTitles(target->model().items()), std::vector<std::string>{"Blog"});
    running.delegate().selectTab(source->tabID());
    ASSERT_TRUE(runMainLoopUntil([&] { return running.delegate().activeContext() == source; }));
    running.command("undo");
    EXPECT_EQ(itemTitles(source->model().items()), (std::vector<std::string>{"Landing", "Pricing"}));
}

} // namespace
} // namespace morvex::test
