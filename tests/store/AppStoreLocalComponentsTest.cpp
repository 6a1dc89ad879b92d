/*
 * Drives the store with a selected local component and checks what it does with it: the Storybook
 * address it opens for the origin, the files it finds among the page's own copies, and the
 * isolation request it copies as text. A case builds a node, puts it on the page as the selection,
 * calls the store and compares the recorded URIs, paths or texts. The model, the view and the list
 * of opened URIs outlive a case, so they have to be emptied before the next one. The source tests
 * also need a connected project and an applied catalog, because the origin's files are matched
 * through its catalog entry.
 */
#include "document/DocumentSession.h"
#include "platform/AtomicFile.h"
#include "tests/store/StoreFixture.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/storybook/StoryIndexFixtures.h"

#include <optional>

namespace morvex::test {
namespace {

// Builds the node that the origin and source tests start from. The slug matters beyond this
// function: LocalComponentSourcesTest::folder() ends in the same "button-copy", so the two must
// change together. An origin of nullopt stands for a component whose source story was not
// recorded.
CanvasNode localComponent(std::string baseURL, std::optional<std::string> origin) {
    LiveDesignPageContent page;
    page.kind = LiveDesignPageContent::Kind::localComponent;
    page.slug = "button-copy";
    page.storyID = "morvex-design--button-copy";
    page.baseURL = std::move(baseURL);
    page.files = BytesMap{{"Button.tsx", "export const Button = () => null;"}};
    page.originStoryID = std::move(origin);
    return CanvasNode::make("Button copy", 0, 0, 320, 200, page);
}

using AppStoreLocalComponentsTest = StoreTest;

TEST_F(AppStoreLocalComponentsTest, TheOriginOpensInStorybookOnlyForAWebAddressAndAKnownOrigin) {
    struct Case {
        std::string name;
        CanvasNode item;
        std::vector<std::string> expected;
    };
    // An empty expected list means that nothing may be opened. The story frame carries the same
    // address and story ID as the first case, so its empty result can come only from the kind of
    // content.
    const std::vector<Case> cases = {
        {"copied from a story",
         localComponent("http://127.0.0.1:6006", "forms-button--primary"),
         {"http://127.0.0.1:6006/?path=/story/forms-button--primary"}},
        {"no origin recorded", localComponent("http://127.0.0.1:6006", std::nullopt), {}},
        {"an address that is no web address", localComponent("file:///usr/bin", "forms-button--primary"), {}},
        {"a story frame selected",
         CanvasNode::make("Story", 0, 0, 10, 10,
                          StoryArtboardContent{"http://127.0.0.1:6006", "forms-button--primary", {}, {}, {}}),
         {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Drops the previous case's node, and the next line its URI, so that the comparison sees
        // this case's result alone.
        model.setItems({});
        openedURIs.clear();
        addSelected(test.item);
        store->openLocalOrigin();
        EXPECT_EQ(openedURIs, test.expected);
    }
    // Page and selection are both emptied here, so the call below has no item to take an origin
    // from.
    model.setItems({});
    view.select(std::nullopt, false);
    openedURIs.clear();
    store->openLocalOrigin();
    EXPECT_TRUE(openedURIs.empty()) << "nothing selected";
}

// A project whose story button--primary has its story and component files,
// and the page writer that puts each page in "<root>/<slug>".
class LocalComponentSourcesTest : public StoreTest {
  protected:
    // The files are written first, then the project is connected, then the catalog applied. The
    // entry's "./src/..." paths are relative to the project folder and name the two files written
    // here, which is what the forked copies are compared with.
    LocalComponentSourcesTest() {
        std::filesystem::create_directories(project / "src");
        for (const auto* file : {"src/Button.stories.tsx", "src/Button.tsx"})
            EXPECT_TRUE(writeFileAtomically(project / file, "export {}\n"));
        model.connectWorkspace(
            WorkspaceConnection{"project", project.string(), std::nullopt, ".", "http://127.0.0.1:6006", {}});
        model.setDesignPageWriter(std::make_unique<RecordingDesignPageWriter>(rewrites));
        store->applyCatalog(indexJson({{.id = "button--primary",
                                        .title = "Button",
                                        .name = "Primary",
                                        .importPath = "./src/Button.stories.tsx",
                                        .componentPath = "./src/Button.tsx"}}));
    }

    // A local component copied from `origin`, with these files and page source.
    static CanvasNode copied(std::optional<std::string> origin, BytesMap files, std::string source = {}) {
        // Starts from the usual component and replaces its default "Button.tsx", so a case's page
        // holds exactly the files given to it.
        CanvasNode item = localComponent("http://127.0.0.1:6006", std::move(origin));
        auto& page = std::get<LiveDesignPageContent>(item.content);
        page.files = std::move(files);
        page.source = std::move(source);
        return item;
    }
    std::filesystem::path folder() const { return model.designPageRoot() / "button-copy"; }

    // Initialized before the constructor body runs, which already creates "src" below it.
    std::filesystem::path project = makeTempFolder("project");
    int rewrites = 0;
};

TEST_F(LocalComponentSourcesTest, ALocalComponentOpensItsOwnCopiesOfItsStorysFiles) {
    // The page source holds the path with escaped slashes, as .\/fork\/src\/Button.stories.tsx.
    // The expected key is fork/src/Button.stories.tsx, so the lookup has to undo the escapes and
    // drop the leading "./" before it searches the page's files.
    const std::string marker = "import * as originalStories from \".\\/fork\\/src\\/Button.stories.tsx\";\n";
    const BytesMap forked{{"fork/src/Button.stories.tsx", ""}, {"fork/src/Button.tsx", ""}};
    struct Case {
        const char* name;
        CanvasNode item;
        std::optional<std::string> story;
        std::optional<std::string> component;
    };
    // A copy matches when its key ends in the project's whole relative path: fork/src/Button.tsx
    // ends in src/Button.tsx. The key fork/on.tsx shares just the letters "on.tsx" with it and
    // must not match. For an origin the catalog lacks, the page source can still name the stories
    // file, but nothing names the component, so that stays empty even though a copy exists.
    const Case cases[] = {
        {"both copies match the project's files", copied("button--primary", forked),
         "fork/src/Button.stories.tsx", "fork/src/Button.tsx"},
        {"a story the catalog lacks: the page names its stories",
         copied("button--gone", forked, "import * as React from 'react'\n" + marker),
         "fork/src/Button.stories.tsx", std::nullopt},
        {"the named stories are no file of the page",
         copied("button--gone", {{"fork/src/Button.tsx", ""}}, marker), std::nullopt, std::nullopt},
        {"a file that only ends like the project's", copied("button--primary", {{"fork/on.tsx", ""}}),
         std::nullopt, std::nullopt},
        {"a designed page",
         CanvasNode::make("Page", 0, 0, 10, 10,
                          [] {
                              LiveDesignPageContent page;
                              page.kind = LiveDesignPageContent::Kind::design;
                              page.slug = "button-copy";
                              page.files = BytesMap{{"fork/src/Button.tsx", ""}};
                              page.originStoryID = "button--primary";
                              return page;
                          }()),
         std::nullopt, std::nullopt},
        {"a story frame",
         CanvasNode::make("Story", 0, 0, 10, 10,
                          StoryArtboardContent{"http://127.0.0.1:6006", "button--primary", {}, {}, {}}),
         std::nullopt, std::nullopt},
    };
    // Turns a file key into the full path the store should return, and keeps "no file" as nullopt
    // instead of turning it into the bare folder.
    auto inFolder = [&](const std::optional<std::string>& key) -> std::optional<std::filesystem::path> {
        if (!key) return std::nullopt;
        return folder() / *key;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.setItems({});
        addSelected(c.item);
        // The flag picks the file: false asks for the stories file, true for the component file.
        EXPECT_EQ(store->localSourceURL(false), inFolder(c.story));
        EXPECT_EQ(store->localSourceURL(true), inFolder(c.component));
    }

    model.setItems({});
    addSelected(copied("button--primary", forked));
    openedURIs.clear();
    store->openLocalSource(true);
    store->openLocalSource(false);
    // The component comes first because it was opened first; the list keeps the order of the
    // calls.
    EXPECT_EQ(openedURIs, (std::vector<std::string>{fileURLText(folder() / "fork/src/Button.tsx"),
                                                    fileURLText(folder() / "fork/src/Button.stories.tsx")}));
    // The list is not cleared before this call, so a size that stays at 2 shows that nothing was
    // added.
    view.select(std::nullopt, false);
    store->openLocalSource(false);
    EXPECT_EQ(openedURIs.size(), 2u) << "nothing selected opens nothing";
}

TEST_F(AppStoreLocalComponentsTest, TheIsolationRequestIsTheHelpPromptALineFeedAndTheRequest) {
    std::vector<std::string> copied;
    // The fixture's store is destroyed before its successor is created, so that two stores do not
    // work on the same model and view at once. The new one differs in what this test needs: text
    // to copy lands in the local list.
    store.reset();
    store = AppStore::create(AppStoreServices{
        .model = model,
        .canvasView = view,
        .queue = queue,
        .workspaceService = workspaceService,
        .agentConversation = nullptr,
        .makeWorkspaceDocuments = {},
        .copyText = [&](const std::string& text) { copied.push_back(text); },
    });
    auto id = addSelected(localComponent("http://127.0.0.1:6006", "forms-button--primary"));
    auto prompt = store->previewHelpPrompt(id);
    // Without this check an empty prompt would still satisfy the comparison below, which is built
    // from the same prompt.
    ASSERT_FALSE(prompt.empty());
    store->copyLocalComponentIsolationRequest(id);
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied.front(), prompt + "\n" + std::string(AppStore::kLocalComponentIsolationRequest));

    // A random ID matches no item. The count stays at 1, so the request is not copied on its own
    // without a prompt in front.
    store->copyLocalComponentIsolationRequest(Uuid::random());
    EXPECT_EQ(copied.size(), 1u) << "an item not on the page copies nothing";
    EXPECT_TRUE(store->localComponentIsolationRequest(Uuid::random()).empty());
}

} // namespace
} // namespace morvex::test
