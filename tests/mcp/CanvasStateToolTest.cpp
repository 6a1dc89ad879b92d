/*
 * Drives the canvas_get_state tool through the endpoint and checks its JSON against the model.
 * Tests change the model directly or by a tool call, then read the state back as parsed JSON. Two
 * things can go stale and get tests of their own: the plain summary kept between model changes,
 * and the notices about saves and the edit journal, which documents_list repeats. Most tests work
 * on the fixture's one open document, so steps inside a test build on what the steps before them
 * left.
 */
#include "document/DocumentCoding.h"
#include "document/EditJournal.h"
#include "document/FrameAssets.h"
#include "document/ViewportPreset.h"
#include "mcp/tools/ItemRevision.h"
#include "tests/mcp/CanvasToolsFixture.h"
#include "tests/support/FileSyncWait.h"

#include <fstream>

namespace morvex {
namespace {

using test::htmlItem;
using test::storyItem;

// An HTML frame whose markup is exactly `bytes` long.
CanvasNode frameOfSize(const std::string& title, std::size_t bytes) {
    // The tags take 3 + 4 = 7 bytes, so 1,000 asked for gives 993 letters between them. The length
    // is unsigned, so `bytes` must be at least 7; the smallest used here is 10.
    std::string markup = "<p>" + std::string(bytes - 7, 'a') + "</p>";
    return CanvasNode::make(title, 0, 0, 400, 300, HTMLArtboardContent{markup, false, "src/styles.css"});
}

// Adds a way to judge a content answer item by item, so that the budget cases can list short words
// instead of whole frames.
class CanvasStateToolTest : public test::CanvasToolsTest {
  protected:
    // Per item: its whole stored form, or "omitted".
    std::vector<std::string> contentOutcome(nlohmann::json arguments) {
        // Cases that pass {} hand over a null value here; operator[] turns null into an object, so
        // the flag can be set without a check.
        arguments["includeContent"] = true;
        std::vector<std::string> outcome;
        auto state = answer("canvas_get_state", arguments);
        for (const auto& entry : state["items"]) {
            // An omitted frame has no full form to compare, so it's settled before the lookup
            // below. An entry without the flag counts as sent in full.
            if (entry.value("contentOmitted", false)) {
                outcome.push_back("omitted");
                continue;
            }
            // The lookup goes through the page being shown, so the items under test must be on it.
            auto stored = item(*Uuid::parse(entry["id"].get<std::string>()));
            // Equality with the stored encoding catches a missing, extra or shortened field. On a
            // mismatch the entry itself goes into the result, so the failed comparison prints what
            // was sent.
            outcome.push_back(stored && entry == toJson(*stored) ? "whole" : "wrong: " + entry.dump());
        }
        return outcome;
    }
};

// The comparison is on the whole answer, so an added field fails it just as a missing one does.
// That also proves that the item of the second page is left out.
TEST_F(CanvasStateToolTest, SummariesOfTheCurrentPage) {
    auto frame = add(htmlItem("Frame", 1, 2, 300, 200));
    auto story = add(storyItem("Story", 10, 20, 30, 40));
    // Design edits are what sets hasVisualOverrides: the story gets some and reports true, the
    // untouched frame reports false.
    model.updateDesignEdits(story, R"({"removed":["x"]})");
    // Adding a page also shows it, so the next item lands there. The first page has to be selected
    // again before the state is read.
    model.addPage();
    add(htmlItem("Elsewhere"));
    model.selectPage(CanvasPage::firstID);

    EXPECT_EQ(answer("canvas_get_state"), (nlohmann::json{{"documentId", model.documentID().toString()},
                                                          {"items",
                                                           {{{"id", frame.toString()},
                                                             {"title", "Frame"},
                                                             {"type", "html"},
                                                             {"hasVisualOverrides", false},
                                                             {"x", 1},
                                                             {"y", 2},
                                                             {"width", 300},
                                                             {"height", 200}},
                                                            {{"id", story.toString()},
                                                             {"title", "Story"},
                                                             {"type", "story"},
                                                             {"hasVisualOverrides", true},
                                                             {"x", 10},
                                                             {"y", 20},
                                                             {"width", 30},
                                                             {"height", 40}}}}}));
}

// The filter picks from the items of the page shown and leaves their order alone. An empty list is
// a filter that matches nothing, whereas a malformed value counts as no filter.
TEST_F(CanvasStateToolTest, ItemIdsFilterKeepsPageOrder) {
    auto a = add(htmlItem("A"));
    auto b = add(test::webItem("B"));
    model.addPage();
    auto elsewhere = add(htmlItem("Elsewhere"));
    model.selectPage(CanvasPage::firstID);

    struct Case {
        std::string name;
        nlohmann::json itemIds;
        std::vector<std::string> titles;
    };
    // Braces matter here: {b, a} builds a JSON array, while the bare a.toString() builds a JSON
    // string and so makes the "not a list" case. An unknown id, like "nonsense", matches nothing
    // and doesn't switch the filter off, but a number in the list does.
    const Case cases[] = {
        {"empty list", nlohmann::json::array(), {}},
        {"lower-case id", {lowercased(b.toString())}, {"B"}},
        {"request order does not matter", {b.toString(), a.toString()}, {"A", "B"}},
        {"item of another page", {elsewhere.toString(), "nonsense"}, {}},
        {"a list holding a number means no filter", {a.toString(), 3}, {"A", "B"}},
        {"not a list means no filter", a.toString(), {"A", "B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> titles;
        auto state = answer("canvas_get_state", {{"itemIds", c.itemIds}});
        for (const auto& entry : state["items"])
            titles.push_back(entry["title"]);
        // Comparing the titles as a sequence checks the order too: the request for B then A must
        // still give A, B.
        EXPECT_EQ(titles, c.titles);
    }
}

// Frames use up the byte budget in page order and are omitted once they no longer fit; stories are
// sent regardless. The default lies somewhere from 29,900, which still fits, to below 40,000,
// which doesn't.
TEST_F(CanvasStateToolTest, ContentUnderTheByteBudget) {
    struct Case {
        std::string name;
        std::vector<CanvasNode> items;
        nlohmann::json arguments;
        std::vector<std::string> outcome;
    };
    // A frame fits by its markup but is charged for its whole encoding. With a budget of 1,000 a
    // markup of 999 bytes goes out, though its 36-character id alone takes the encoding past
    // 1,000. In the last case 29,900 bytes fit the default, and the encoding then leaves too
    // little even for 10 more. The fractional budget would let 40,000 bytes through if it were
    // rounded to 50,000, so "omitted" shows that the default took its place.
    const Case cases[] = {
        {"large frame under the default budget", {frameOfSize("big", 40'000)}, {}, {"omitted"}},
        {"large frame under a larger budget",
         {frameOfSize("big", 40'000)},
         {{"maxContentBytes", 50'000}},
         {"whole"}},
        {"budget below the floor counts as 1000",
         {frameOfSize("fits", 999), frameOfSize("too big", 1'001)},
         {{"maxContentBytes", 10}},
         {"whole", "omitted"}},
        {"budget above the ceiling counts as 100000",
         {frameOfSize("too big", 100'001)},
         {{"maxContentBytes", 500'000}},
         {"omitted"}},
        {"a fractional budget is the default",
         {frameOfSize("big", 40'000)},
         {{"maxContentBytes", 50'000.5}},
         {"omitted"}},
        {"a frame is charged its whole encoding",
         {frameOfSize("first", 20'000), frameOfSize("second", 20'000)},
         {},
         {"whole", "omitted"}},
        {"stories are sent after the budget is spent",
         {frameOfSize("all of it", 29'900), storyItem("story"), frameOfSize("tiny", 10)},
         {},
         {"whole", "whole", "omitted"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the case on an empty board; frames left from the case before would come first and
        // use up the budget.
        model.replace("Board");
        for (const auto& node : c.items)
            add(node);
        EXPECT_EQ(contentOutcome(c.arguments), c.outcome);
    }
}

// When a frame is too big to send, the answer keeps its place and size and says what makes it
// heavy, so that a caller can choose a smaller read.
TEST_F(CanvasStateToolTest, OmittedFrameCarriesItsDiagnostics) {
    // The numbers expected below come from this text. The style element counts with its tags, 7 +
    // 3 + 8 = 18 bytes, and the linked image is the one asset. The total is 18 + 37 + 40,000 =
    // 40,055 bytes, which is over the default budget yet not "large": that flag follows a
    // different measure.
    std::string markup =
        "<style>p{}</style><img src=\"https://example.com/a.png\">" + std::string(40'000, 'a');
    auto id =
        add(CanvasNode::make("Heavy", 5, 6, 700, 800, HTMLArtboardContent{markup, false, "src/styles.css"}));
    // No budget is given, so the default applies.
    auto entry = answer("canvas_get_state", {{"includeContent", true}})["items"][0];
    EXPECT_EQ(entry,
              (nlohmann::json{{"id", id.toString()},
                              {"title", "Heavy"},
                              {"type", "html"},
                              {"x", 5},
                              {"y", 6},
                              {"width", 700},
                              {"height", 800},
                              {"contentOmitted", true},
                              {"diagnostics",
                               {{"bytes", markup.size()},
                                {"styleBytes", 18},
                                {"embeddedFontBytes", 0},
                                {"embeddedImageBytes", 0},
                                {"linkedAssets", 1},
                                {"large", false}}},
                              {"message", "Use canvas_get_outline and canvas_get_node for bounded reads."}}));
}

// Tells the two forms apart by one field: a summary has hasVisualOverrides, a full item has
// content. Texts don't switch content on, not even "true".
TEST_F(CanvasStateToolTest, IncludeContentOnlyForTheBooleanTrue) {
    add(htmlItem("Frame"));
    for (auto value :
         {nlohmann::json("yes"), nlohmann::json("true"), nlohmann::json(2), nlohmann::json(false)}) {
        SCOPED_TRACE(value.dump());
        auto entry = answer("canvas_get_state", {{"includeContent", value}})["items"][0];
        EXPECT_TRUE(entry.contains("hasVisualOverrides")) << "a summary";
    }
    // The number 1 is taken as true as well, while 2 above is not.
    EXPECT_TRUE(answer("canvas_get_state", {{"includeContent", 1}})["items"][0].contains("content"));
}

// The title, path, selection and inspection tools come with includeDocument; the last check shows
// that a plain read leaves the title out.
TEST_F(CanvasStateToolTest, DocumentPartsOnRequest) {
    auto id = add(htmlItem("Frame"));
    document->view.select(id, false);
    auto state = answer("canvas_get_state", {{"includeDocument", true}});
    EXPECT_EQ(state["title"], "Board");
    // The document has not been saved yet, so the path is an empty text rather than a missing
    // field.
    EXPECT_EQ(state["path"], "");
    EXPECT_EQ(state["selection"], answer("canvas_get_selection"));
    // The inspection advice names only tools that answer in this build.
    EXPECT_TRUE(std::ranges::find(state["inspectionTools"], "canvas_history") !=
                state["inspectionTools"].end());
    // Looks up each advised name among the registered tools, so advice that outlives a removed
    // tool fails here.
    for (const auto& tool : state["inspectionTools"])
        EXPECT_TRUE(endpoint.server.tools().find(tool.get<std::string>())) << tool;

    // A random name keeps a file from an earlier run out of the way. The save must come after the
    // first read, which expects no path.
    auto file = test::temporaryFile("state-" + Uuid::random().toString() + ".morvex");
    ASSERT_TRUE(model.save(file));
    EXPECT_EQ(answer("canvas_get_state", {{"includeDocument", true}})["path"], file.string());
    EXPECT_FALSE(answer("canvas_get_state").contains("title"));
}

// A conflict pauses the syncing with the file, but reading the state must go on answering.
TEST_F(CanvasStateToolTest, RunsWhilePaused) {
    add(htmlItem("Frame"));
    model.fileSync().pause(DocumentFileSync::State::conflict);
    EXPECT_EQ(answer("canvas_get_state")["items"].size(), 1u);
}

// The plain summary is kept until the model changes. After every kind of
// change it must be what a fresh read gives (an id filter naming every item
// reads afresh), and the model's revision must have moved.
TEST_F(CanvasStateToolTest, EveryKindOfChangeRefreshesTheSummary) {
    auto story = add(storyItem("Story", 10, 20, 30, 40));
    auto frame = add(htmlItem("Frame", 100, 0, 50, 50));
    auto other = add(htmlItem("Other", 200, 0, 50, 50));
    // Builds the list from the items shown at the moment of the call. After a clear the list is
    // empty, and an empty list gives no items, so the comparison holds there too.
    auto fresh = [&] {
        nlohmann::json ids = nlohmann::json::array();
        for (const auto& node : model.items())
            ids.push_back(node.id.toString());
        return answer("canvas_get_state", {{"itemIds", ids}});
    };
    // Taken before the first change, so that restoring it late in the table really alters the
    // model.
    auto kept = model.snapshot();
    // Has an id of its own, so after the reload the documentId in the answer must change along
    // with the items.
    MorvexDocument external;
    external.id = Uuid::random();
    external.items = {htmlItem("Reloaded", 5, 5, 10, 10)};

    struct Case {
        const char* change;
        std::function<void()> apply;
    };
    // The cases run in this order on one model, and each starts from what the earlier ones left.
    // Those that use `other` must stay ahead of "remove", and the plain replacement needs at least
    // one item, because it changes the front one.
    const Case cases[] = {
        {"move without a commit", [&] { model.updateFrame(frame, {.x = 7, .y = 8}); }},
        {"resize without a commit", [&] { model.updateFrame(frame, {.width = 70, .height = 80}); }},
        {"world frame",
         [&] {
             // The width and height are negative on purpose: the kept summary must agree with a
             // fresh read for such a frame too.
             model.setNodeWorldFrame(other, {300, 300, -20, -30});
         }},
        {"viewport", [&] { model.applyViewport(story, ViewportPreset::catalog().front()); }},
        {"measured story size",
         [&] {
             // The request has to come first: it puts in the pending entry that the next line
             // reads, and at() throws if there is none.
             model.requestStorySize(story);
             model.applyStorySize(story, model.pendingStorySizes().at(story), {321, 123});
         }},
        {"title", [&] { model.updateTitle(frame, "Renamed"); }},
        {"design edits", [&] { model.updateDesignEdits(story, R"({"removed":["x"]})"); }},
        {"to the back", [&] { model.reorderItems({other}, CanvasModel::StackMove::toBack); }},
        {"layout", [&] { model.layout("vertical", 10, std::nullopt); }},
        {"add", [&] { add(htmlItem("Added", 900, 0, 10, 10)); }},
        {"remove", [&] { model.remove({other}); }},
        {"plain replacement of every item",
         [&] {
             // Works on a copy of the list and hands it back whole, so the move by 1 reaches the
             // model through setAllItems alone.
             auto all = model.allItems();
             all.front().x += 1;
             model.setAllItems(std::move(all));
         }},
        {"new page selected", [&] { model.addPage(); }},
        {"back to the first page", [&] { model.selectPage(CanvasPage::firstID); }},
        {"snapshot restored", [&] { model.restoreSnapshot(kept); }},
        {"clear", [&] { model.clear(); }},
        {"reloaded from elsewhere", [&] { model.applyExternalDocument(external, true); }},
        {"new document", [&] { model.replace("Fresh"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Fills the kept summary. Without this read there might be nothing old to serve, and a
        // missed refresh would go unnoticed.
        answer("canvas_get_state");
        auto before = model.revision();
        c.apply();
        // Tested for difference and not for growth: a change may give any other revision.
        EXPECT_NE(model.revision(), before);
        EXPECT_EQ(answer("canvas_get_state"), fresh());
    }
}

// Revisions differ between models as well as within one, so a count that starts at the same number
// in every model would fail here.
TEST_F(CanvasStateToolTest, TwoModelsNeverShareARevision) {
    auto second = std::make_unique<CanvasModel>(endpoint.queue);
    EXPECT_NE(second->revision(), model.revision());
    // Copied out now, because the model is destroyed on the next line.
    auto taken = second->revision();
    second.reset();
    CanvasModel third(endpoint.queue);
    EXPECT_NE(third.revision(), taken) << "a model made where a gone one lived";
}

TEST_F(CanvasStateToolTest, AFailedSaveIsToldInEveryAnswerUntilASaveSucceeds) {
    // The file carries the image a frame shows; with the image gone from
    // the store, no save can write it.
    auto name = FrameAssetHandler::store("PNG bytes", "png");
    ASSERT_TRUE(name);
    add(htmlItem("Picture"));
    // The frame has to link to the stored image by name, since that link is what makes the save
    // need the file.
    model.updateHTMLContent(model.items()[0].id, [&](HTMLArtboardContent& content) {
        content.html = "<img src=\"morvex-asset://stored/" + *name + "\">";
    });
    // This save must succeed: it gives the document its file, and it shows that saveError is
    // absent while the image is there.
    ASSERT_TRUE(model.save(test::temporaryFile("Pictures.morvex")));
    EXPECT_FALSE(answer("canvas_get_state").contains("saveError"));
    // Removes the image behind the model's back; the model itself doesn't change here.
    std::filesystem::remove(FrameAssetHandler::storage() / *name);

    // Makes an unsaved change and moves the queue's clock on by a second so that the autosave
    // comes due. Both waits have to finish before the state is read, or the failure might not be
    // recorded yet.
    model.setCanvasGlobals({{"theme", "unsaved"}});
    endpoint.queue.advance(std::chrono::seconds(1));
    ASSERT_TRUE(test::waitForSaves(model, endpoint.queue));
    ASSERT_TRUE(test::waitForFileChecks(model.fileSync(), endpoint.queue));
    auto state = answer("canvas_get_state");
    ASSERT_TRUE(state.contains("saveError")) << state.dump();
    EXPECT_EQ(state["saveError"]["message"], model.lastAutosaveError()->message);
    EXPECT_EQ(state["saveError"]["survives"], "Your changes are kept in this window and in a recovery copy.");
    EXPECT_EQ(state["saveError"]["recoveryCopy"], model.fileSync().recoveryURL()->string());
    auto listed = nlohmann::json::parse(text("documents_list"));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["saveError"], state["saveError"]);

    // The same bytes must be stored under the same name again, because the frame still links to
    // the old one; otherwise the next save would fail too.
    ASSERT_TRUE(FrameAssetHandler::store("PNG bytes", "png"));
    // A save changes nothing on the canvas, yet the next plain read must drop the error. So a
    // summary kept from before the save can't be served unchanged.
    ASSERT_TRUE(model.save());
    EXPECT_FALSE(answer("canvas_get_state").contains("saveError"))
        << "the plain summary is not kept from before";
    EXPECT_FALSE(nlohmann::json::parse(text("documents_list"))[0].contains("saveError"));
}

// An edit the journal can't write still takes effect and is answered as usual, with a notice
// added. The state and the document list must give the same notice until a write succeeds.
TEST_F(CanvasStateToolTest, EditsTheJournalCannotKeepAreToldAsLivingOnlyInThisWindow) {
    auto id = add(htmlItem("Hero"));
    // The journals' folder takes no file, as a full data folder takes none.
    auto journals = EditJournal::directory();
    // The parent must exist for the blocking file to be created, and whatever is at the folder's
    // own path must go first. A plain file there keeps anything from being written beneath it.
    std::filesystem::create_directories(journals.parent_path());
    std::filesystem::remove_all(journals);
    std::ofstream(journals) << "in the way";
    // Started after the path is blocked, so that the journal finds no room from the beginning.
    model.keepEditJournal();

    auto edited = answer("canvas_update_frame", {{"itemId", id.toString()}, {"x", 40}});
    EXPECT_EQ(edited["x"], 40) << "the answer keeps what it said: " << edited.dump();
    EXPECT_EQ(edited["durable"], false) << edited.dump();
    // Refers into `edited`, so it's valid only until `edited` is assigned again further down; the
    // comparisons with it must stay above that point.
    const auto& told = edited["durability"];
    EXPECT_NE(told.value("reason", "").find(journals.string()), std::string::npos) << told.dump();
    EXPECT_EQ(told.value("survives", ""), "Your changes are kept only in this window until Morvex can write "
                                          "them again.");
    auto state = answer("canvas_get_state");
    EXPECT_EQ(state["durable"], false);
    EXPECT_EQ(state["durability"], told);
    auto listed = nlohmann::json::parse(text("documents_list"));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["durability"], told);

    // Room again: the next edit writes the whole journal, and the answers say nothing more of it.
    std::filesystem::remove(journals);
    // Recovery shows at the next edit, in that edit's own answer, and needs no restart of the
    // journal.
    edited = answer("canvas_update_frame", {{"itemId", id.toString()}, {"x", 50}});
    EXPECT_FALSE(edited.contains("durable")) << edited.dump();
    EXPECT_FALSE(answer("canvas_get_state").contains("durable"));
    EXPECT_FALSE(nlohmann::json::parse(text("documents_list"))[0].contains("durable"));
    model.endEditJournal();
}

} // namespace
} // namespace morvex
