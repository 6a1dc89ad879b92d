/*
 * Checks how a project's story catalog is identified and cached: the address inferred from a
 * page's story artboards, the key that joins project, address and file, the cache file of a
 * connection and the fingerprint of an index. The free functions are checked on plain values
 * first. The store tests then put bytes in the connected workspace's cache file and build a store
 * afterwards, because they look at what a store finds when it is made.
 */
#include "store/CatalogSource.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/Sha256.h"
#include "storybook/ComponentFreshness.h"
#include "storybook/StoryIndexParser.h"
#include "tests/store/StoreFixture.h"
#include "tests/storybook/StoryIndexFixtures.h"

#include <filesystem>

using namespace morvex;
using namespace morvex::test;

namespace fs = std::filesystem;

namespace {

// The story id is the same for each item, so the address is the only thing that can tip the
// inference.
CanvasNode storyAt(const std::string& baseURL) {
    return CanvasNode::make("Story", 0, 0, 100, 100,
                            StoryArtboardContent{baseURL, "button--primary", {}, {}, {}});
}

// Two calls with different addresses give connections that agree in everything else, so a
// difference in the result can come only from the address.
WorkspaceConnection connection(std::string url = "http://127.0.0.1:6006") {
    return WorkspaceConnection{"shop",     "/work/shop",   std::nullopt,
                               "apps/web", std::move(url), {"npm", "run", "sb"}};
}

const std::string kIndex =
    indexJson({{"button--primary", "Forms/Button", "Primary"}, {"card--basic", "Layout/Card", "Basic"}});

} // namespace

TEST(CatalogSourceTest, TheInferredAddressIsTheOneMostStoryArtboardsUse) {
    const std::string a = "http://127.0.0.1:6006", b = "http://localhost:7007";
    struct Case {
        std::string name;
        std::vector<CanvasNode> items;
        std::optional<std::string> expected;
    };
    // In the last case b has two stories and a has one. The three web items outnumber both, but
    // they are not story artboards and must not sway the count.
    const std::vector<Case> cases = {
        {"no items", {}, std::nullopt},
        {"only other kinds", {htmlItem("H"), webItem("W")}, std::nullopt},
        {"stories without an address", {storyAt(""), storyAt("")}, std::nullopt},
        {"majority", {storyAt(b), storyAt(a), storyAt(b), webItem("W"), webItem("W"), webItem("W")}, b},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(inferredStorybookURL(test.items), test.expected);
    }
}

TEST_F(StoreTest, TheSourceKeyNamesProjectAddressAndFileAndItsProjectPartIgnoresTheFile) {
    // Empty parts keep their separators, so a key has two bars even when project, address and file
    // are all absent.
    EXPECT_EQ(catalogSourceKey(model), "||");
    ASSERT_TRUE(model.add(storyAt("http://localhost:7007"), false));
    EXPECT_EQ(catalogSourceKey(model), "|http://localhost:7007|") << "an address inferred from the page";

    // The artboard on port 7007 stays on the page, so this also shows that an inferred address
    // gives way as soon as a connection brings its own.
    model.connectWorkspace(connection());
    auto key = catalogSourceKey(model);
    EXPECT_EQ(key, "/work/shop|http://127.0.0.1:6006|") << "the connection's address wins";
    EXPECT_EQ(catalogProjectPart(key), "/work/shop|http://127.0.0.1:6006");
    EXPECT_EQ(catalogProjectPart("/work/shop|http://127.0.0.1:6006|/docs/a.morvex"), catalogProjectPart(key));
    EXPECT_EQ(catalogProjectPart("||"), "|");
}

TEST(CatalogSourceTest, EachConnectionHasItsOwnCacheFileAndNoConnectionHasNone) {
    EXPECT_FALSE(catalogCacheURL(std::nullopt));
    auto file = catalogCacheURL(connection());
    ASSERT_TRUE(file);
    // The hashed text holds the root, the package folder and the address. The connection's name
    // and start command are not in it, so changing those keeps the same cache file.
    EXPECT_EQ(*file, AppPaths::caches() / "app.morvex.Morvex" / "StoryIndexes" /
                         (sha256Hex("/work/shop|apps/web|http://127.0.0.1:6006") + ".json"));
    EXPECT_NE(*file, *catalogCacheURL(connection("http://127.0.0.1:6007")));
}

TEST(CatalogSourceTest, AnIndexIsIdentifiedByItsCatalogOrByItsBytesWhenItDoesNotParse) {
    auto catalog = StoryIndexParser::catalog(kIndex);
    ASSERT_TRUE(catalog);
    EXPECT_EQ(storyIndexFingerprint(kIndex), ComponentFreshnessTracker::catalogFingerprint(*catalog));
    EXPECT_EQ(storyIndexFingerprint("<html>not an index</html>"), sha256Hex("<html>not an index</html>"));
}

TEST_F(StoreTest, ANewStoreListsTheCachedStoriesOfItsProjectAtOnce) {
    model.connectWorkspace(connection());
    auto file = catalogCacheURL(model.workspace());
    ASSERT_TRUE(file);
    fs::create_directories(file->parent_path());
    ASSERT_TRUE(writeFileAtomically(*file, kIndex));

    // The fixture's own store was made before the workspace was connected and the file written, so
    // only a store made now can pick up the cache.
    auto fresh = makeStore();
    EXPECT_EQ(fresh->catalog().storiesByID.size(), 2u);
    EXPECT_EQ(fresh->lastCatalogIndexFingerprint(), storyIndexFingerprint(kIndex));
    EXPECT_EQ(fresh->lastCatalogSourceKey(), catalogSourceKey(model));
    EXPECT_EQ(fresh->previewHealth(), PreviewHealth::disconnected) << "a cache says nothing of the server";

    // A new untitled canvas in the tab starts from a tab without a project.
    fresh->resetCatalog();
    // The model is still connected at this point, so the empty catalog comes from the reset and
    // not from a lost connection.
    EXPECT_TRUE(fresh->catalog().storiesByID.empty());
    EXPECT_EQ(fresh->catalogMessage(), "Ask your agent to connect a Storybook workspace.");
    EXPECT_EQ(fresh->catalogLoadPhase(), AppStore::CatalogLoadPhase::idle);
    EXPECT_EQ(fresh->catalogRecoveryAction(), AppStore::CatalogRecoveryAction::none);
}

TEST_F(StoreTest, ADamagedOrMissingCacheLeavesTheEmptyCatalogWithoutAnError) {
    model.connectWorkspace(connection());
    auto file = *catalogCacheURL(model.workspace());
    fs::create_directories(file.parent_path());
    // Three kinds of damage: JSON cut off in the middle, valid JSON that is a list and not an
    // index, and an empty file. Each round overwrites the file of the round before.
    for (const std::string& bytes :
         {std::string("{\"v\":5,\"entries\":"), std::string("[]"), std::string()}) {
        SCOPED_TRACE(bytes);
        ASSERT_TRUE(writeFileAtomically(file, bytes));
        auto fresh = makeStore();
        EXPECT_TRUE(fresh->catalog().storiesByID.empty());
        EXPECT_FALSE(fresh->lastCatalogIndexFingerprint());
        EXPECT_EQ(fresh->catalogMessage(), "Ask your agent to connect a Storybook workspace.");
    }
    // The file has to go first, since a directory cannot be created under a name that a file still
    // holds.
    fs::remove(file);
    fs::create_directory(file); // a folder where the file should be
    auto fresh = makeStore();
    EXPECT_TRUE(fresh->catalog().storiesByID.empty());
}
