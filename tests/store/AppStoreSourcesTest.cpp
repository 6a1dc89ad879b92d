/*
 * Checks which URIs the store passes to its opener when asked for a story's source file, its
 * component file or its Storybook page. The fixture connects a project folder and applies a
 * two-story catalog by hand, so no Storybook server has to run. The tests then vary the selection,
 * the connection and the artboards on the page, and compare the URIs gathered in openedURIs with
 * the expected ones. The last test swaps in a store built without an opener.
 */
#include "tests/store/StoreFixture.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/storybook/StoryIndexFixtures.h"

#include <optional>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

const std::string kProjectAddress = "http://127.0.0.1:6006";

// A tab connected to a project folder whose Storybook lies in "storybook".
class AppStoreSourcesTest : public StoreTest {
  protected:
    // The two stories differ: "button--primary" names a component path and "card--basic" does not.
    // Their paths are relative to the "storybook" folder inside the repository.
    AppStoreSourcesTest() {
        repository = makeTempFolder("repo");
        model.connectWorkspace(WorkspaceConnection{
            "project", repository.string(), std::nullopt, "storybook", kProjectAddress, {}});
        store->applyCatalog(indexJson({
            {.id = "button--primary",
             .title = "Forms/Button",
             .name = "Primary",
             .importPath = "./src/Button.stories.tsx",
             .componentPath = "./src/Button.tsx"},
            {.id = "card--basic", .title = "Card", .name = "Basic", .importPath = "./src/Card.stories.tsx"},
        }));
    }

    // Throws std::out_of_range for an unknown id. The reference points into the store's catalog,
    // so copy the story before doing anything that may replace that catalog.
    const StoryRef& story(const std::string& id) const { return store->catalog().storiesByID.at(id); }
    Uuid addStoryArtboard(const std::string& baseURL, const std::string& storyID) {
        return addSelected(CanvasNode::make("Story", 0, 0, 100, 100,
                                            StoryArtboardContent{baseURL, storyID, {}, {}, std::nullopt}));
    }

    fs::path repository;
};

TEST_F(AppStoreSourcesTest, OpensAStorysFilesOnlyWhereTheyExist) {
    const auto root = repository / "storybook";
    // Card.stories.tsx is left unwritten, so a catalog entry without a file on disk is covered
    // too.
    writeText(root / "src/Button.stories.tsx", "export default {};\n");
    writeText(root / "src/Button.tsx", "export const Button = () => null;\n");
    const std::string storyFile = "file://" + (root / "src/Button.stories.tsx").string();
    const std::string componentFile = "file://" + (root / "src/Button.tsx").string();

    struct Case {
        std::string name;
        std::function<void()> open;
        std::vector<std::string> expected;
    };
    // The cases share one store and run in order without a reset, so a selection made by one is
    // still there for the next. The case that disconnects has to stay last, because nothing
    // connects the project again.
    const std::vector<Case> cases = {
        {"the given story's file", [&] { store->openStorySource(story("button--primary")); }, {storyFile}},
        {"the given story's component",
         [&] { store->openComponentSource(story("button--primary")); },
         {componentFile}},
        {"a story file that does not exist", [&] { store->openStorySource(story("card--basic")); }, {}},
        {"a story without a component path", [&] { store->openComponentSource(story("card--basic")); }, {}},
        {"the selected story artboard's story",
         [&] {
             addStoryArtboard(kProjectAddress, "button--primary");
             store->openStorySource();
         },
         {storyFile}},
        {"an HTML frame selected",
         [&] {
             addSelected(htmlItem("Frame"));
             store->openStorySource();
             store->openComponentSource();
         },
         {}},
        {"no project connection",
         [&] {
             // Copied before disconnecting, so the story stays usable whatever happens to the
             // catalog.
             auto button = story("button--primary");
             model.connectWorkspace(std::nullopt);
             store->openStorySource(button);
         },
         {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        openedURIs.clear();
        test.open();
        EXPECT_EQ(openedURIs, test.expected);
    }
}

TEST_F(AppStoreSourcesTest, OpensStorybookAtTheSelectedArtboardsAddressOrTheKnownOne) {
    const StoryRef given{"card--basic", "Basic", "Card", std::nullopt, std::nullopt, {}};
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::optional<StoryRef> story;
        std::vector<std::string> expected;
    };
    // The address is taken from the selected story artboard, then from the connection, then from
    // the stories on the page. A given story replaces just the story id: with the 7007 artboard of
    // "button--primary" selected, giving "card--basic" opens card--basic at port 7007.
    const std::vector<Case> cases = {
        {"a story given while a story artboard is selected",
         [&] { addStoryArtboard("http://127.0.0.1:7007/", "button--primary"); },
         given,
         {"http://127.0.0.1:7007/?path=/story/card--basic"}},
        {"the selected story artboard",
         [&] { addStoryArtboard("http://127.0.0.1:7007", "button--primary"); },
         std::nullopt,
         {"http://127.0.0.1:7007/?path=/story/button--primary"}},
        {"a story given, an HTML frame selected",
         [&] { addSelected(htmlItem("Frame")); },
         given,
         {kProjectAddress + "/?path=/story/card--basic"}},
        {"no story, an HTML frame selected", [&] { addSelected(htmlItem("Frame")); }, std::nullopt, {}},
        {"a story artboard served from a file",
         [&] { addStoryArtboard("file:///home/someone", "a--b"); },
         std::nullopt,
         {}},
        {"no connection: the address the page's stories use",
         [&] {
             model.connectWorkspace(std::nullopt);
             for (const auto* address : {"http://b:1", "http://a:1", "http://b:1"})
                 model.add(CanvasNode::make("Story", 0, 0, 10, 10,
                                            StoryArtboardContent{address, "x--y", {}, {}, std::nullopt}),
                           false);
             view.select(std::nullopt, false);
         },
         given,
         {"http://b:1/?path=/story/card--basic"}},
        {"no connection and no story artboard", [&] { model.connectWorkspace(std::nullopt); }, given, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Restores the connection, which some cases drop. Emptying the page matters as well:
        // otherwise the artboards of the case before would still supply an address in the last
        // case, which expects none.
        model.connectWorkspace(WorkspaceConnection{
            "project", repository.string(), std::nullopt, "storybook", kProjectAddress, {}});
        model.setItems({});
        openedURIs.clear();
        test.arrange();
        store->openInStorybook(test.story);
        EXPECT_EQ(openedURIs, test.expected);
    }
}

TEST_F(AppStoreSourcesTest, TheFramesStorybookButtonOpensItsOwnStory) {
    auto id = addStoryArtboard("http://127.0.0.1:7007/", "button--primary");
    auto frame = addSelected(htmlItem("Frame"));
    // Neither an HTML frame nor an unknown id has a story to open. The later request works while
    // the frame is still the selected item, so the hook goes by the id it is given.
    view.hooks.onOpenStoryRequested(frame);
    view.hooks.onOpenStoryRequested(Uuid::random());
    EXPECT_TRUE(openedURIs.empty());
    view.hooks.onOpenStoryRequested(id);
    EXPECT_EQ(openedURIs, std::vector<std::string>{"http://127.0.0.1:7007/?path=/story/button--primary"});
}

TEST_F(AppStoreSourcesTest, OfEquallyUsedAddressesTheFirstInTextOrderIsInferred) {
    model.connectWorkspace(std::nullopt);
    // Both addresses occur twice and b comes first on the page, so the answer a shows that text
    // order settles a tie, not order of appearance.
    for (const auto* address : {"http://b:1", "http://a:1", "", "http://a:1", "http://b:1"})
        model.add(CanvasNode::make("Story", 0, 0, 10, 10,
                                   StoryArtboardContent{address, "x--y", {}, {}, std::nullopt}),
                  false);
    EXPECT_EQ(store->inferredStorybookURL(), "http://a:1");
    EXPECT_EQ(store->knownStorybookURL(), "http://a:1");
    model.connectWorkspace(WorkspaceConnection{"project", repository.string(), std::nullopt, ".", "", {}});
    EXPECT_EQ(store->knownStorybookURL(), "http://a:1") << "an empty connection address is no address";
    model.connectWorkspace(
        WorkspaceConnection{"project", repository.string(), std::nullopt, ".", kProjectAddress, {}});
    EXPECT_EQ(store->knownStorybookURL(), kProjectAddress);
    EXPECT_EQ(store->inferredStorybookURL(), "http://a:1");
}

TEST_F(AppStoreSourcesTest, WithoutAnOpenerNothingOpens) {
    // Assigning alone would build the new store while the old one still held the same model, view
    // and queue.
    store.reset();
    store = AppStore::create(AppStoreServices{.model = model,
                                              .canvasView = view,
                                              .queue = queue,
                                              .workspaceService = workspaceService,
                                              .agentConversation = nullptr,
                                              .makeWorkspaceDocuments = {}});
    // An artboard with an http address opens when there is an opener, so the empty list comes from
    // the missing one.
    addStoryArtboard(kProjectAddress, "button--primary");
    store->openInStorybook();
    EXPECT_TRUE(openedURIs.empty());
}

} // namespace
} // namespace morvex::test
