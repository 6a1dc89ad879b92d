/*
 * Checks that the difference between two states of a document can be taken, sent as JSON and
 * applied elsewhere with the same result. A small fixed board is copied and changed, and
 * takeContentDelta compares the copy with a recorded state, which it also brings up to date. The
 * delta is then applied to another copy of the starting board, and the compact encodings of the
 * documents are compared. A second test applies deltas that do not fit and expects the target to
 * stay as it was.
 */
#include "document/ContentDelta.h"

#include "document/DocumentCoding.h"
#include "platform/JsonWriter.h"
#include "tests/support/DocumentFixtures.h"

#include <functional>
#include <gtest/gtest.h>

using namespace morvex;
using nlohmann::json;

namespace {

// Every call draws a new document id, so two boards are different documents. Tests that need
// matching records copy one board instead of calling this twice.
MorvexDocument board() {
    MorvexDocument document;
    document.id = Uuid::random();
    document.title = "Board";
    document.pages = {CanvasPage::initial(), CanvasPage{test::kPage2, "Two"}};
    for (const char* title : {"Alpha", "Beta", "Gamma"})
        document.items.push_back(test::story(title, 0, 0, 300, 200));
    document.items[2].pageID = test::kPage2;
    // Comment 0 belongs to Alpha and comment 1 to Beta; the cases below rely on these positions.
    document.comments = {test::commentOn(document.items[0].id, "Tighter"),
                         test::commentOn(document.items[1].id, "Brighter")};
    document.globals = {{"theme", "dark"}};
    return document;
}

ContentView viewOf(const MorvexDocument& document) {
    return {document.title, document.items,   document.comments,
            document.pages, document.globals, document.workspace};
}

std::string text(const MorvexDocument& document) {
    return encodeMorvexDocument(document, DocumentLayout::compact).value_or("unencodable");
}

TEST(ContentDeltaTest, EveryKindOfChangeLeadsTheRecordedContentAndAReaderToTheNewContent) {
    struct Case {
        const char* name;
        std::function<void(MorvexDocument&)> change;
        // Nothing of a record left as it was travels.
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"an item moved", [](MorvexDocument& d) { d.items[1].x = 640; }, {"Alpha", "Gamma"}},
        {"an item added",
         [](MorvexDocument& d) { d.items.push_back(test::story("Delta", 9, 9, 10, 10)); },
         {"Alpha", "Beta"}},
        {"an item removed with its comment",
         [](MorvexDocument& d) {
             // Comment 0 hangs on item 0, so both go together. Beta and Gamma move up one place,
             // and that shift alone must not make their records travel.
             d.items.erase(d.items.begin());
             d.comments.erase(d.comments.begin());
         },
         {"Beta", "Gamma"}},
        {"items restacked", [](MorvexDocument& d) { std::swap(d.items[0], d.items[2]); }, {}},
        {"one item replaced by another in its place",
         [](MorvexDocument& d) { d.items[1] = test::story("Epsilon", 1, 1, 10, 10); },
         {"Alpha", "Gamma"}},
        {"ids that repeat", [](MorvexDocument& d) { d.items.push_back(d.items[0]); }, {}},
        {"a comment answered",
         [](MorvexDocument& d) {
             d.comments[1].replies.push_back({Uuid::random(), "Done", "Agent", Date::fromUnixSeconds(1e9)});
         },
         {"Tighter"}},
        {"pages renamed and added",
         [](MorvexDocument& d) {
             d.pages[1].title = "Second";
             d.pages.push_back(CanvasPage{Uuid::random(), "Three"});
         },
         {"Alpha"}},
        {"globals",
         [](MorvexDocument& d) {
             d.globals = {{"theme", "light"}, {"locale", "fr"}};
         },
         {"Alpha"}},
        {"a project connected",
         [](MorvexDocument& d) {
             d.workspace = WorkspaceConnection{"shop",
                                               "/src/shop",
                                               std::nullopt,
                                               ".",
                                               "http://127.0.0.1:6006",
                                               {"npm", "run", "storybook"}};
         },
         {"Alpha"}},
        {"the title", [](MorvexDocument& d) { d.title = "Renamed"; }, {"Alpha"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = board();
        auto now = before;
        c.change(now);

        auto recorded = before;
        // Taking the delta also moves `recorded` forward to `now`, which is why the same call
        // further down finds nothing to report.
        auto delta = takeContentDelta(recorded, viewOf(now));
        ASSERT_TRUE(delta);
        EXPECT_EQ(text(recorded), text(now)) << "the recorded content follows";
        auto written = writeJson(*delta);
        ASSERT_TRUE(written);
        // This is a plain substring search over the whole JSON, so a case may list only words that
        // its changed records do not contain. Moving Beta sends Beta's record, so that case lists
        // just Alpha and Gamma.
        for (const auto& untouched : c.absent)
            EXPECT_EQ(written->find(untouched), std::string::npos) << untouched << " travelled: " << *written;

        auto applied = before;
        // Parsing the written text again proves that the delta survives the trip as JSON, not only
        // in memory.
        ASSERT_TRUE(applyContentDelta(applied, *parseJson(*written)));
        EXPECT_EQ(text(applied), text(now));
        EXPECT_FALSE(takeContentDelta(recorded, viewOf(now))) << "nothing changed since";
    }

    // Removing the workspace again travels as well.
    auto connected = board();
    connected.workspace = WorkspaceConnection{"shop", "/src/shop", std::nullopt, ".", "http://x", {}};
    auto recorded = connected;
    auto cleared = connected;
    cleared.workspace.reset();
    auto delta = takeContentDelta(recorded, viewOf(cleared));
    ASSERT_TRUE(delta);
    // `connected` still has its workspace here, so the delta has to tell a removed workspace from
    // an unchanged one.
    ASSERT_TRUE(applyContentDelta(connected, *delta));
    EXPECT_FALSE(connected.workspace);
}

TEST(ContentDeltaTest, AChangeOfAnotherContentIsRefusedAndChangesNothing) {
    auto before = board();
    auto now = before;
    now.items[1].x = 640;
    // The second change lets the last check notice a delta that was applied only in part.
    now.globals = {{"theme", "light"}};
    auto recorded = before;
    auto delta = takeContentDelta(recorded, viewOf(now));
    ASSERT_TRUE(delta);

    auto other = board();
    auto untouched = text(other);
    EXPECT_FALSE(applyContentDelta(other, *delta)) << "its items are not the ones the change names";
    EXPECT_EQ(text(other), untouched);

    auto broken = *delta;
    // Beta is the only changed item, so it is entry 0. Its record becomes unreadable while the
    // globals change stays valid, yet the theme must remain dark.
    broken["items"]["changed"][0]["record"]["content"]["type"] = "hologram";
    EXPECT_FALSE(applyContentDelta(before, broken));
    EXPECT_EQ(before.globals.at("theme"), "dark");
}

} // namespace
