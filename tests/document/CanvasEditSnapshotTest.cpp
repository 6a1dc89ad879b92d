/*
 * Covers canvas snapshots in two layers. The plain tests check a snapshot as a value: its JSON
 * form, its equality, and the decoding that rejects damaged input. The fixture tests drive a
 * CanvasModel: they take snapshots, edit, restore, and count how often onChange fires.
 * richSnapshot feeds the first group and must keep its element order, since the cases there change
 * items by index.
 */
#include "document/CanvasEditSnapshot.h"

#include "document/CanvasModel.h"
#include "document/DesignPageSupport.h"
#include "document/DocumentCoding.h"
#include "platform/JsonWriter.h"
#include "platform/ManualMainQueue.h"
#include "tests/support/DocumentFixtures.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace morvex;
using namespace morvex::test;

namespace morvex {

// Failures show the compared form instead of raw bytes.
void PrintTo(const CanvasEditSnapshot& snapshot, std::ostream* out) {
    *out << encodeCanvasEditSnapshot(snapshot).value_or("(cannot be encoded)");
}

} // namespace morvex

namespace {

// Leaving out the page gives an item with no pageID, which the model counts as part of the first
// page.
CanvasNode storyItem(const std::string& title, std::optional<Uuid> page = std::nullopt) {
    auto node = CanvasNode::make(title, 10, 20, 300, 200,
                                 StoryArtboardContent{"http://127.0.0.1:6006",
                                                      "button--primary",
                                                      {{"label", "Save"}, {"size", "large"}},
                                                      {{"theme", "dark"}},
                                                      "iphone"});
    node.pageID = page;
    return node;
}

// Every kind of content and optional field, so a round trip covers them all.
CanvasEditSnapshot richSnapshot() {
    CanvasEditSnapshot snapshot;
    snapshot.pages = {CanvasPage::initial(), CanvasPage{kPage2, "Flows"}};
    snapshot.globals = {{"locale", "fr"}, {"theme", "dark"}};

    // 0.1 has no exact binary form, so the encoding must write enough digits to read back the same
    // double.
    auto text =
        CanvasNode::make("Heading", -4.5, 0.1, 120, 26, HTMLArtboardContent{"<h1>Hi</h1>", true, "app.css"});
    text.canvasKind = HTMLCanvasKind::text;
    text.designEdits = R"({"version":1,"nodes":[],"removed":[]})";
    LiveDesignPageContent design;
    design.kind = LiveDesignPageContent::Kind::localComponent;
    design.slug = "checkout";
    design.storyTitle = "Checkout";
    design.storyID = designPagesHarnessStoryID();
    design.baseURL = "http://127.0.0.1:6006";
    design.source = "export default () => null;";
    // The length 14 is given because a std::string built from the literal alone would stop at the
    // zero byte, after five characters.
    design.files = BytesMap{{"fork/Card.tsx", std::string("bytes\0with nul", 14)}};
    design.args = StringMap{{"count", "@morvex-json:3"}};
    design.originStoryID = "card--default";
    auto page = CanvasNode::make("Checkout", 400, 0, 1280, 800, design);
    page.pageID = kPage2;
    // Index 0 is the story, 1 the heading, 2 the design page and 3 the web page. The equality
    // cases rely on this: std::get on the content of nodes[2] throws if another kind of content
    // stands there.
    snapshot.nodes = {storyItem("Button", CanvasPage::firstID), text, page,
                      CanvasNode::make("Site", 0, 900, 1024, 768, WebPageContent{"https://example.com"})};

    CanvasComment comment;
    comment.id = Uuid::random();
    // The comment points to the first item, so the nodes must be filled in before this line.
    comment.itemID = snapshot.nodes[0].id;
    comment.x = 12.25;
    comment.y = 30;
    // The position as a fraction of the item's 300 by 200 size: 12.25 / 300 is about 0.041 and 30
    // / 200 is 0.15.
    comment.normalizedX = 12.25 / 300;
    comment.normalizedY = 0.15;
    comment.text = "Too bold";
    comment.element = CanvasComment::Element{"button", "button", std::nullopt, "#save", 1, 2, 3, 4};
    comment.createdAt = Date{7.125};
    comment.status = CanvasComment::Status::resolved;
    comment.replies = {CanvasComment::Reply{Uuid::random(), "Done", "Agent", Date{8.5}}};
    snapshot.comments = {comment};
    return snapshot;
}

class CanvasModelSnapshotTest : public testing::Test {
  protected:
    CanvasModelSnapshotTest() {
        // The handler adds one for each call, so a test resets the counter after its own setup and
        // then compares it with the number of commits it expects.
        model.onChange = [this] { ++changes; };
    }

    // Members are initialised in the order they are declared, so queue must stand before the model
    // built from it.
    ManualMainQueue queue;
    CanvasModel model{queue};
    int changes = 0;
};

} // namespace

TEST(CanvasEditSnapshotTest, ANewSnapshotHoldsTheInitialPageAndEncodesCompactWithSortedKeys) {
    CanvasEditSnapshot empty;
    EXPECT_TRUE(empty.globals.empty());
    EXPECT_EQ(empty.pages, std::vector<CanvasPage>{CanvasPage::initial()});
    // The exact text fixes the form: no spaces, keys in alphabetical order, and empty lists and
    // maps written out instead of left out.
    EXPECT_EQ(encodeCanvasEditSnapshot(empty).value_or("(failed)"),
              R"({"comments":[],"globals":{},"nodes":[],)"
              R"("pages":[{"id":"00000000-0000-0000-0000-000000000001","title":"Page 1"}]})");
}

TEST(CanvasEditSnapshotTest, EqualityComparesEveryStoredFieldAndListOrder) {
    const auto base = richSnapshot();

    struct Case {
        std::string name;
        std::function<void(CanvasEditSnapshot&)> change;
        bool equal;
    };
    // Two cases stay equal: an untouched copy, and globals inserted in another order, because
    // insertion order is not part of their content. The others each change a stored value or the
    // order of a list. The comment from richSnapshot is already resolved, so the status case sets
    // it to open.
    const std::vector<Case> cases = {
        {"no change", [](auto&) {}, true},
        {"globals built in another order",
         [](auto& s) {
             StringMap globals;
             globals.emplace("theme", "dark");
             globals.emplace("locale", "fr");
             s.globals = globals;
         },
         true},
        {"an item moved by one point", [](auto& s) { s.nodes[0].x += 1; }, false},
        {"two items swapped", [](auto& s) { std::swap(s.nodes[0], s.nodes[1]); }, false},
        {"one canvas global changed", [](auto& s) { s.globals["theme"] = "light"; }, false},
        {"a story control changed",
         [](auto& s) { std::get<StoryArtboardContent>(s.nodes[0].content).args["size"] = "small"; }, false},
        {"a page file's bytes changed",
         [](auto& s) {
             (*std::get<LiveDesignPageContent>(s.nodes[2].content).files)["fork/Card.tsx"] += "!";
         },
         false},
        {"an item moved to another page", [](auto& s) { s.nodes[0].pageID = kPage2; }, false},
        {"a page renamed", [](auto& s) { s.pages[1].title = "Screens"; }, false},
        {"pages reordered", [](auto& s) { std::swap(s.pages[0], s.pages[1]); }, false},
        {"a comment resolved", [](auto& s) { s.comments[0].status = CanvasComment::Status::open; }, false},
        {"a reply added", [](auto& s) { s.comments[0].replies.push_back(s.comments[0].replies[0]); }, false},
        {"an element name set", [](auto& s) { s.comments[0].element->name = "Save"; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits a copy of one base. A second call to richSnapshot would bring new random
        // ids and differ by itself.
        auto changed = base;
        c.change(changed);
        EXPECT_EQ(changed == base, c.equal);
        EXPECT_EQ(base == changed, c.equal);
    }
}

TEST(CanvasEditSnapshotTest, ASnapshotThatCannotBeEncodedEqualsNothing) {
    auto broken = richSnapshot();
    // JSON has no NaN, so a single such width makes the whole encoding fail, and with it every
    // comparison below.
    broken.nodes[1].width = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(encodeCanvasEditSnapshot(broken).has_value());
    EXPECT_FALSE(broken == broken) << "an edit that cannot be compared counts as a change";
    EXPECT_FALSE(broken == richSnapshot());
    EXPECT_FALSE(richSnapshot() == broken);
}

TEST(CanvasEditSnapshotTest, DecodingItsOwnEncodingGivesAnEqualSnapshot) {
    const auto original = richSnapshot();
    auto bytes = encodeCanvasEditSnapshot(original);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
    auto decoded = decodeCanvasEditSnapshot(*bytes);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
    EXPECT_EQ(*decoded, original);
    ASSERT_EQ(decoded->nodes.size(), 4u);
    EXPECT_EQ(decoded->nodes[2].pageID, kPage2);
    EXPECT_EQ(decoded->pages, original.pages);
    EXPECT_EQ(decoded->globals, original.globals);
}

TEST(CanvasEditSnapshotTest, DecodingRequiresAllFourKeysAndValidElements) {
    auto whole = toJson(richSnapshot());
    struct Case {
        std::string name;
        std::function<void(nlohmann::json&)> damage;
    };
    // Among the rules broken here: null does not stand in for an empty map, globals hold text
    // only, and one bad item, comment or page rejects the whole snapshot instead of being dropped.
    const std::vector<Case> cases = {
        {"no nodes", [](auto& j) { j.erase("nodes"); }},
        {"no comments", [](auto& j) { j.erase("comments"); }},
        {"no globals", [](auto& j) { j.erase("globals"); }},
        {"no pages", [](auto& j) { j.erase("pages"); }},
        {"null globals", [](auto& j) { j["globals"] = nullptr; }},
        {"pages not an array", [](auto& j) { j["pages"] = "Page 1"; }},
        {"a global that is not text", [](auto& j) { j["globals"]["theme"] = 3; }},
        {"an item of unknown type", [](auto& j) { j["nodes"][0]["content"]["type"] = "video"; }},
        {"a comment without replies", [](auto& j) { j["comments"][0].erase("replies"); }},
        {"a page with a bad id", [](auto& j) { j["pages"][1]["id"] = "page-2"; }},
        {"not an object", [](auto& j) { j = nlohmann::json::array(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto damaged = whole;
        c.damage(damaged);
        EXPECT_FALSE(canvasEditSnapshotFromJson(damaged).has_value());
    }
    // Cut-off JSON text comes back as a failed result and not as an exception.
    EXPECT_FALSE(decodeCanvasEditSnapshot("{\"nodes\":[").has_value());
    // The undamaged form must decode, or the rejections above could come from something other than
    // the damage.
    EXPECT_TRUE(canvasEditSnapshotFromJson(whole).has_value());
}

TEST_F(CanvasModelSnapshotTest, SnapshotsOfAnUnchangedModelAreEqualAndEditsShowInThem) {
    model.restorePages({CanvasPage::initial(), CanvasPage{kPage2, "Two"}});
    auto button = storyItem("Button");
    model.setAllItems({button, storyItem("Card", kPage2)});
    model.setCanvasGlobals({{"theme", "dark"}});

    auto before = model.snapshot();
    EXPECT_EQ(before, model.snapshot());
    EXPECT_EQ(before.nodes.size(), 2u) << "the items of every page";
    EXPECT_EQ(before.pages, model.pages());
    EXPECT_EQ(before.globals, model.globals());

    model.addComment(button.id, {1, 1}, "Hm");
    EXPECT_NE(before, model.snapshot());
    EXPECT_TRUE(before.comments.empty()) << "a snapshot never changes after it is taken";

    auto withComment = model.snapshot();
    model.selectPage(kPage2);
    EXPECT_EQ(withComment, model.snapshot()) << "the selected page is view state, not content";
}

TEST_F(CanvasModelSnapshotTest, RestoringPutsTheContentBackAndCommitsOnce) {
    model.restorePages({CanvasPage::initial(), CanvasPage{kPage2, "Two"}});
    auto card = storyItem("Card", kPage2);
    model.setAllItems({storyItem("Button"), card});
    model.setCanvasGlobals({{"theme", "dark"}});
    model.selectPage(kPage2);
    model.addComment(card.id, {5, 5}, "Pinned");
    const auto before = model.snapshot();

    // Page 2 is selected, so deleting it moves the selection to the first page and takes the card
    // and its comment along.
    model.deletePage(kPage2);
    model.setCanvasGlobals({});
    ASSERT_EQ(model.selectedPageID(), CanvasPage::firstID);
    // The counter restarts after the setup edits, so the check for 1 covers the restore alone,
    // however many lists it puts back.
    changes = 0;

    model.restoreSnapshot(before);
    EXPECT_EQ(model.snapshot(), before);
    EXPECT_EQ(model.comments().size(), 1u) << "the deleted page's comment is back";
    EXPECT_EQ(model.selectedPageID(), CanvasPage::firstID) << "a selection that still exists stays";
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(model.isDirty());

    model.selectPage(kPage2);
    // A new snapshot already holds the initial page and no other, so page 2, selected just above,
    // no longer exists after this restore.
    CanvasEditSnapshot onePage;
    onePage.nodes = {storyItem("Only")};
    model.restoreSnapshot(onePage);
    EXPECT_EQ(model.selectedPageID(), CanvasPage::firstID)
        << "the selected page is gone: the first is selected";
    EXPECT_EQ(model.items().size(), 1u);
}

TEST_F(CanvasModelSnapshotTest, RestoringInsideABatchCommitsWhenTheBatchCloses) {
    auto before = model.snapshot();
    model.setCanvasGlobals({{"a", "1"}});
    changes = 0;
    {
        // The batch holds back the commit until its destructor runs at the closing brace, so
        // onChange is still silent right after the restore and fires once afterwards.
        ChangeBatch batch(model);
        model.restoreSnapshot(before);
        EXPECT_EQ(changes, 0);
    }
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(model.globals().empty());
}

TEST_F(CanvasModelSnapshotTest, ResolvedFramesCoverExactlyTheSelectedPage) {
    EXPECT_TRUE(model.resolvedFrames().empty());

    model.restorePages({CanvasPage::initial(), CanvasPage{kPage2, "Two"}});
    auto a = CanvasNode::make("A", -10.5, 20, 300, 200, WebPageContent{"a"});
    auto orphan = CanvasNode::make("Orphan", 5, 6, 7, 8, WebPageContent{"o"});
    // No page has this id. The model treats the item like one without a page and gives it a frame
    // on the first page, so it is not lost.
    orphan.pageID = *Uuid::parse("99999999-9999-9999-9999-999999999999");
    auto b = CanvasNode::make("B", 1, 2, 3, 4, WebPageContent{"b"});
    b.pageID = kPage2;
    model.setAllItems({a, b, orphan});

    auto frames = model.resolvedFrames();
    EXPECT_EQ(frames, (std::map<Uuid, CanvasRect>{{a.id, CanvasRect{-10.5, 20, 300, 200}},
                                                  {orphan.id, CanvasRect{5, 6, 7, 8}}}));

    model.selectPage(kPage2);
    EXPECT_EQ(model.resolvedFrames(), (std::map<Uuid, CanvasRect>{{b.id, CanvasRect{1, 2, 3, 4}}}));

    model.restorePages(
        {CanvasPage::initial(), CanvasPage{kPage2, "Two"}, CanvasPage{Uuid::random(), "Empty"}});
    // The id is random, so it is read back from the model. A page without items gives an empty
    // map, not the frames of the page selected before.
    model.selectPage(model.pages()[2].id);
    EXPECT_TRUE(model.resolvedFrames().empty());
}
