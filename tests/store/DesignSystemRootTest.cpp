/*
 * Checks two answers about a connected project: which folder its Storybook lives in, and whether
 * the harness story in its catalog comes from this document's preview folder. The first is worked
 * out without looking at the disk. The second follows the harness import path from that folder, so
 * its test builds real folders and a symbolic link. The last test asks the store for both without
 * a workspace, and for the root again once one is connected.
 */
#include "store/DesignSystemRoot.h"

#include "document/DesignPageSupport.h"
#include "platform/AppPaths.h"
#include "tests/store/StoreFixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace morvex;
using namespace morvex::test;
namespace fs = std::filesystem;

namespace {

WorkspaceConnection connection(std::string root, std::string relative) {
    return WorkspaceConnection{
        "ui", std::move(root), std::nullopt, std::move(relative), "http://127.0.0.1:6006", {}};
}

// The story is filed under the id the program itself uses for the harness, so a lookup by that id
// finds it. Passing nullopt gives a harness that is listed but does not say where it comes from.
StoryCatalog catalogWithHarness(std::optional<std::string> importPath) {
    StoryCatalog catalog;
    auto id = designPagesHarnessStoryID();
    catalog.storiesByID.emplace(
        id, StoryRef{id, "Preview", "Morvex/Design pages", std::move(importPath), {}, {}});
    return catalog;
}

} // namespace

TEST(DesignSystemRootTest, TheRootIsTheConnectionsStorybookFolder) {
    struct Case {
        std::string name;
        std::optional<WorkspaceConnection> connection;
        std::optional<fs::path> root;
    };
    // With std::filesystem, joining "/work/ui" and "/packages/kit" by the slash operator gives
    // "/packages/kit", since an absolute right side replaces the left. The leading slash case
    // guards against that.
    const std::vector<Case> cases = {
        {"no connection", std::nullopt, std::nullopt},
        {"Storybook at the root", connection("/work/ui", "."), fs::path("/work/ui")},
        {"Storybook in a package", connection("/work/ui", "packages/kit"), fs::path("/work/ui/packages/kit")},
        {"a leading slash is still under the root", connection("/work/ui", "/packages/kit"),
         fs::path("/work/ui/packages/kit")},
        // Folders are not looked at: a missing one is still the answer.
        {"missing folder", connection("/no/such/repo", "sb"), fs::path("/no/such/repo/sb")},
        // A root the document could not resolve on this machine must not
        // land in the process's working folder.
        {"empty root", connection("", "."), std::nullopt},
        {"relative root", connection("../ui", "."), std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(designSystemRoot(test.connection), test.root);
    }
}

TEST(DesignSystemRootTest, RegisteredOnlyWhenTheHarnessComesFromThisDocumentsFolder) {
    auto base = AppPaths::home() / "design-system-root";
    auto repo = base / "repo";
    auto previews = base / "previews";
    auto pageRoot = previews / "DOC";
    // Only folders are made. The story file itself is never written, so the answer cannot depend
    // on its being there.
    fs::create_directories(repo / ".morvex/design-pages");
    fs::create_directories(pageRoot / ".morvex/design-pages");
    // The link sits inside the repository and points at the previews folder, so "./linked/DOC" and
    // "../previews/DOC" lead to the same place.
    fs::create_directory_symlink(previews, repo / "linked");

    struct Case {
        std::string name;
        std::optional<WorkspaceConnection> connection;
        StoryCatalog catalog;
        bool registered;
    };
    const auto connected = connection(repo.string(), ".");
    const std::string harness = ".morvex/design-pages/MorvexDesignPages.stories.tsx";
    // Relative paths start at the Storybook folder. From repo, "../previews/DOC" is pageRoot. From
    // repo/packages/kit it takes three steps up to reach base, and that works although
    // packages/kit was never created.
    const std::vector<Case> cases = {
        {"relative path into this document's folder", connected,
         catalogWithHarness("../previews/DOC/" + harness), true},
        {"absolute path", connected, catalogWithHarness((pageRoot / harness).string()), true},
        {"through a link", connected, catalogWithHarness("./linked/DOC/" + harness), true},
        {"another document's overlay", connected, catalogWithHarness("../previews/OTHER/" + harness), false},
        {"the project's own copy", connected, catalogWithHarness("./" + harness), false},
        {"harness without an import path", connected, catalogWithHarness(std::nullopt), false},
        {"no harness in the catalog", connected, StoryCatalog{}, false},
        {"no connection", std::nullopt, catalogWithHarness("../previews/DOC/" + harness), false},
        {"Storybook in a package", connection(repo.string(), "packages/kit"),
         catalogWithHarness("../../../previews/DOC/" + harness), true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(isDesignPreviewRegistered(test.connection, test.catalog, pageRoot), test.registered);
    }
    // Besides tidying up, this removes the link; creating it again over a leftover one would fail.
    fs::remove_all(base);
}

TEST_F(StoreTest, ADocumentWithoutAProjectHasNoRootAndIsNeverRegistered) {
    EXPECT_FALSE(store->designSystemRoot());
    EXPECT_FALSE(store->isDesignPreviewRegistered());
    EXPECT_FALSE(view.hooks.designPageIsReady(LiveDesignPageContent{}));

    // The same store is asked again, so its root has to follow the model's connection and must not
    // be fixed when the store is made.
    model.connectWorkspace(connection("/work/ui", "sb"));
    EXPECT_EQ(store->designSystemRoot(), fs::path("/work/ui/sb"));
}
