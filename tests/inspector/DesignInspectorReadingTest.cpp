/*
 * Checks how a canvas item, an editor selection and a snapshot become the names, style text,
 * status line, symbol, lock state and size warning of the design inspector. The tests build their
 * values by hand and call the functions directly, so no window or page takes part. A small layer
 * builder is the one helper, used by the lock test.
 */
#include "inspector/values/DesignInspectorReading.h"

#include <clocale>
#include <gtest/gtest.h>

using namespace morvex;
using namespace morvex::DesignInspectorReading;

namespace {

// Name and tag are fillers: the lock test depends on the id and the effective lock alone.
DesignEditorLayer layer(std::string id, bool effectiveLocked = false) {
    return DesignEditorLayer{
        .id = std::move(id), .name = "Layer", .tag = "div", .effectiveLocked = effectiveLocked};
}

TEST(DesignInspectorReading, ALooseLayersPanelSeesTheItemsOwnFrameAsDecimalText) {
    auto item = CanvasNode::make("Caption", 10, 20.5, 120, 0.25, HTMLArtboardContent{"<p>x</p>", false, ""});
    DesignEditorSelection selection{.id = "n-0", .name = "p", .tag = "p"};
    // The reported left and width differ from the item's frame on purpose. The expected map shows
    // the frame winning (10.0px over 3px, 120.0px over 99px), top and height being added though
    // the page reported neither, and color passing through.
    selection.styles = {{"left", "3px"}, {"width", "99px"}, {"color", "red"}};
    auto shown = looseLayerSelection(selection, item);
    EXPECT_EQ(shown.name, "Caption");
    EXPECT_EQ(shown.styles, (StringMap{{"left", "10.0px"},
                                       {"top", "20.5px"},
                                       {"width", "120.0px"},
                                       {"height", "0.25px"},
                                       {"color", "red"}}));
    EXPECT_EQ(decimalDescription(-3), "-3.0");
}

TEST(DesignInspectorReading, TheStatusNamesTheMostPressingStateFirst) {
    struct Case {
        const char* name;
        bool editingText;
        std::vector<std::string> selected;
        bool locked;
        std::optional<std::string> text;
        std::optional<std::string> image;
        std::string expected;
    };
    // The rows run in order of precedence, and the earlier ones also set weaker states: the first
    // is locked, has text and selects two layers, yet must read as editing. Selected ids count
    // once each, so {"a", "a"} falls through to the tag and does not read "2 selected".
    const std::vector<Case> cases = {
        {"editing beats all", true, {"a", "b"}, true, "Hi", std::nullopt, "Editing text · Esc to finish"},
        {"several beat locked", false, {"a", "b", "c"}, true, "Hi", std::nullopt, "3 selected"},
        {"the same id twice is one", false, {"a", "a"}, false, std::nullopt, std::nullopt, "<section>"},
        {"locked beats text", false, {"a"}, true, "Hi", std::nullopt, "Locked"},
        {"text", false, {"a"}, false, "Hi", std::nullopt, "Text"},
        {"image", false, {"a"}, false, std::nullopt, "https://x/y.png", "Image"},
        {"otherwise the tag", false, {"a"}, false, std::nullopt, std::nullopt, "<section>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DesignEditorSnapshot snapshot;
        snapshot.editingText = c.editingText;
        snapshot.selectedIDs = c.selected;
        DesignEditorSelection selection{.id = "a", .name = "A", .tag = "section", .text = c.text};
        selection.imageSource = c.image;
        EXPECT_EQ(layerStatus(snapshot, selection, c.locked), c.expected);
    }
    EXPECT_EQ(layerSymbol(DesignEditorSelection{.text = "Hi"}), "textformat");
    EXPECT_EQ(layerSymbol(DesignEditorSelection{.imageSource = "a.png"}), "photo");
    EXPECT_EQ(layerSymbol(DesignEditorSelection{}), "square.dashed");
}

TEST(DesignInspectorReading, OnlyASelectedLayerLockedItselfOrByAnAncestorLocksTheSelection) {
    DesignEditorSnapshot snapshot;
    // "c" is locked but not selected at first, so it must not lock a selection of "b" alone.
    // Adding it shows that one locked layer is enough.
    snapshot.layers = {layer("a", true), layer("b"), layer("c", true)};
    snapshot.selectedIDs = {"b"};
    EXPECT_FALSE(selectionLocked(snapshot));
    snapshot.selectedIDs = {"b", "c"};
    EXPECT_TRUE(selectionLocked(snapshot));
    EXPECT_FALSE(selectionLocked(std::nullopt));
}

TEST(DesignInspectorReading, OnlyFramesAboveHalfAMillionBytesAreWarnedAbout) {
    // The locale is set first because digit grouping depends on it and the text is compared
    // exactly. The limit itself gives no warning; one byte more does.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_FALSE(largeFrameWarning(500'000));
    EXPECT_EQ(largeFrameWarning(500'001), "Large frame · 500001 bytes") << "the C locale groups no digits";
}

} // namespace
