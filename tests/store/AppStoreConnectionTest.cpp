/*
 * Drives the store's handling of the Storybook connection: what recovery does for each preview
 * health, how a new folder or address replaces the stored one, and what the connection report
 * says. The fixture swaps the base store for one whose panels are callbacks that record their
 * calls, with loopback servers in the place of Storybook. A test sets up the model, issues one
 * request and pumps the main context and the manual queue through settle until the awaited state
 * appears. Only then does it compare the workspace, the items' base addresses and the recorded
 * calls.
 */
#include "agent/AgentConnectionPrompt.h"
#include "document/CanvasNodeAccessors.h"
#include "store/CatalogSource.h"
#include "storybook/PreviewServerRegistry.h"
#include "tests/store/StoreFixture.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/storybook/StoryIndexFixtures.h"
#include "tests/support/LoopbackHttpServer.h"

#include <functional>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;
using Phase = AppStore::CatalogLoadPhase;
using Recovery = AppStore::CatalogRecoveryAction;

// An index with a single story. Finding its id in the store's catalog proves that a bootstrap
// really loaded the index from the server.
const std::string kConnectionIndex = indexJson({{"button--primary", "Forms/Button", "Primary"}});

// A tab whose panels answer as the test tells them, over loopback stand-ins of Storybook.
class AppStoreConnectionTest : public StoreTest {
  protected:
    // The base fixture's store is released before its workspace service is replaced, and the new
    // store is built only once the service with the test's registry exists. The callbacks write
    // into members of this class, which are initialised before this body runs.
    AppStoreConnectionTest() {
        store.reset();
        model.onChange = [this] { ++viewChanges; };
        workspaceService = WorkspaceService::create({.queue = queue, .registry = registry});
        store = AppStore::create(AppStoreServices{
            .model = model,
            .canvasView = view,
            .queue = queue,
            .workspaceService = workspaceService,
            .agentConversation = nullptr,
            .makeWorkspaceDocuments = {},
            .copyText = [this](const std::string& text) { copied.push_back(text); },
            .chooseProjectFolder =
                [this](std::function<void(fs::path)> done) {
                    // Answers within the call when a folder is set. Otherwise done is never
                    // called, which looks to the store like a panel that was dismissed.
                    ++foldersAsked;
                    if (chosenFolder) done(*chosenFolder);
                },
            .askForStorybookAddress =
                [this](const std::string& current, std::function<void(std::string)>) {
                    // Records the address the panel would start with and never answers, so
                    // recovery stops at the question.
                    proposedAddresses.push_back(current);
                },
            .presentConnectionDetails =
                [this](const ConnectionDetailsAlert& alert) { details.push_back(alert); },
            .presentError = [this](const Error& error) { alerts.push_back(error.message); },
        });
        project = makeTempFolder("project");
        makeRepository(project);
        makeStorybookHost(project);
        server.route("/index.json", {.body = kConnectionIndex});
        notStorybook.route("/index.json", {.body = "<html></html>"});
    }

    // Only the root and the address vary between tests; the package "." and the start command are
    // fixed, so whole connections can be compared.
    WorkspaceConnection connection(std::string root, std::string address) const {
        return WorkspaceConnection{"project", std::move(root),    std::nullopt,
                                   ".",       std::move(address), {"npm", "run", "storybook"}};
    }
    // Adds straight to the model, past the store. Which page the item lands on follows the model's
    // page selection, so tests call selectPage first to place one elsewhere.
    Uuid addItem(const std::string& title, CanvasNode::Content content) {
        auto id = model.add(CanvasNode::make(title, 0, 0, 100, 100, std::move(content)), false);
        EXPECT_TRUE(id.has_value());
        return id.value_or(Uuid());
    }
    // Every item's base address, on whatever page it lies.
    std::map<std::string, std::string> baseURLs() const {
        std::map<std::string, std::string> urls;
        for (const auto& item : model.sessionDocument().items) {
            if (const auto* story = storyContent(item)) urls[item.title] = story->baseURL;
            if (const auto* page = designPageContent(item)) urls[item.title] = page->baseURL;
        }
        return urls;
    }
    // Work may be waiting in the main context or in the manual queue, so each pass drains the
    // queue before asking done. Waiting on the main context alone would never run what is queued.
    // Assert the result, since the wait can end without the condition being met.
    bool settle(const std::function<bool()>& done) {
        return runMainContextUntil([&] {
            queue.runPending();
            return done();
        });
    }

    std::shared_ptr<PausingRegistry> registry = std::make_shared<PausingRegistry>();
    fs::path project;
    LoopbackHttpServer server;
    LoopbackHttpServer notStorybook;
    std::vector<std::string> copied;
    std::optional<fs::path> chosenFolder;
    int foldersAsked = 0;
    std::vector<std::string> proposedAddresses;
    std::vector<ConnectionDetailsAlert> details;
    std::vector<std::string> alerts;
};

TEST_F(AppStoreConnectionTest, RecoveryFitsTheStateAndAlwaysLetsAStoppedServerStartAgain) {
    // The four ways recovery can go. Each case checks the traces of all four, so a panel opening
    // beside a bootstrap fails as surely as the wrong panel.
    enum class Expect { addressPanel, folderPanel, instructions, bootstrap };
    const struct {
        PreviewHealth health;
        Expect expect;
    } cases[] = {
        {PreviewHealth::wrongServer, Expect::addressPanel},
        {PreviewHealth::projectMissing, Expect::folderPanel},
        {PreviewHealth::disconnected, Expect::instructions},
        {PreviewHealth::checking, Expect::bootstrap},
        {PreviewHealth::starting, Expect::bootstrap},
        {PreviewHealth::connected, Expect::bootstrap},
        {PreviewHealth::offline, Expect::bootstrap},
        {PreviewHealth::failed, Expect::bootstrap},
    };
    const auto address = server.baseURL();
    model.connectWorkspace(connection(project.string(), address));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(AppStore::previewHealthLabel(c.health)));
        copied.clear();
        proposedAddresses.clear();
        foldersAsked = 0;
        // Two addresses are paused, the document's own and an unrelated one, so the test can tell
        // lifting one pause from clearing them all.
        registry->pausedAddresses = {address, "http://127.0.0.1:1"};
        // Whatever bootstrap the document or the previous case started is over.
        ASSERT_TRUE(settle([&] { return store->catalogLoadPhase() == Phase::idle; }));
        // Set only after the store is idle, because a bootstrap still running could replace the
        // health that the case depends on.
        store->setPreviewHealth(c.health);

        // The phase may move on before the test looks, so the observer latches the moment it
        // becomes checking. It is registered after the wait above, which keeps an earlier
        // bootstrap from being counted, and watch lasts for this case only.
        bool bootstrapped = false;
        auto watch = store->observe([&](AppStore::Published property) {
            bootstrapped |= property == AppStore::Published::catalogLoadPhase &&
                            store->catalogLoadPhase() == Phase::checking;
        });
        store->recoverConnection();
        queue.runPending();

        // Holds for every health, including those that only open a panel or copy instructions: the
        // document's own address is released and the other stays paused.
        EXPECT_EQ(registry->pausedAddresses, std::set<std::string>{"http://127.0.0.1:1"});
        EXPECT_EQ(proposedAddresses,
                  c.expect == Expect::addressPanel ? std::vector{address} : std::vector<std::string>{});
        EXPECT_EQ(foldersAsked, c.expect == Expect::folderPanel ? 1 : 0);
        EXPECT_EQ(copied, c.expect == Expect::instructions
                              ? std::vector{agentConnectInstructions() +
                                            " Target file: " + model.documentID().toString() + "."}
                              : std::vector<std::string>{});
        EXPECT_EQ(bootstrapped, c.expect == Expect::bootstrap);
    }
}

TEST_F(AppStoreConnectionTest, ReconnectingToTheChosenFolderKeepsTheAddressAndStartsTheBootstrap) {
    const auto address = server.baseURL();
    // The stored root names a folder that was never created, while the address is one that
    // answers, so only the folder needs replacing.
    model.connectWorkspace(connection((project / "moved-away").string(), address));
    addItem("Story", StoryArtboardContent{address, "button--primary", {}, {}, {}});
    // Must be set before recovery starts, because the folder callback reads it at the moment it is
    // asked.
    chosenFolder = project;

    store->setPreviewHealth(PreviewHealth::projectMissing);
    store->recoverConnection();

    ASSERT_TRUE(settle([&] { return store->previewHealth() == PreviewHealth::connected; }));
    ASSERT_TRUE(model.workspace());
    // The root alone changes. The address, the start command and the item's base address stay as
    // stored.
    EXPECT_EQ(model.workspace()->repositoryRoot, project.string());
    EXPECT_EQ(model.workspace()->storybookURL, address);
    EXPECT_EQ(model.workspace()->startCommand, (std::vector<std::string>{"npm", "run", "storybook"}));
    EXPECT_EQ(baseURLs(), (std::map<std::string, std::string>{{"Story", address}}));
    EXPECT_TRUE(store->catalog().storiesByID.contains("button--primary"));
}

TEST_F(AppStoreConnectionTest, ADiscoveredAddressMovesOnlyTheSelectedPagesPreviews) {
    // No address was stored, so the folder's own Storybook settings decide it.
    const std::string inferred = "";
    writeText(project / "src/Button.tsx", "export const Button = () => null;\n");
    model.connectWorkspace(connection((project / "moved-away").string(), ""));
    model.restorePages({CanvasPage::initial(), CanvasPage{kSecondPage, "Two"}});
    addItem("Story", StoryArtboardContent{inferred, "button--primary", {}, {}, {}});
    LiveDesignPageContent page;
    page.slug = "page";
    page.baseURL = inferred;
    // The import names the component by its absolute path inside the project, without an
    // extension, so the checks at the end can tell whether the source was adapted to the new root.
    page.source = "import { Button } from \"" + (project / "src/Button").string() + "\";\n";
    addItem("Page", page);
    // Lies on the selected page but holds an address of its own, so it must stay put. The item
    // added after the page switch is the opposite case: the same address as the moved ones, but on
    // another page.
    addItem("Other address", StoryArtboardContent{"http://127.0.0.1:2", "button--primary", {}, {}, {}});
    model.selectPage(kSecondPage);
    addItem("Elsewhere", StoryArtboardContent{inferred, "button--primary", {}, {}, {}});
    // Back to the initial page before reconnecting, because the selected page decides which
    // previews follow the discovered address.
    model.selectPage(CanvasPage::initial().id);

    store->reconnectWorkspace(project);
    ASSERT_TRUE(settle([&] { return model.workspace()->repositoryRoot == project.string(); }));

    const auto moved = model.workspace()->storybookURL;
    ASSERT_NE(moved, inferred);
    EXPECT_EQ(baseURLs(), (std::map<std::string, std::string>{{"Story", moved},
                                                              {"Page", moved},
                                                              {"Other address", "http://127.0.0.1:2"},
                                                              {"Elsewhere", inferred}}));
    // The design page's source must no longer contain the project's absolute path, so reconnecting
    // rewrites the import as well as the base address.
    for (const auto& item : model.items()) {
        if (const auto* moved = designPageContent(item)) {
            EXPECT_FALSE(moved->source.contains(project.string()));
        }
    }
}

TEST_F(AppStoreConnectionTest, AFolderWithoutStorybookKeepsTheOldConnectionAndAsksAgain) {
    const auto old = connection((project / "moved-away").string(), server.baseURL());
    model.connectWorkspace(old);
    const auto missing = project / "nothing-here";

    store->reconnectWorkspace(missing);
    ASSERT_TRUE(settle([&] { return store->previewHealth() == PreviewHealth::projectMissing; }));

    // Compares the whole connection, so a partly applied reconnect, say a new root with the old
    // address, would fail too.
    EXPECT_EQ(model.workspace(), old);
    EXPECT_EQ(store->connectionDetails(), "Workspace root does not exist: " + missing.string());
    EXPECT_EQ(store->catalogMessage(), store->connectionDetails());
    // The suggested action is to reconnect, so a failed choice of folder leads back to choosing
    // one.
    EXPECT_EQ(store->catalogRecoveryAction(), Recovery::reconnect);
}

TEST_F(AppStoreConnectionTest, AnAddressThatServesAnIndexMovesEveryPageAndStartsTheBootstrap) {
    const std::string old = "http://127.0.0.1:1";
    model.connectWorkspace(connection(project.string(), old));
    model.restorePages({CanvasPage::initial(), CanvasPage{kSecondPage, "Two"}});
    addItem("Story", StoryArtboardContent{old, "button--primary", {}, {}, {}});
    model.selectPage(kSecondPage);
    addItem("Elsewhere", StoryArtboardContent{old, "button--primary", {}, {}, {}});
    // Taken after the setup, whose own edits also report changes, so only those of the address
    // change are counted.
    const int changesBefore = viewChanges;

    // The typed text carries leading blanks, two trailing slashes and a newline, and all of it
    // must be gone from the stored address: "  base//\n" becomes "base".
    store->changeStorybookAddress("  " + server.baseURL() + "//\n");
    ASSERT_TRUE(settle([&] { return store->previewHealth() == PreviewHealth::connected; }));

    EXPECT_EQ(model.workspace()->storybookURL, server.baseURL());
    // Both pages follow here, unlike a discovered address, which moves only the selected page's
    // previews.
    EXPECT_EQ(baseURLs(), (std::map<std::string, std::string>{{"Story", server.baseURL()},
                                                              {"Elsewhere", server.baseURL()}}));
    // Two items on two pages and the workspace change together, yet the view hears of it once.
    EXPECT_EQ(viewChanges - changesBefore, 1);
    EXPECT_TRUE(store->catalog().storiesByID.contains("button--primary"));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(AppStoreConnectionTest, AnAddressThatIsNoStorybookIsRefusedAndChangesNothing) {
    const std::string old = "http://127.0.0.1:1";
    const auto kept = connection(project.string(), old);
    const std::string invalid = "The configured Storybook URL is invalid.";
    // The first three fail on their form: no scheme, a scheme other than HTTP, and no host. The
    // last is well formed and answers, but not with a story index, so it gets a different alert.
    const struct {
        std::string typed;
        std::string alert;
    } cases[] = {
        {"127.0.0.1:" + std::to_string(server.port()), invalid},
        {"ftp://127.0.0.1:" + std::to_string(server.port()), invalid},
        {"http://", invalid},
        {notStorybook.baseURL(),
         "This address is not returning a Storybook story index. Check the server and port."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        model.connectWorkspace(kept);
        addItem("Story", StoryArtboardContent{old, "button--primary", {}, {}, {}});
        // The wait below ends as soon as an alert exists, so one left from the previous case would
        // end it too early.
        alerts.clear();

        store->changeStorybookAddress(c.typed);
        ASSERT_TRUE(settle([&] { return !alerts.empty(); }));

        EXPECT_EQ(alerts, std::vector{c.alert});
        EXPECT_EQ(model.workspace(), kept);
        for (const auto& [title, url] : baseURLs())
            EXPECT_EQ(url, old);
    }
    // The first two cases name this server's port, so the lack of requests shows that a malformed
    // address is turned down before anything is sent.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AppStoreConnectionTest, AnAnswerForAnAddressChangedMeanwhileIsDropped) {
    const std::string old = "http://127.0.0.1:1";
    model.connectWorkspace(connection(project.string(), old));

    store->changeStorybookAddress(server.baseURL());
    // Replaces the address while the check of the server's address is still under way, so its
    // answer comes back to a workspace that has moved on.
    model.changeStorybookAddress(old, "http://127.0.0.1:2");
    // A later fetch from the same server answers after the store's own.
    std::optional<Result<std::string>> later;
    workspaceService->storyIndex(server.baseURL(),
                                 [&](Result<std::string> index) { later = std::move(index); });
    ASSERT_TRUE(settle([&] { return later.has_value(); }));
    // Runs whatever the answers have queued, so a late write by the store would show in the
    // comparison that follows.
    queue.runPending();

    // The newer address stands, although the one being checked does serve a valid index.
    EXPECT_EQ(model.workspace()->storybookURL, "http://127.0.0.1:2");
}

TEST_F(AppStoreConnectionTest, TheReportNamesWhatIsKnownAndSaysWhatIsNot) {
    // With no workspace connected, the report takes its expected address from this item. Once one
    // is connected, the workspace's address takes its place, which is why the two ports differ.
    addItem("Story", StoryArtboardContent{"http://127.0.0.1:6006", "button--primary", {}, {}, {}});
    const std::string tail =
        "\nRead the Morvex endpoint locally for connection instructions. Check the server and port before "
        "changing the connection. Do not terminate externally started servers.";

    store->setPreviewHealth(PreviewHealth::disconnected);
    store->copyConnectionDetails();
    const auto firstNotes = store->catalogMessage() + "\n" + store->connectionDetails();
    model.connectWorkspace(connection("/work/app", "http://127.0.0.1:6007"));
    store->setPreviewHealth(PreviewHealth::offline);
    store->copyConnectionDetails();
    const auto secondNotes = store->catalogMessage() + "\n" + store->connectionDetails();

    // The first report fills each unknown with words such as "Not connected" instead of leaving a
    // gap. The second shows the workspace's values, with the start command's three parts joined by
    // spaces.
    EXPECT_EQ(copied,
              (std::vector<std::string>{
                  "Help restore Morvex’s live previews at http://127.0.0.1:7357/mcp.\nStatus: Connect "
                  "your project\nProject: Not connected\nStorybook package: Unknown\nExpected address: "
                  "http://127.0.0.1:6006\nStart command: Not configured\n" +
                      std::string(AppStore::kInitialCatalogMessage) + "\n" + tail,
                  "Help restore Morvex’s live previews at http://127.0.0.1:7357/mcp.\nStatus: Storybook "
                  "is offline\nProject: /work/app\nStorybook package: .\nExpected address: "
                  "http://127.0.0.1:6007\nStart command: npm run storybook\n" +
                      std::string(AppStore::kInitialCatalogMessage) + "\n" + tail}));
}

TEST_F(AppStoreConnectionTest, TheDetailsShowTheServerOutputUntilAnErrorIsKnown) {
    store->presentConnectionDetails();
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].title, "Connect your project");
    EXPECT_EQ(details[0].informative, "Storybook: Not configured");
    // With no connection error known yet, the details fall back to the service's recent log
    // output.
    EXPECT_EQ(details[0].details, workspaceService->recentLogOutput());

    // The alert carries its own copy action, which must give the same text as the store's report,
    // so both routes tell the agent the same thing.
    details[0].copyForAgent();
    EXPECT_EQ(copied, std::vector{store->connectionReport()});
}

} // namespace
} // namespace morvex::test
