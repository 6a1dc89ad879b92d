/*
 * Checks the summary an agent asks for first: which document is open, a page of its items, the
 * selection, the recommended tools and whether editing may begin. Each test shapes the model or
 * view through the fixture, calls agent_bootstrap and compares the JSON that comes back. Items are
 * read in page order, which lets the ids returned by the helper serve as the expected pages.
 * Readiness follows the file sync state, so the last test saves a real file and then walks through
 * the states that stop editing.
 */
#include "document/DocumentCoding.h"
#include "mcp/ToolGroups.h"
#include "platform/AtomicFile.h"
#include "tests/mcp/CanvasToolsFixture.h"
#include "tests/support/FileSyncWait.h"

#include <algorithm>

namespace morvex {
namespace {

using test::htmlItem;

class AgentBootstrapToolTest : public test::CanvasToolsTest {
  protected:
    // Item k sits at x = 10k and y = 5, and ids[k] is its id. That ties an offset in the answer
    // directly to an index in the returned list.
    std::vector<Uuid> addItems(int count) {
        std::vector<Uuid> ids;
        for (int k = 0; k < count; ++k)
            ids.push_back(add(htmlItem("Item " + std::to_string(k), k * 10.0, 5, 100, 50)));
        return ids;
    }
};

TEST_F(AgentBootstrapToolTest, StartingContextOfAnUntitledCanvas) {
    auto ids = addItems(30);
    auto context = answer("agent_bootstrap");

    // JSON objects iterate in sorted key order, so the expected list is alphabetical. Comparing
    // the whole list makes an added field fail as well as a missing one.
    std::vector<std::string> keys;
    for (const auto& [key, _] : context.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"commonTools", "documentId", "itemCount", "items", "name",
                                              "next", "nextOffset", "offset", "path", "ready", "selection",
                                              "syncState", "toolGroups", "workspace"}));
    EXPECT_EQ(context["documentId"], model.documentID().toString());
    EXPECT_EQ(context["name"], "Board");
    // The canvas has not been saved, so there is no path. It is reported as null rather than left
    // out, and the canvas still counts as ready.
    EXPECT_EQ(context["path"], nullptr);
    EXPECT_EQ(context["ready"], true);
    EXPECT_EQ(context["syncState"], "");
    EXPECT_EQ(context["workspace"], (nlohmann::json{{"connected", false}}));
    EXPECT_EQ(context["itemCount"], 30);
    EXPECT_EQ(context["offset"], 0);
    // Without arguments a page holds 8 items, so items 0 to 7 come back and the next call should
    // begin at 8.
    EXPECT_EQ(context["nextOffset"], 8);
    ASSERT_EQ(context["items"].size(), 8u);
    EXPECT_EQ(context["items"][1], (nlohmann::json{{"id", ids[1].toString()},
                                                   {"title", "Item 1"},
                                                   {"type", "Frame"},
                                                   {"hasVisualOverrides", false},
                                                   {"x", 10},
                                                   {"y", 5},
                                                   {"width", 100},
                                                   {"height", 50}}));
    // Compared with the function that produces the summaries, so changing a tool group needs no
    // edit here.
    EXPECT_EQ(context["toolGroups"], toolGroupSummaries());
    // Only tools that answer in this build are recommended, and the advice follows them.
    EXPECT_EQ(context["commonTools"]["state"], "canvas_get_state");
    for (const auto& [role, tool] : context["commonTools"].items())
        EXPECT_TRUE(endpoint.server.tools().find(tool.get<std::string>())) << role << " " << tool;
    // The HTML tool may be absent from a build. Its role in commonTools and the extra sentence in
    // the advice must then disappear together, so both expectations hang on this one lookup.
    bool html = endpoint.server.tools().find("canvas_add_html") != nullptr;
    EXPECT_EQ(context["commonTools"].contains("createHTML"), html);
    EXPECT_EQ(context["next"], std::string("Ready. Use commonTools with existing schemas or discover their "
                                           "exact names.") +
                                   (html ? " HTML: omit x/y for automatic placement; screenshot:true "
                                           "bundles review."
                                         : ""));
}

// Limits are held between 1 and 20 and offsets at zero or above. A value of the wrong kind falls
// back to its default instead of failing the call.
TEST_F(AgentBootstrapToolTest, PagingClampsOffsetAndLimit) {
    auto ids = addItems(30);
    struct Case {
        // Names the case in failure output. The offset is the one the answer should echo, the
        // count is the number of items on the page, and a null nextOffset means nothing follows.
        std::string name;
        nlohmann::json arguments;
        std::int64_t offset;
        std::size_t count;
        nlohmann::json nextOffset;
    };
    // A page ends the list when offset plus items reaches 30: 22 + 8 does so exactly and gives
    // null, not 30. An offset past the end is echoed unchanged with an empty page. A limit of 2.5
    // is not rounded but replaced by the default of 8.
    const Case cases[] = {
        {"limit above 20", {{"limit", 50}}, 0, 20, 20},
        {"limit 0 is one", {{"limit", 0}}, 0, 1, 1},
        {"negative limit is one", {{"limit", -3}}, 0, 1, 1},
        {"fractional limit is the default", {{"limit", 2.5}}, 0, 8, 8},
        {"negative offset is zero", {{"offset", -5}, {"limit", 2}}, 0, 2, 2},
        {"offset as text is zero", {{"offset", "10"}}, 0, 8, 8},
        {"page reaching the last item", {{"offset", 22}, {"limit", 8}}, 22, 8, nullptr},
        {"short last page", {{"offset", 25}, {"limit", 20}}, 25, 5, nullptr},
        {"offset at the end", {{"offset", 30}}, 30, 0, nullptr},
        {"offset far past the end", {{"offset", 1e15}}, 1'000'000'000'000'000, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = answer("agent_bootstrap", c.arguments);
        EXPECT_EQ(context["offset"], c.offset);
        ASSERT_EQ(context["items"].size(), c.count);
        // The empty pages start at 30 or beyond, where ids has no element, so the first item is
        // compared only when there is one.
        if (c.count > 0) {
            EXPECT_EQ(context["items"][0]["id"], ids[static_cast<std::size_t>(c.offset)].toString());
        }
        EXPECT_EQ(context["nextOffset"], c.nextOffset);
    }
}

TEST_F(AgentBootstrapToolTest, EmptyCanvas) {
    // An empty page still has an items array, not null, so a caller can loop over it without a
    // special case.
    auto context = answer("agent_bootstrap");
    EXPECT_EQ(context["items"], nlohmann::json::array());
    EXPECT_EQ(context["itemCount"], 0);
    EXPECT_EQ(context["nextOffset"], nullptr);
}

// The selection spans two pages: 20 items on the first and 5 on the added one. The count reports
// all 25, while the list stops at 20.
TEST_F(AgentBootstrapToolTest, SelectionListsTheTwentySmallestIds) {
    auto ids = addItems(20);
    model.addPage();
    // These land on the page just added, because adding a page also makes it the current one.
    for (int k = 0; k < 5; ++k)
        ids.push_back(add(htmlItem("elsewhere")));
    model.selectPage(CanvasPage::firstID);
    document->view.setCanvasSelection({ids.begin(), ids.end()});

    std::vector<std::string> texts;
    for (const auto& id : ids)
        texts.push_back(id.toString());
    // The answer orders the ids by their text and keeps the first 20, so the expectation is sorted
    // before it is cut. Cutting first would keep the first page's items whatever their ids.
    std::ranges::sort(texts);
    texts.resize(20);
    auto selection = answer("agent_bootstrap")["selection"];
    EXPECT_EQ(selection, (nlohmann::json{{"selectedItemIds", texts}, {"selectedItemCount", 25}}));
}

TEST_F(AgentBootstrapToolTest, LongTitlesAreCutTo120Characters) {
    std::string title;
    // One accented letter in two bytes of UTF-8, so the title has 150 characters in 300 bytes.
    for (int k = 0; k < 150; ++k)
        title += "\xC3\xA9";
    // Replacing the document sets its name, which puts the same long text through both the name
    // and the item title.
    model.replace(title);
    add(htmlItem(title));
    auto context = answer("agent_bootstrap");
    // 120 characters of two bytes are 240 bytes. A cut that counted bytes would stop after 60
    // letters, and one at an odd byte would split a character.
    EXPECT_EQ(context["name"], title.substr(0, 240));
    EXPECT_EQ(context["items"][0]["title"], title.substr(0, 240));
}

TEST_F(AgentBootstrapToolTest, WorkspaceConnection) {
    WorkspaceConnection connection;
    // The repository name and the relative path are set but not expected below. The exact
    // comparison shows that they stay out of the answer.
    connection.repositoryName = "shop";
    connection.repositoryRoot = "/src/shop";
    connection.storybookRelativePath = ".";
    connection.storybookURL = "http://127.0.0.1:6006";
    model.connectWorkspace(connection);
    EXPECT_EQ(answer("agent_bootstrap")["workspace"],
              (nlohmann::json{{"connected", true},
                              {"repositoryRoot", "/src/shop"},
                              {"storybookURL", "http://127.0.0.1:6006"},
                              {"managedServerRunning", false}}));
}

// The states fall into two kinds. A file reread from disk leaves the canvas ready, while local
// changes, conflicts, an unreadable file and a missing one each stop editing until resolved.
TEST_F(AgentBootstrapToolTest, FileSyncStateDecidesReadiness) {
    // The random id gives each run its own file, so a file left by another run can't disturb the
    // sync state.
    auto file = test::temporaryFile("bootstrap-" + Uuid::random().toString() + ".morvex");
    add(htmlItem("Frame"));
    // Saving gives the model its path and clears the unsaved mark left by adding the item. Without
    // a clean model, the change on disk would not simply be read in.
    ASSERT_TRUE(model.save(file));
    EXPECT_EQ(answer("agent_bootstrap")["path"], file.string());

    // Changed on disk while the model is clean: read again, and not paused.
    auto stored = decodeMorvexDocument(readFile(file).value_or(""));
    ASSERT_TRUE(stored);
    stored->items[0].title = "Changed on disk";
    ASSERT_TRUE(
        writeFileAtomically(file, encodeMorvexDocument(*stored, DocumentLayout::pretty).value_or("")));
    // Makes the sync look at the file now, so the test doesn't depend on when a change notice
    // arrives.
    test::checkFileNow(model.fileSync(), endpoint.queue, true, true);
    ASSERT_EQ(model.fileSync().state(), DocumentFileSync::State::updated);
    auto context = answer("agent_bootstrap");
    EXPECT_EQ(context["ready"], true);
    EXPECT_EQ(context["syncState"], "Updated from disk");
    // The new title proves that the file's content reached the model, which the state alone would
    // not show.
    EXPECT_EQ(context["items"][0]["title"], "Changed on disk");

    struct Case {
        DocumentFileSync::State state;
        std::string title;
    };
    const Case cases[] = {
        {DocumentFileSync::State::localChanges, "File changed on disk"},
        {DocumentFileSync::State::conflict, "Git conflicts"},
        {DocumentFileSync::State::unreadable, "Can\u2019t read this file"},
        {DocumentFileSync::State::missing, "File moved or deleted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Sets the paused state directly, without producing the matching trouble on disk. Each
        // case moves straight from the previous pause to the next.
        model.fileSync().pause(c.state);
        auto paused = answer("agent_bootstrap");
        EXPECT_EQ(paused["ready"], false);
        EXPECT_EQ(paused["syncState"], c.title);
        EXPECT_EQ(paused["next"], "Resolve the file sync issue before editing.");
    }
}

} // namespace
} // namespace morvex
