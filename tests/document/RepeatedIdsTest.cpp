#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "platform/ManualMainQueue.h"
#include "tests/support/DocumentFixtures.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <set>

using namespace morvex;
using namespace morvex::test;
namespace fs = std::filesystem;

namespace {

// Three items share one id (one of them written in lower case), two pages
// share one, and so do two comments: one on the first of those items, one
// on another item.
constexpr std::string_view kFixture = "tests/document/fixtures/repeated-ids.morvex";
const Uuid kHero = *Uuid::parse("A0000000-0000-0000-0000-000000000001");
const Uuid kFooter = *Uuid::parse("B0000000-0000-0000-0000-000000000002");
const Uuid kComment = *Uuid::parse("C0000000-0000-0000-0000-000000000001");
const Uuid kMainPage = *Uuid::parse("E0000000-0000-0000-0000-000000000001");

MorvexDocument readFixture() {
    auto bytes = readFile(sourcePath(kFixture));
    EXPECT_TRUE(bytes);
    auto document = decodeMorvexDocument(bytes.value_or(""));
    EXPECT_TRUE(document) << (document ? "" : document.error().message);
    return document.value_or(MorvexDocument{});
}

template <typename Record> std::set<Uuid> idsOf(const std::vector<Record>& records) {
    std::set<Uuid> ids;
    for (const Record& record : records)
        ids.insert(record.id);
    return ids;
}

TEST(RepeatedIds, EveryRepeatedIdIsGivenAFreshOneAndTheFirstKeepsItsOwn) {
    MorvexDocument document = readFixture();
    ASSERT_EQ(titles(document.items),
              (std::vector<std::string>{"Hero", "Hero copy", "Footer", "Hero again"}));
    EXPECT_EQ(idsOf(document.items).size(), 4u);
    EXPECT_EQ(document.items[0].id, kHero);
    EXPECT_EQ(document.items[2].id, kFooter);
    ASSERT_EQ(pageTitles(document.pages), (std::vector<std::string>{"Main", "Main again"}));
    EXPECT_EQ(document.pages[0].id, kMainPage);
    EXPECT_NE(document.pages[1].id, kMainPage);
    ASSERT_EQ(document.comments.size(), 2u);
    EXPECT_EQ(document.comments[0].id, kComment);
    EXPECT_NE(document.comments[1].id, kComment);

    // What pointed at the id goes on meaning the first record of it.
    EXPECT_EQ(document.comments[0].itemID, kHero);
    EXPECT_EQ(document.comments[1].itemID, kFooter);
    for (const CanvasNode& item : document.items)
        EXPECT_EQ(item.pageID, kMainPage) << item.title;

    // The same file read again gives the same ids, so a reference handed out
    // meanwhile still finds its item.
    MorvexDocument again = readFixture();
    for (std::size_t index = 0; index < document.items.size(); ++index)
        EXPECT_EQ(again.items[index].id, document.items[index].id) << document.items[index].title;
    EXPECT_EQ(again.pages[1].id, document.pages[1].id);
    EXPECT_EQ(again.comments[1].id, document.comments[1].id);
}

// Once, removing the item removed every item of its id, and the next save
// wrote none of them.
TEST(RepeatedIds, RemovingOneOfThemRemovesOnlyItAndTheSaveKeepsTheOthers) {
    TempHome home;
    fs::path file = home.root() / "Repeated.morvex";
    ASSERT_TRUE(writeFileAtomically(file, readFile(sourcePath(kFixture)).value_or("")));
    ManualMainQueue queue;
    CanvasModel model{queue};
    ASSERT_TRUE(model.open(file));

    model.remove({kHero});
    EXPECT_EQ(titles(model.items()), (std::vector<std::string>{"Hero copy", "Footer", "Hero again"}));
    EXPECT_EQ(commentTexts(model.comments()), std::vector<std::string>{"On the Footer"});
    ASSERT_TRUE(model.save());

    auto saved = decodeMorvexDocument(readFile(file).value_or(""));
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(titles(saved->items), (std::vector<std::string>{"Hero copy", "Footer", "Hero again"}));
    EXPECT_EQ(idsOf(saved->items).size(), 3u);
    EXPECT_EQ(commentTexts(saved->comments), std::vector<std::string>{"On the Footer"});
}

} // namespace
