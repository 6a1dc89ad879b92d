/*
 * Takes snapshots of what the library shows before and after a change, and checks that they differ
 * when the shown content does and stay equal otherwise. A snapshot holds a presence list of the
 * page's items along with strings and flags that are read by position. Where one field alone
 * should change, the test copies its old value into the new snapshot and compares the whole, which
 * proves that nothing else moved. Rows have an identity of their own, made from the store, one
 * component group and the expanded state.
 */
#include "store/LibraryPresentation.h"

#include "tests/store/StoreFixture.h"
#include "tests/storybook/StoryIndexFixtures.h"

#include <functional>

namespace morvex::test {
namespace {

using Identity = LibraryPresentationIdentity;

class LibraryPresentationTest : public StoreTest {
  protected:
    // Built anew from the store at each call, so an earlier result keeps the state of its moment
    // and can be compared later.
    Identity snapshot() const { return Identity::make(*store); }
};

TEST_F(LibraryPresentationTest, WhatTheLibraryDoesNotShowLeavesTheSnapshotEqual) {
    auto story = model.add(storyItem("Story"), false);
    auto frame = model.add(htmlItem("Frame", 200, 0), false);
    ASSERT_TRUE(story && frame);
    // Taken after both items are added, since adding an item changes the presence.
    auto before = snapshot();

    // Selection, revealed instances, tool, inspector and an item's frame all change before the one
    // comparison, so a failure here does not tell which of them got into the snapshot.
    view.select(*story, true);
    view.setCanvasSelection({*story, *frame});
    store->revealInstances({*frame});
    store->setActiveTool(CanvasTool::frame);
    store->showInspector(false);
    model.setNodeWorldFrame(*frame, {500, 500, 300, 300});

    EXPECT_EQ(snapshot(), before);
}

TEST_F(LibraryPresentationTest, ItemsOfThePageChangeThePresence) {
    // Connected, so the address stays whatever the page holds.
    model.connectWorkspace(WorkspaceConnection{"project", "/nowhere", std::nullopt, ".", "http://h:1", {}});
    auto story = model.add(storyItem("Story"), false);
    ASSERT_TRUE(story);
    struct Case {
        std::string name;
        std::function<void()> change;
    };
    // The cases run in order on one model, each starting from what the last one left. The removal
    // has to stay at the end, because the first two cases edit that same story.
    const std::vector<Case> cases = {
        {"renamed", [&] { model.updateTitle(*story, "Renamed"); }},
        {"another story shown",
         [&] {
             model.updateStoryContent(*story,
                                      [](StoryArtboardContent& content) { content.storyID = "x--y"; });
         }},
        {"an item added", [&] { model.add(webItem("Site"), false); }},
        {"an item removed", [&] { model.remove({*story}); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto before = snapshot();
        test.change();
        auto after = snapshot();
        EXPECT_NE(after.presence, before.presence);
        // With the old presence put back, any remaining difference must lie in another field.
        after.presence = before.presence;
        EXPECT_EQ(after, before) << "only the presence changed";
    }
}

TEST_F(LibraryPresentationTest, ThePresenceNamesEachItemAndTheStoryItShows) {
    LiveDesignPageContent page;
    page.slug = "home";
    page.storyID = "morvex-design-pages--preview";
    auto items = {storyItem("Story"), webItem("Site"), htmlItem("Frame"),
                  CanvasNode::make("Page", 0, 0, 10, 10, page)};
    // The expected ids come from the items in the list while the model is handed copies, so the
    // comparison also relies on add keeping an item's id. Items are expected in the order they
    // were added.
    std::vector<Identity::Presence> expected;
    for (const auto& item : items) {
        model.add(item, false);
        expected.push_back({item.id, item.title, ""});
    }
    // Only the first and last items show a story. storyItem builds its id from the title, giving
    // "Story--primary", and the design page carries its id in its content; the web and HTML items
    // keep an empty one.
    expected[0].storyID = "Story--primary";
    expected[3].storyID = "morvex-design-pages--preview";
    EXPECT_EQ(snapshot().presence, expected);
}

TEST_F(LibraryPresentationTest, TheKnownAddressAndTheConnectionFlags) {
    // The numbers are positions in the snapshot's arrays, so adding or moving a field there shifts
    // what this test reads. String 7 is the address, and flag 1 is set once a workspace is
    // connected. A story artboard with an address is already enough for flags 2 and 8.
    auto empty = snapshot();
    EXPECT_EQ(empty.strings[7], "");
    EXPECT_FALSE(empty.flags[1]);
    EXPECT_FALSE(empty.flags[2]);
    EXPECT_FALSE(empty.flags[8]) << "no connection and an empty page";

    model.add(storyItem("Story"), false);
    auto inferred = snapshot();
    EXPECT_EQ(inferred.strings[7], "http://127.0.0.1:6006");
    EXPECT_TRUE(inferred.flags[2]);
    EXPECT_TRUE(inferred.flags[8]);

    // The story artboard is still on the page with its own address, so this shows the connection's
    // address taking over string 7.
    model.connectWorkspace(WorkspaceConnection{"project", "/nowhere", std::nullopt, ".", "http://h:1", {}});
    auto connected = snapshot();
    EXPECT_EQ(connected.strings[7], "http://h:1");
    EXPECT_TRUE(connected.flags[1]);
    EXPECT_EQ(connected.strings[8], store->agentConnectionCopyText());
    EXPECT_TRUE(connected.strings[8].ends_with(" Target file: " + model.documentID().toString() + "."));
    EXPECT_EQ(connected.strings[10], "Agent");
}

TEST_F(LibraryPresentationTest, SwitchingTheLibraryTabChangesItsTitleOnly) {
    const std::pair<LibrarySidebarTab, std::string> tabs[] = {
        {LibrarySidebarTab::layers, "Layers"},
        {LibrarySidebarTab::components, "Components"},
        {LibrarySidebarTab::agent, "Agent"},
    };
    for (const auto& [tab, title] : tabs) {
        SCOPED_TRACE(title);
        auto before = snapshot();
        store->setLibrarySidebarTab(tab);
        auto after = snapshot();
        EXPECT_EQ(after.strings[10], title);
        // With the title put back the whole snapshot must match, so no other string or flag may
        // depend on the tab.
        after.strings[10] = before.strings[10];
        EXPECT_EQ(after, before);
    }
}

TEST_F(LibraryPresentationTest, TheCatalogChangesTheSnapshotOnlyWhenItsSectionsOrTagsDo) {
    const auto index = indexJson({{"button--primary", "Button", "Primary", {"a"}}});
    store->applyCatalog(index);
    auto before = snapshot();
    store->applyCatalog(index);
    EXPECT_EQ(snapshot(), before) << "the same stories applied again";

    struct Case {
        std::string name;
        std::string index;
    };
    // Each index differs from the one before it in a single respect: Primary becomes Main, tag a
    // becomes b, a card is added, and then all stories go. Reordering the cases would mix several
    // changes in one comparison.
    const std::vector<Case> cases = {
        {"a story renamed", indexJson({{"button--primary", "Button", "Main", {"a"}}})},
        {"a tag changed", indexJson({{"button--primary", "Button", "Main", {"b"}}})},
        {"a story added",
         indexJson({{"button--primary", "Button", "Main", {"b"}}, {"card--basic", "Card", "Basic"}})},
        {"no stories", indexJson({})},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto last = snapshot();
        store->applyCatalog(test.index);
        EXPECT_NE(snapshot(), last);
    }
}

TEST_F(LibraryPresentationTest, ARowChangesWithItsOwnComponentOnly) {
    store->applyCatalog(
        indexJson({{"button--primary", "Button", "Primary"}, {"card--basic", "Card", "Basic"}}));
    std::map<std::string, ComponentGroup> groups;
    for (const auto& section : store->catalog().sections)
        for (const auto& group : section.components)
            groups[group.title] = group;
    // Checked before the lookups below, because operator[] on a map would quietly insert an empty
    // group for a missing title.
    ASSERT_TRUE(groups.contains("Button") && groups.contains("Card"));
    const auto button = groups["Button"];
    const auto card = groups["Card"];
    auto buttonRow = LibraryRowIdentity::make(*store, button, false);
    auto cardRow = LibraryRowIdentity::make(*store, card, false);

    // The item shows button--primary, a story of the Button group, so only that group's row should
    // gain an instance.
    auto id = model.add(CanvasNode::make("B", 0, 0, 10, 10,
                                         StoryArtboardContent{"http://h:1", "button--primary", {}, {}, {}}),
                        false);
    ASSERT_TRUE(id);
    auto buttonAfter = LibraryRowIdentity::make(*store, button, false);
    EXPECT_EQ(buttonAfter.instanceIDs, std::vector<Uuid>{*id});
    EXPECT_NE(buttonAfter, buttonRow);
    // Compared with the same expanded state as before, so any difference would have to come from
    // the new item.
    EXPECT_EQ(LibraryRowIdentity::make(*store, card, false), cardRow);
    EXPECT_NE(LibraryRowIdentity::make(*store, card, true), cardRow) << "expanding changes the row";
}

} // namespace
} // namespace morvex::test
