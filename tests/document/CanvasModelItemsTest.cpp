/*
 * Checks how a CanvasModel adds, copies, removes, restores and edits items, and how it hands
 * design pages to a writer. Edits reach items of the selected page, while id checks and writing
 * design pages look at the whole document, so many tests use two pages to tell the two apart. An
 * accepted edit calls onChange once, and a refused one leaves the list, the comments and the dirty
 * flag as they were. The last tests cover free functions for folder names, merged globals, icons
 * and the Storybook root, which need no model.
 */
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "document/DesignPageSupport.h"
#include "document/DocumentPortability.h"
#include "platform/AppPaths.h"
#include "platform/ManualMainQueue.h"
#include "tests/support/DocumentFixtures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace morvex;
using namespace morvex::test;

namespace {

// The title is also written into the markup, so a test can see that a copy with a new title still
// carries the source's content.
CanvasNode html(const std::string& title, double x = 0, double y = 0, double width = 100,
                double height = 100) {
    return CanvasNode::make(title, x, y, width, height, HTMLArtboardContent{"<p>" + title + "</p>"});
}

CanvasNode webpage(const std::string& title) {
    return CanvasNode::make(title, 0, 0, 100, 100, WebPageContent{"https://example.com"});
}

// By default the page has no files value at all. That differs from an empty map, which a caller
// can pass to check that a page with zero files is still a design.
CanvasNode designPage(const std::string& title, const std::string& slug, std::optional<BytesMap> files = {}) {
    LiveDesignPageContent page;
    page.slug = slug;
    page.storyTitle = "Design pages/" + title;
    page.storyID = designPagesHarnessStoryID();
    page.baseURL = "http://sb";
    page.source = "export default function Page() { return null; }";
    page.files = std::move(files);
    return CanvasNode::make(title, 0, 0, 100, 100, page);
}

// Records what the model hands over instead of writing files.
struct RecordingWriter final : DesignPageWriter {
    struct Call {
        std::vector<std::string> slugs;
        std::filesystem::path storybookRoot;
        std::optional<std::filesystem::path> componentRoot;
    };
    // Not owned. The model takes ownership of the writer, so the record lives in the test, where
    // it can still be read afterwards and must outlive the calls made on the writer.
    std::vector<Call>* calls;
    std::optional<Error> failure;

    explicit RecordingWriter(std::vector<Call>* calls, std::optional<Error> failure = {})
        : calls(calls), failure(std::move(failure)) {}

    std::optional<std::filesystem::path> directory(const std::filesystem::path& root,
                                                   std::string_view slug) const override {
        return root / ".morvex/design-pages" / slug;
    }
    // Succeeds without recording. A model that wrote pages one by one would leave the record empty
    // and fail the tests that expect one call.
    Result<void> materialize(const LiveDesignPageContent&, const std::filesystem::path&,
                             const std::optional<std::filesystem::path>&) override {
        return {};
    }
    Result<void> materializeAll(const std::vector<LiveDesignPageContent>& pages,
                                const std::filesystem::path& root,
                                const std::optional<std::filesystem::path>& componentRoot) override {
        Call call{{}, root, componentRoot};
        for (const auto& page : pages)
            call.slugs.push_back(page.slug);
        // Recorded before the failure is returned, so a test with a failing writer can still see
        // that the call was made.
        calls->push_back(std::move(call));
        if (failure) return std::unexpected(*failure);
        return {};
    }
    Result<void> remove(std::string_view, const std::filesystem::path&) override { return {}; }
};

// Counts onChange alone. Geometry notices are not followed here, since these tests deal with items
// and their content.
class CanvasModelItemsTest : public testing::Test {
  protected:
    CanvasModelItemsTest() {
        model.onChange = [this] { ++changes; };
    }

    // Adds without the model's own rules, and leaves the model clean.
    void place(std::vector<CanvasNode> nodes) { model.setItems(std::move(nodes)); }

    // The first page holds A and B, the second C; the second is selected.
    void makeTwoPages() {
        auto a = story("A");
        auto b = story("B");
        auto c = story("C");
        c.pageID = kPage2;
        model.setAllItems({a, b, c});
        model.restorePages({CanvasPage::initial(), CanvasPage{kPage2, "Two"}});
        // Selected last, so A and B become the items out of reach. Tests take A as the first of
        // the whole list and C as the first of the current page.
        model.selectPage(kPage2);
        // Building the pages is not part of the edit under test. The model is also still clean
        // here, which some tests rely on.
        changes = 0;
    }

    // Looks through every page and gives null for an unknown id. The pointer leads into the
    // model's own list, so look the item up again after an edit that changes the list.
    const CanvasNode* find(const Uuid& id) const {
        for (const auto& item : model.allItems())
            if (item.id == id) return &item;
        return nullptr;
    }

    ManualMainQueue queue;
    CanvasModel model{queue};
    int changes = 0;
};

} // namespace

TEST_F(CanvasModelItemsTest, NextPlacementGoesRightOfTheRightmostEdge) {
    struct Case {
        std::string name;
        std::vector<CanvasNode> nodes;
        CanvasPoint expected;
    };
    // The new x is the greatest right edge plus the gap, and y comes from the item that has that
    // edge. In the second row the edges are 300 and 350, giving 350 + 48 = 398 and y = 500. In the
    // last row -500 + 100 + 48 = -352. An empty page falls back to 80, 80.
    const Case cases[] = {
        {"empty page", {}, {80, 80}},
        {"greatest right edge wins over greatest x",
         {story("A", 0, 0, 300), story("B", 100, 500, 250)},
         {398, 500}},
        {"a tie goes to the earlier item", {story("A", 0, 10, 300), story("B", 200, 20, 100)}, {348, 10}},
        {"negative positions", {story("A", -500, -40, 100)}, {-352, -40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        place(c.nodes);
        EXPECT_EQ(model.nextPlacement(48), c.expected);
    }
}

TEST_F(CanvasModelItemsTest, NextPlacementIgnoresOtherPages) {
    // If this item counted, the next place would be x = 5148. On another page it leaves the
    // selected page empty.
    auto far = story("Far", 5000, 0, 100);
    far.pageID = kPage2;
    model.setAllItems({far});
    model.restorePages({CanvasPage::initial(), CanvasPage{kPage2, "Two"}});
    EXPECT_EQ(model.nextPlacement(48), (CanvasPoint{80, 80}));
}

TEST_F(CanvasModelItemsTest, AddPutsTheItemInFrontOnTheSelectedPageAndCommits) {
    makeTwoPages();
    auto item = html("New", 10, 20);
    // The caller sets no page on the item. The model gives it the selected one and appends it,
    // which puts it in front of C.
    auto id = model.add(item, false);
    ASSERT_EQ(id, item.id);
    EXPECT_EQ(titles(model.items()), (std::vector<std::string>{"C", "New"}));
    EXPECT_EQ(find(item.id)->pageID, kPage2);
    EXPECT_EQ(find(item.id)->x, 10) << "add never moves the item";
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(model.isDirty());
}

TEST_F(CanvasModelItemsTest, AddRecordsASizeRequestOnlyForStoriesThatAskForOne) {
    struct Case {
        std::string name;
        CanvasNode node;
        bool autoSize;
        bool expectRequest;
    };
    // Adding records a request for stories alone, even though a local component may get one later
    // through requestStorySize.
    const Case cases[] = {
        {"story asking", story("S"), true, true},
        {"story not asking", story("S"), false, false},
        {"html asking", html("H"), true, false},
        {"local component asking", designPage("L", "l", BytesMap{{"fork/a.tsx", "x"}}), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto id = model.add(c.node, c.autoSize);
        ASSERT_TRUE(id);
        EXPECT_EQ(model.pendingStorySizes().contains(*id), c.expectRequest);
    }
}

TEST_F(CanvasModelItemsTest, AddRefusesFramesThatCouldNeverBeSavedAndIdsInUse) {
    auto existing = story("Existing");
    place({existing});
    struct Case {
        std::string name;
        CanvasNode node;
    };
    auto nanX = story("NaN x");
    nanX.x = kNaN;
    auto infiniteWidth = story("inf width");
    infiniteWidth.width = kInfinity;
    auto negativeInfiniteY = story("-inf y");
    negativeInfiniteY.y = -kInfinity;
    // Title and content differ from the item on the page. The shared id by itself is enough for a
    // refusal.
    auto sameID = html("Same id");
    sameID.id = existing.id;
    const Case cases[] = {{"NaN x", nanX},
                          {"infinite width", infiniteWidth},
                          {"negative infinite y", negativeInfiniteY},
                          {"id in use", sameID}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Asks for a size as well, so a refused add that left a request behind would be caught by
        // the check below.
        EXPECT_FALSE(model.add(c.node, true));
        EXPECT_EQ(titles(model.allItems()), (std::vector<std::string>{"Existing"}));
        EXPECT_TRUE(model.pendingStorySizes().empty());
        EXPECT_EQ(changes, 0);
        EXPECT_FALSE(model.isDirty());
    }
}

TEST_F(CanvasModelItemsTest, AddStoresADesignPageInItsPortableForm) {
    WorkspaceConnection connection{"repo", "/work/repo", std::nullopt, ".", "http://127.0.0.1:6006", {}};
    // Connected before the add, because the rewritten source depends on the repository path held
    // in the connection.
    model.connectWorkspace(connection);
    auto node = designPage("Page", "page");
    auto& page = std::get<LiveDesignPageContent>(node.content);
    page.source = "import { Button } from \"/work/repo/src/Button\";\n";
    // Computed with the same function the document code offers, so the test fixes that adding
    // applies it, not what the rewritten text looks like.
    auto expected = DocumentPortability::portablePage(page, connection).source;
    // Without a real difference the final comparison would also pass for a model that stored the
    // source unchanged.
    ASSERT_NE(expected, page.source) << "the case must exercise a rewrite";

    auto id = model.add(node, false);
    ASSERT_TRUE(id);
    EXPECT_EQ(designPageContent(*find(*id))->source, expected);
}

TEST_F(CanvasModelItemsTest, DuplicateMakesAFrameCopyRightOfThePage) {
    auto text = html("Label", 10, 30, 120, 40);
    text.canvasKind = HTMLCanvasKind::text;
    text.designEdits = R"({"version":1,"nodes":[],"removed":[]})";
    // The wide story ends at 400, so the copy goes to 400 + 48 = 448. Its y stays at the source's
    // 30, where nextPlacement would have taken the wide story's 0.
    place({text, story("Wide", 0, 0, 400)});

    auto copyID = model.duplicateArtboard(text.id);
    ASSERT_TRUE(copyID);
    const CanvasNode& copy = *find(*copyID);
    EXPECT_NE(copy.id, text.id);
    EXPECT_EQ(copy.title, "Label Copy");
    EXPECT_EQ(copy.x, 448);
    EXPECT_EQ(copy.y, 30);
    EXPECT_EQ(copy.width, 120);
    EXPECT_EQ(copy.height, 40);
    // The kind is cleared, but the design edits, the size and the markup are carried over.
    EXPECT_FALSE(copy.canvasKind) << "a copy of a loose layer is a frame";
    EXPECT_EQ(copy.designEdits, text.designEdits);
    EXPECT_EQ(htmlContent(copy)->html, "<p>Label</p>");
    EXPECT_EQ(model.items().back().id, copy.id);
    EXPECT_EQ(changes, 1);
}

TEST_F(CanvasModelItemsTest, DuplicateOfAStoryAsksForNoSize) {
    auto source = story("S");
    place({source});
    auto copyID = model.duplicateArtboard(source.id);
    ASSERT_TRUE(copyID);
    // The copy has the size of its source, so there is nothing to measure.
    EXPECT_FALSE(model.pendingStorySizes().contains(*copyID));
}

TEST_F(CanvasModelItemsTest, DuplicateRefusesDesignPagesAndUnknownItems) {
    auto page = designPage("Page", "page");
    makeTwoPages();
    model.add(page, false);
    changes = 0;
    // The second page is selected and this is A on the first page. It exists, but duplicating must
    // treat it like an unknown id.
    const Uuid onOtherPage = model.allItems().front().id;
    for (const auto& id : {page.id, onOtherPage, Uuid::random()}) {
        SCOPED_TRACE(id.toString());
        EXPECT_FALSE(model.duplicateArtboard(id));
        EXPECT_EQ(model.allItems().size(), 4u);
        EXPECT_EQ(changes, 0);
    }
}

TEST_F(CanvasModelItemsTest, RemoveTakesTheSelectedPagesItemsWithTheirComments) {
    makeTwoPages();
    auto d = story("D");
    auto e = story("E");
    // Added with a size request, so the test can see that removing the item drops the request too.
    model.add(d, true);
    model.add(e, false);
    const Uuid a = model.allItems()[0].id;
    const Uuid c = model.items()[0].id;
    model.setComments(
        {commentOn(a, "on A"), commentOn(c, "on C"), commentOn(d.id, "on D"), commentOn(e.id, "on E")});
    changes = 0;

    // Two of the three ids are on the selected page and go in a single commit. A is skipped
    // together with its comment, which shows that comments follow the items really removed and not
    // the ids passed in.
    model.remove({a, c, d.id});
    EXPECT_EQ(titles(model.allItems()), (std::vector<std::string>{"A", "B", "E"}))
        << "an item of another page is out of reach";
    EXPECT_EQ(commentTexts(model.comments()), (std::vector<std::string>{"on A", "on E"}));
    EXPECT_FALSE(model.pendingStorySizes().contains(d.id));
    EXPECT_EQ(changes, 1);
}

TEST_F(CanvasModelItemsTest, RemoveOfNothingReachableDoesNotCommit) {
    makeTwoPages();
    const Uuid a = model.allItems()[0].id;
    model.remove({});
    // One id exists on the other page and one nowhere. Neither may mark the document dirty.
    model.remove({a, Uuid::random()});
    EXPECT_EQ(model.allItems().size(), 3u);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(model.isDirty());
}

TEST_F(CanvasModelItemsTest, RemovedArtboardComesBackWhereItWasWithItsComments) {
    auto a = story("A");
    auto b = story("B");
    auto c = story("C");
    place({a, b, c});
    // The comments on B lie around the one on A, so the test shows that the snapshot picks them
    // out in order and that restoring appends them after the comments that stayed.
    model.setComments(
        {commentOn(b.id, "first on B"), commentOn(a.id, "on A"), commentOn(b.id, "second on B")});
    model.requestStorySize(b.id);

    auto snapshot = model.removeArtboard(b.id);
    ASSERT_TRUE(snapshot);
    // The index is the position within the page, which lets the item return between A and C
    // instead of in front.
    EXPECT_EQ(snapshot->index, 1u);
    EXPECT_EQ(snapshot->item.title, "B");
    EXPECT_EQ(commentTexts(snapshot->comments), (std::vector<std::string>{"first on B", "second on B"}));
    EXPECT_EQ(titles(model.items()), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(commentTexts(model.comments()), (std::vector<std::string>{"on A"}));
    EXPECT_FALSE(model.pendingStorySizes().contains(b.id));

    changes = 0;
    model.restoreArtboard(*snapshot);
    EXPECT_EQ(titles(model.items()), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(commentTexts(model.comments()),
              (std::vector<std::string>{"on A", "first on B", "second on B"}));
    EXPECT_EQ(changes, 1);

    // The id is on the canvas again, so the second call adds neither the item nor its comments and
    // commits nothing.
    model.restoreArtboard(*snapshot);
    EXPECT_EQ(model.items().size(), 3u) << "restoring twice is harmless";
    EXPECT_EQ(model.comments().size(), 3u);
    EXPECT_EQ(changes, 1);
}

TEST_F(CanvasModelItemsTest, RestoreClampsTheIndexToThePage) {
    auto a = story("A");
    auto b = story("B");
    place({a, b});
    auto snapshot = model.removeArtboard(b.id);
    ASSERT_TRUE(snapshot);
    // The page may have become shorter since the removal. An index past the end means the front of
    // the stack, here position 1 after A.
    snapshot->index = 7;
    model.restoreArtboard(*snapshot);
    EXPECT_EQ(titles(model.items()), (std::vector<std::string>{"A", "B"}));
}

TEST_F(CanvasModelItemsTest, RestoreKeepsCommentsAlreadyPresentOnce) {
    auto a = story("A");
    place({a});
    auto comment = commentOn(a.id, "pin");
    model.setComments({comment});
    auto snapshot = model.removeArtboard(a.id);
    ASSERT_TRUE(snapshot);
    // Puts the very same comment back while its item is gone. Restoring must notice that it is
    // already there and not add the snapshot's copy.
    model.setComments({comment});
    model.restoreArtboard(*snapshot);
    EXPECT_EQ(commentTexts(model.comments()), (std::vector<std::string>{"pin"}));
}

TEST_F(CanvasModelItemsTest, RestoreNeverMakesASecondItemWithTheSameId) {
    makeTwoPages();
    auto d = story("D");
    model.add(d, false);
    auto snapshot = model.removeArtboard(d.id);
    ASSERT_TRUE(snapshot);
    model.restoreArtboard(*snapshot);
    // The restored item is now on a page that is not selected. A duplicate check limited to the
    // selected page would miss it and leave five items.
    model.selectPage(CanvasPage::firstID);
    changes = 0;
    // From another page the check must still find the item on its own page.
    model.restoreArtboard(*snapshot);
    EXPECT_EQ(model.allItems().size(), 4u);
    EXPECT_EQ(changes, 0);
}

TEST_F(CanvasModelItemsTest, RemoveArtboardOfAnUnknownItemGivesNothing) {
    makeTwoPages();
    // The item exists, but on the page that is not selected, so it gives no snapshot and stays
    // where it is.
    EXPECT_FALSE(model.removeArtboard(model.allItems()[0].id));
    EXPECT_FALSE(model.removeArtboard(Uuid::random()));
    EXPECT_EQ(changes, 0);
}

TEST_F(CanvasModelItemsTest, DesignEditsGoOnlyToStoriesAndDesignPages) {
    struct Case {
        std::string name;
        CanvasNode node;
        bool accepted;
    };
    // Refused kinds keep their content and cause no commit. For them the call does nothing, with
    // no error to the caller.
    const Case cases[] = {
        {"story", story("S"), true},
        {"design page", designPage("D", "d"), true},
        {"web page", webpage("W"), false},
        {"html", html("H"), false},
    };
    const std::string edits = R"({"version":1,"nodes":[{"id":"a"}],"removed":[]})";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        place({c.node});
        changes = 0;
        model.updateDesignEdits(c.node.id, edits);
        EXPECT_EQ(model.items()[0].designEdits == edits, c.accepted);
        EXPECT_EQ(changes, c.accepted ? 1 : 0);
    }
}

TEST_F(CanvasModelItemsTest, TheSameDesignEditsAgainCommitNothing) {
    auto node = story("S");
    node.designEdits = "same";
    place({node});
    // The edits are compared with the stored text first. That differs from the content updates
    // below, which commit even when nothing changed.
    model.updateDesignEdits(node.id, "same");
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(model.isDirty());
}

TEST_F(CanvasModelItemsTest, ContentUpdatesChangeOnlyTheirKindAndAlwaysCommit) {
    auto s = story("S");
    auto h = html("H");
    auto d = designPage("D", "d");
    place({s, h, d});

    model.updateStoryContent(s.id, [](StoryArtboardContent& story) { story.args["label"] = "Go"; });
    EXPECT_EQ(storyContent(model.items()[0])->args.at("label"), "Go");
    EXPECT_EQ(changes, 1);

    // The function leaves the content as it is, and the model commits without comparing, so
    // callers should skip the call when they have nothing to change.
    model.updateHTMLContent(h.id, [](HTMLArtboardContent&) {});
    EXPECT_EQ(changes, 2) << "the commit does not depend on a change";

    model.updateDesignPageContent(d.id, [](LiveDesignPageContent& page) { page.viewport = "tablet"; });
    EXPECT_EQ(designPageContent(model.items()[2])->viewport, "tablet");
    EXPECT_EQ(changes, 3);

    // With the wrong kind of content or an unknown id the function must not run at all, as there
    // is no content of its type to hand over. No commit follows either.
    bool called = false;
    model.updateStoryContent(h.id, [&](StoryArtboardContent&) { called = true; });
    model.updateHTMLContent(s.id, [&](HTMLArtboardContent&) { called = true; });
    model.updateDesignPageContent(Uuid::random(), [&](LiveDesignPageContent&) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(changes, 3);
}

TEST_F(CanvasModelItemsTest, AContentUpdateSurvivesAMutationThatRemovesTheItem) {
    auto s = story("S");
    auto other = story("Other");
    place({s, other});
    model.updateStoryContent(s.id, [&](StoryArtboardContent& story) {
        story.storyID = "changed";
        // Removes the item while its content is being edited. S held the first place, and Other
        // moves into it, so writing the result back by the old position would hit the wrong item.
        // The change is dropped instead.
        model.remove({s.id});
    });
    EXPECT_EQ(titles(model.items()), (std::vector<std::string>{"Other"}));
    // The story id built from the title is still there, so the edit meant for S did not land on
    // its neighbour.
    EXPECT_EQ(storyContent(model.items()[0])->storyID, "Other--story");
}

TEST_F(CanvasModelItemsTest, DesignPagesAreWrittenUnderTheDocumentsOwnRoot) {
    makeTwoPages();
    model.add(designPage("One", "one"), false);
    // Two is added later but on the first page. The expected order one, two is therefore the order
    // of the list and not of the pages.
    model.selectPage(CanvasPage::firstID);
    model.add(designPage("Two", "two"), false);
    // The trailing slash in the relative path must not show up in the component root, which is
    // compared as a path without it.
    model.connectWorkspace(
        WorkspaceConnection{"repo", "/work/repo", std::nullopt, "apps/web/", "http://sb", {}});
    std::vector<RecordingWriter::Call> calls;
    model.setDesignPageWriter(std::make_unique<RecordingWriter>(&calls));
    changes = 0;
    // The adds have already changed the flag, so the test compares it with its earlier value:
    // writing pages out must leave it alone.
    bool dirty = model.isDirty();

    ASSERT_TRUE(model.rematerializeDesignPages());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].slugs, (std::vector<std::string>{"one", "two"})) << "every page, in list order";
    // The pages go to a folder named after the document in the application's support directory,
    // not into the connected repository. The repository path is passed on just as the component
    // root.
    EXPECT_EQ(calls[0].storybookRoot,
              AppPaths::applicationSupport() / "Previews" / model.documentID().toString());
    EXPECT_EQ(calls[0].storybookRoot, model.designPageRoot());
    EXPECT_EQ(calls[0].componentRoot, std::filesystem::path("/work/repo/apps/web"));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(model.isDirty(), dirty);
}

TEST_F(CanvasModelItemsTest, DesignPagesWithoutAConnectionHaveNoComponentRoot) {
    model.add(designPage("One", "one"), false);
    std::vector<RecordingWriter::Call> calls;
    model.setDesignPageWriter(std::make_unique<RecordingWriter>(&calls));
    ASSERT_TRUE(model.rematerializeDesignPages());
    ASSERT_EQ(calls.size(), 1u);
    // The pages are still written, but the component root stays empty rather than becoming an
    // empty path.
    EXPECT_FALSE(calls[0].componentRoot);
}

TEST_F(CanvasModelItemsTest, AWritersFailureIsPassedOn) {
    model.add(designPage("One", "one"), false);
    std::vector<RecordingWriter::Call> calls;
    model.setDesignPageWriter(std::make_unique<RecordingWriter>(&calls, Error{"disk full", "io"}));
    // The writer's error comes back as it is, so the caller can show the real message.
    auto result = model.rematerializeDesignPages();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "disk full");
}

TEST_F(CanvasModelItemsTest, AnUnsafeSlugStopsTheWriteBeforeAnyPath) {
    model.add(designPage("Fine", "fine"), false);
    // Comes after a page with a good slug. The slugs are all checked before the writer is called,
    // so the good page isn't written either and no half-finished set is left.
    model.add(designPage("Escape", "../../outside"), false);
    std::vector<RecordingWriter::Call> calls;
    model.setDesignPageWriter(std::make_unique<RecordingWriter>(&calls));
    auto result = model.rematerializeDesignPages();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "invalidDesignPageSlug");
    EXPECT_TRUE(calls.empty());
}

TEST_F(CanvasModelItemsTest, WithoutAWriterNothingIsWritten) {
    model.add(designPage("Escape", "../x"), false);
    // The slug would be refused if there were a writer. With none the call ends in success, since
    // no path is built from it.
    EXPECT_TRUE(model.rematerializeDesignPages());
}

TEST(DesignPageSlugTest, OnlyPlainFolderNamesAreSafe) {
    struct Case {
        std::string slug;
        bool safe;
    };
    // Letters beyond ASCII pass, but upper case, spaces, dots and both kinds of slash are refused,
    // which also rules out stepping out of the folder. The length may reach 255, and 256 is too
    // long. The row with the zero byte gives its length because the literal would otherwise end
    // there and look like a plain name.
    const Case cases[] = {
        {"design-page", true},
        {"checkout-2", true},
        {"café", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"a/b", false},
        {"/etc", false},
        {"Page", false},
        {"with space", false},
        {"back\\slash", false},
        {"dot.name", false},
        {std::string("nul\0x", 5), false},
        {"\xC0\xAF", false},
        {std::string(256, 'a'), false},
        {std::string(255, 'a'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slug);
        EXPECT_EQ(isSafeDesignPageSlug(c.slug), c.safe);
    }
}

TEST(CanvasNodeAccessorsTest, MergedGlobalsLetTheStoryWinAndAddItsViewportLast) {
    struct Case {
        std::string name;
        StringMap canvas;
        StringMap story;
        std::optional<std::string> viewport;
        StringMap expected;
    };
    // Story globals replace canvas globals of the same name. The story's own viewport field is
    // added last and just when neither map has that key: "mobile" gives way to "desktop" in the
    // first row and fills the gap in the third.
    const Case cases[] = {
        {"canvas viewport stays", {{"viewport", "desktop"}}, {}, "mobile", {{"viewport", "desktop"}}},
        {"story global wins",
         {{"viewport", "desktop"}},
         {{"viewport", "tablet"}},
         "mobile",
         {{"viewport", "tablet"}}},
        {"viewport fills in", {{"theme", "dark"}}, {}, "mobile", {{"theme", "dark"}, {"viewport", "mobile"}}},
        {"story value over canvas value",
         {{"theme", "dark"}},
         {{"theme", "light"}},
         {},
         {{"theme", "light"}}},
        {"nothing", {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoryArtboardContent story{"http://sb", "a--b", {}, c.story, c.viewport};
        EXPECT_EQ(mergedGlobals(story, c.canvas), c.expected);
    }
}

TEST(CanvasNodeAccessorsTest, IconsFollowTheKindThenTheContent) {
    // Takes the node by value and returns the changed copy, so the table can set a kind within one
    // expression.
    auto withKind = [](CanvasNode node, std::optional<HTMLCanvasKind> kind) {
        node.canvasKind = kind;
        return node;
    };
    const BytesMap forked{{"fork/Button.tsx", "x"}};
    struct Case {
        std::string name;
        CanvasNode node;
        std::string icon;
        std::optional<std::string> secondary;
        bool localComponent;
        bool frame;
    };
    // A stored kind other than frame decides the icon and means the item is a layer. With the
    // frame kind or none, the content decides. A design has the component icon as a second symbol
    // and a local component has none. An empty file map still counts as a design.
    const Case cases[] = {
        {"text layer", withKind(html("T"), HTMLCanvasKind::text), "textformat", {}, false, false},
        {"shape layer", withKind(html("S"), HTMLCanvasKind::shape), "square", {}, false, false},
        {"image layer", withKind(html("I"), HTMLCanvasKind::image), "photo", {}, false, false},
        {"component layer",
         withKind(html("C"), HTMLCanvasKind::component),
         "circle.grid.cross",
         {},
         false,
         false},
        {"plain layer", withKind(html("L"), HTMLCanvasKind::layer), "square.dashed", {}, false, false},
        {"component layer of a design", withKind(designPage("D", "d"), HTMLCanvasKind::component),
         "circle.grid.cross", "circle.grid.cross", false, false},
        {"story frame", story("S"), "circle.grid.cross", {}, false, true},
        {"web page", webpage("W"), "viewfinder", {}, false, true},
        {"html frame kind", withKind(html("H"), HTMLCanvasKind::frame), "viewfinder", {}, false, true},
        {"design without kind or files", designPage("D", "d", BytesMap{}), "viewfinder", "circle.grid.cross",
         false, true},
        {"local component by files", designPage("L", "l", forked), "circle.dashed", {}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(iconSymbol(c.node), c.icon);
        EXPECT_EQ(secondaryIconSymbol(c.node), c.secondary);
        EXPECT_EQ(isLocalComponent(c.node), c.localComponent);
        EXPECT_EQ(isFrame(c.node), c.frame);
    }
}

TEST(CanvasNodeAccessorsTest, AStoredKindDecidesOverForkedFiles) {
    auto node = designPage("D", "d", BytesMap{{"fork/a.tsx", "x"}});
    // With a kind stored, the files no longer matter in either direction: a page with forked files
    // can be a design, and one without files can be a local component.
    std::get<LiveDesignPageContent>(node.content).kind = LiveDesignPageContent::Kind::design;
    EXPECT_FALSE(isLocalComponent(node));
    std::get<LiveDesignPageContent>(node.content).files.reset();
    std::get<LiveDesignPageContent>(node.content).kind = LiveDesignPageContent::Kind::localComponent;
    EXPECT_TRUE(isLocalComponent(node));
}

TEST(CanvasNodeAccessorsTest, TheStorybookRootLiesUnderTheRepository) {
    struct Case {
        std::string root;
        std::string relative;
        std::string expected;
    };
    // A relative path with a leading slash must still end up under the repository. Joining it as
    // it stands would replace the root, because std::filesystem treats it as absolute. Trailing
    // slashes are dropped too, since paths with and without one compare as different.
    const Case cases[] = {
        {"/work/repo", ".", "/work/repo"},
        {"/work/repo", "apps/web", "/work/repo/apps/web"},
        {"/work/repo/", "apps/web/", "/work/repo/apps/web"},
        {"/work/repo", "/apps/web", "/work/repo/apps/web"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        WorkspaceConnection connection{"repo", c.root, std::nullopt, c.relative, "http://sb", {}};
        EXPECT_EQ(storybookRootURL(connection), std::filesystem::path(c.expected));
    }
}
