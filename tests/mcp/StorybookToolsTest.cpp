/*
 * Exercises the storybook_ and workspace_ tools against a small project written to disk: listing
 * stories, opening their source, refreshing, and starting or stopping the server. The fixture
 * prepares the project and a connection whose address refuses fetches; a test then applies a
 * catalog, serves an index over loopback or launches one of the scripts. Calls that may answer
 * later are followed by turning both the GLib main loop and the tab's queue. The queue has a clock
 * of its own, which tests advance by hand, so the start's waiting time passes without real delay.
 */
#include "tests/mcp/CanvasToolsFixture.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <glib.h>
#include <netinet/in.h>
#include <optional>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

// Missing parent directories are made and an existing file is overwritten. The unnamed stream is
// closed at the end of its statement, so the whole text can be read once this returns.
void writeProjectFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A loopback port that is bound but never listens: a fetch from it is
// refused at once, and nothing else can take it while the test runs.
class RefusedPort {
  public:
    RefusedPort() : m_socket(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // The zeroed address carries port 0, which asks the system for a free port; getsockname
        // then reads back the one it chose, in network byte order.
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), length);
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~RefusedPort() { close(m_socket); }
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;

    int port = 0;

  private:
    int m_socket;
};

// The import path is built from the story's name, so Primary points to ./src/Primary.stories.tsx.
// Of the catalog's stories that is the one whose file the fixture writes; the others name files
// that do not exist. A component path is left out of the entry altogether when none is given.
nlohmann::json indexEntry(const std::string& id, const std::string& title, const std::string& name,
                          std::vector<std::string> tags, std::optional<std::string> componentPath = {}) {
    nlohmann::json entry = {{"type", "story"}, {"id", id},
                            {"title", title},  {"name", name},
                            {"tags", tags},    {"importPath", "./src/" + name + ".stories.tsx"}};
    if (componentPath) entry["componentPath"] = *componentPath;
    return entry;
}

// A connected project whose catalog the store holds: four component stories
// and a design page, which only the lookup of the catalog lists.
class StorybookToolsTest : public CanvasToolsTest {
  protected:
    // Writes the project and fills in the connection, but leaves the model unconnected, so a test
    // can choose between connectWithCatalog, openWithAllowedStart and its own connection. The
    // directory carries the running test's name, which keeps the tests' projects apart.
    StorybookToolsTest() {
        project = temporaryFile(std::string("project-") +
                                testing::UnitTest::GetInstance()->current_test_info()->name());
        writeProjectFile(project / ".storybook" / "main.js", "export default {};\n");
        writeProjectFile(project / "src" / "Primary.stories.tsx", "export default {};\n");
        writeProjectFile(project / "src" / "Button.tsx", "export const Button = () => null;\n");
        // The started file is the sign that the script ran. exec puts sleep in place of the shell,
        // so the process launched is the one that stays, with no child behind it, and it never
        // serves anything.
        makeExecutable(project / "serve.sh", "#!/bin/sh\ntouch started\nexec sleep 300\n");
        connection = WorkspaceConnection{"project",
                                         project.string(),
                                         std::nullopt,
                                         ".",
                                         "http://127.0.0.1:" + std::to_string(refused.port),
                                         {"./serve.sh", "--quiet"}};
    }
    ~StorybookToolsTest() override {
        // Servers started by a test would sleep for up to 300 seconds, so the services of the
        // fixture's document and of the tabs opened later are told to let go of theirs.
        document->store().workspaceService()->releaseStorybook(true);
        for (const auto& tab : opened)
            tab->store().workspaceService()->releaseStorybook(true);
    }

    static void makeExecutable(const fs::path& file, const std::string& text) {
        writeProjectFile(file, text);
        fs::permissions(file, fs::perms::owner_all);
    }

    // The project's index as the store took it from the server.
    void connectWithCatalog() {
        model.connectWorkspace(connection);
        nlohmann::json entries = {
            {"button--primary",
             indexEntry("button--primary", "Button", "Primary", {"autodocs", "beta"}, "./src/Button.tsx")},
            {"button--secondary", indexEntry("button--secondary", "Button", "Secondary", {"autodocs"})},
            {"card--default", indexEntry("card--default", "Layout/Card", "Default", {})},
            {"avatar--round", indexEntry("avatar--round", "Avatar", "Round", {"beta"})},
            {"morvex-design-pages--preview",
             indexEntry("morvex-design-pages--preview", "Morvex/Design pages", "Preview", {"design-page"})},
        };
        // Taking in a catalog sets the preview to connected although nothing answers at the
        // address. While it stays so, the listing is answered from this catalog and does not run
        // into the refused port.
        document->store().applyCatalog(nlohmann::json{{"v", 5}, {"entries", entries}}.dump());
        ASSERT_EQ(document->store().previewHealth(), PreviewHealth::connected);
    }

    // The result of a call that may answer on a later turn, once the main
    // loop and the tab's queue ran until it did.
    nlohmann::json settledCall(const std::string& tool, nlohmann::json arguments = nlohmann::json::object()) {
        std::optional<McpHttpResponse> response;
        auto request =
            localRequest("POST", "/mcp",
                         nlohmann::json{{"jsonrpc", "2.0"},
                                        {"id", 9},
                                        {"method", "tools/call"},
                                        {"params", {{"name", tool}, {"arguments", std::move(arguments)}}}}
                             .dump());
        // The callback may run during this call or on a later turn. Both work, as the loop below
        // looks at the response before it turns anything.
        endpoint.server.processHttp(request, [&](McpHttpResponse answer) { response = std::move(answer); });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The tab's queue and GLib's default context are both turned because an answer may pass
        // through either. The iteration does not block, and it returns false when nothing was
        // dispatched; the one millisecond sleep then keeps the loop from spinning. The deadline is
        // in real time, apart from the queue's own clock.
        while (!response && std::chrono::steady_clock::now() < deadline) {
            endpoint.queue.runPending();
            if (!g_main_context_iteration(nullptr, FALSE))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(response.has_value()) << tool << " never answered";
        return response ? bodyOf(*response).value("result", nlohmann::json()) : nlohmann::json();
    }

    // Starts a call that may answer on a later turn, into what it returns.
    std::shared_ptr<std::optional<McpHttpResponse>> beginCall(const std::string& tool) {
        // The callback shares ownership of the slot, because this may return before the answer has
        // come. It stays empty until then, which is what lets a test check that a call is still
        // waiting.
        auto response = std::make_shared<std::optional<McpHttpResponse>>();
        auto request =
            localRequest("POST", "/mcp",
                         nlohmann::json{{"jsonrpc", "2.0"},
                                        {"id", 9},
                                        {"method", "tools/call"},
                                        {"params", {{"name", tool}, {"arguments", nlohmann::json::object()}}}}
                             .dump());
        endpoint.server.processHttp(request,
                                    [response](McpHttpResponse answer) { *response = std::move(answer); });
        return response;
    }
    // Runs the main loop and the tab's queue, without moving its clock, until `done` holds.
    bool runUntil(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            endpoint.queue.runPending();
            if (!g_main_context_iteration(nullptr, FALSE))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // A tab, active now, whose project service waits for a server that does
    // not serve, connected to this project under Git with a start command
    // this computer has allowed.
    std::shared_ptr<TestDocument> openWithAllowedStart(std::vector<std::string> command) {
        makeRepository(project);
        connection.startCommand = std::move(command);
        // The silent probe is put in place before the tab opens, so that the start keeps waiting
        // on a server that gives no answer.
        endpoint.host.indexProbe = std::make_shared<SilentStorybook>(endpoint.queue);
        auto starting = endpoint.host.open(endpoint.queue, "Starting");
        starting->model().connectWorkspace(connection);
        EXPECT_TRUE(starting->store().workspaceService()->confirmStartCommand(connection));
        opened.push_back(starting);
        return starting;
    }

    RefusedPort refused;
    std::vector<std::shared_ptr<TestDocument>> opened;
    fs::path project;
    WorkspaceConnection connection;
};

std::vector<std::string> listedIDs(const nlohmann::json& listing) {
    // A listing without stories gives an empty list and a story without an id gives empty text, so
    // an incomplete answer shows up as a plain mismatch of ids.
    std::vector<std::string> ids;
    for (const auto& story : listing.value("stories", nlohmann::json::array()))
        ids.push_back(story.value("id", ""));
    return ids;
}

TEST_F(StorybookToolsTest, ListsAPageOfTheCatalogInIDOrderWithItsFilters) {
    connectWithCatalog();
    struct Case {
        const char* name;
        nlohmann::json arguments;
        std::vector<std::string> ids;
        int matched;
        int offset;
        bool hasMore;
    };
    const std::vector<std::string> all = {"avatar--round", "button--primary", "button--secondary",
                                          "card--default", "morvex-design-pages--preview"};
    // The query is one piece of text sought in id, title and name joined together: "card Default"
    // spans the title Layout/Card and the name Default, whereas "default card" occurs nowhere.
    // Paging counts from the filtered list: offset 3 of 5 leaves the last two stories, and limit 0
    // raised to 1 returns the first and says more follow. An offset past the end is reported as
    // given, with matched still 5 and no more to come.
    const Case cases[] = {
        {"no arguments", nlohmann::json::object(), all, 5, 0, false},
        {"query trimmed, any case",
         {{"query", "  BUTTON  "}},
         {"button--primary", "button--secondary"},
         2,
         0,
         false},
        {"query as one text over id, title and name",
         {{"query", "card Default"}},
         {"card--default"},
         1,
         0,
         false},
        {"words out of order are no match", {{"query", "default card"}}, {}, 0, 0, false},
        {"every tag required", {{"tags", {"autodocs", "beta"}}}, {"button--primary"}, 1, 0, false},
        {"a tag list with a non-text is no filter", {{"tags", {"beta", 3}}}, all, 5, 0, false},
        {"limit below 1 is 1, negative offset is 0",
         {{"offset", -4}, {"limit", 0}},
         {"avatar--round"},
         5,
         0,
         true},
        {"limit above 200 is 200",
         {{"offset", 3}, {"limit", 500}},
         {"card--default", "morvex-design-pages--preview"},
         5,
         3,
         false},
        {"a fractional limit is the default",
         {{"offset", 4}, {"limit", 2.5}},
         {"morvex-design-pages--preview"},
         5,
         4,
         false},
        {"offset past the end", {{"offset", 9}}, {}, 5, 9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto listing = answer("storybook_list_stories", c.arguments);
        EXPECT_EQ(listedIDs(listing), c.ids);
        EXPECT_EQ(listing.value("total", -1), 5);
        EXPECT_EQ(listing.value("matched", -1), c.matched);
        EXPECT_EQ(listing.value("offset", -1), c.offset);
        // The fallback is the opposite of the expected value, so a missing key fails the check;
        // the -1 above does the same for the numbers.
        EXPECT_EQ(listing.value("hasMore", !c.hasMore), c.hasMore);
    }

    auto primary = answer("storybook_list_stories", {{"query", "secondary"}, {"limit", 1}})["stories"][0];
    EXPECT_EQ(primary, (nlohmann::json{{"id", "button--secondary"},
                                       {"title", "Button"},
                                       {"name", "Secondary"},
                                       {"importPath", "./src/Secondary.stories.tsx"}}))
        << "the paths a story has, and no component path it lacks";
}

TEST_F(StorybookToolsTest, ListingWithoutARunningServerFailsAsTheFetchDoesAndKeepsTheCatalog) {
    connectWithCatalog();
    // Being offline makes the listing go to the server instead of the stored catalog, and the port
    // refuses it at once. The raw form takes the same way, and after either failure the five
    // stories are still held.
    document->store().setPreviewHealth(PreviewHealth::offline);
    for (const auto& arguments : {nlohmann::json::object(), nlohmann::json{{"raw", true}}}) {
        SCOPED_TRACE(arguments.dump());
        auto result = settledCall("storybook_list_stories", arguments);
        ASSERT_TRUE(result.value("isError", false)) << result.dump();
        EXPECT_EQ(result["structuredContent"].value("code", ""), "tool_failed");
        EXPECT_EQ(document->store().catalog().storiesByID.size(), 5u);
    }
}

TEST_F(StorybookToolsTest, OpensTheSourceFileOfAStoryOrItsComponentWhenItExists) {
    connectWithCatalog();
    struct Case {
        nlohmann::json arguments;
        std::string answer;
    };
    // The kind is matched in any case, so Component opens the file named by componentPath,
    // resolved against the project. This works here because Primary has that path and both files
    // are on disk.
    const Case cases[] = {
        {{{"storyId", "button--primary"}}, "Opened " + (project / "src/Primary.stories.tsx").string()},
        {{{"storyId", "button--primary"}, {"kind", "Component"}},
         "Opened " + (project / "src/Button.tsx").string()},
        // Any kind but "component" is the story file.
        {{{"storyId", "button--primary"}, {"kind", "docs"}},
         "Opened " + (project / "src/Primary.stories.tsx").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        EXPECT_EQ(text("storybook_open_source", c.arguments), c.answer);
    }
}

// The index comes from whatever answers at the Storybook address: a
// monorepo whose Storybook is one package serves it, naming files far and near.
TEST_F(StorybookToolsTest, OpensOnlyPlainFilesOfTheRepositoryWhateverTheServedIndexNames) {
    // packages/ui is the Storybook's own package, and import paths are resolved from there:
    // ../cards/Card.tsx becomes packages/cards/Card.tsx, outside the package but inside the
    // repository, and is opened.
    writeProjectFile(project / "packages/ui/.storybook/main.js", "export default {};\n");
    writeProjectFile(project / "packages/ui/src/Button.stories.tsx", "export default {};\n");
    writeProjectFile(project / "packages/cards/Card.tsx", "export const Card = 1;\n");
    writeProjectFile(project / ".env", "TOKEN=secret\n");
    writeProjectFile(project / ".git/config", "[core]\n");
    // The pipe exists under an ordinary source name, so its refusal cannot be put down to a
    // missing file; opening one for reading normally blocks until a writer comes.
    ASSERT_EQ(mkfifo((project / "packages/ui/src/Pipe.tsx").c_str(), 0600), 0);
    // The link's own path lies in the package, but its target is outside the project, so checking
    // the path as written would not be enough to refuse it.
    fs::create_symlink("/etc/passwd", project / "packages/ui/src/Passwd.tsx");
    struct Entry {
        const char* id;
        const char* importPath;
        std::optional<std::string> opened;
    };
    const Entry entries[] = {
        {"button--primary", "./src/Button.stories.tsx",
         (project / "packages/ui/src/Button.stories.tsx").string()},
        {"card--sibling", "../cards/Card.tsx", (project / "packages/cards/Card.tsx").string()},
        {"passwd--story", "../../../../../../../../../../etc/passwd", std::nullopt},
        {"env--story", "../../.env", std::nullopt},
        {"git--story", "../../.git/config", std::nullopt},
        {"link--story", "./src/Passwd.tsx", std::nullopt},
        {"pipe--story", "./src/Pipe.tsx", std::nullopt},
    };
    nlohmann::json index = {{"v", 5}, {"entries", nlohmann::json::object()}};
    for (const auto& entry : entries)
        index["entries"][entry.id] = {{"type", "story"},
                                      {"id", entry.id},
                                      {"title", "Hostile"},
                                      {"name", entry.id},
                                      {"importPath", entry.importPath}};
    // No catalog is applied in this test: the tool has to fetch the index from this server, and
    // settledCall turns the loops until it has.
    LoopbackHttpServer storybook;
    storybook.route("/index.json", {.body = index.dump()});
    model.connectWorkspace(WorkspaceConnection{
        "project", project.string(), std::nullopt, "packages/ui", storybook.baseURL(), {}});

    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.id);
        auto result = settledCall("storybook_open_source", {{"storyId", entry.id}});
        if (entry.opened) {
            ASSERT_FALSE(result.value("isError", false)) << result.dump();
            EXPECT_EQ(result["content"][0].value("text", ""), "Opened " + *entry.opened);
        } else {
            ASSERT_TRUE(result.value("isError", false)) << result.dump();
            EXPECT_TRUE(result["structuredContent"]
                            .value("message", "")
                            .starts_with(std::string("Could not resolve story source for ") + entry.id))
                << result.dump();
        }
    }
}

TEST_F(StorybookToolsTest, RefusesMissingAndWrongArgumentsAsInvalidRequests) {
    struct Case {
        bool connected;
        const char* tool;
        nlohmann::json arguments;
        std::string message;
    };
    const std::string noWorkspace = "No workspace is connected";
    // An empty storyIds list counts as missing even though a storyId is sent beside it. Scope and
    // kind are lower-cased first, which is why the messages say everything and docs. Secondary has
    // no component path at all; Round has an import path, but no such file was written.
    const Case cases[] = {
        {false, "storybook_list_stories", nlohmann::json::object(), noWorkspace},
        {false, "storybook_open_source", nlohmann::json::object(), noWorkspace},
        {false, "workspace_start_storybook", nlohmann::json::object(), noWorkspace},
        {true, "storybook_open_source", nlohmann::json::object(), "Missing storyId"},
        {true, "storybook_open_source", {{"storyId", ""}}, "Missing storyId"},
        {true, "storybook_open_source", {{"storyId", 7}}, "Missing storyId"},
        {true, "storybook_open_source", {{"storyId", "nope--missing"}}, "Unknown storyId: nope--missing"},
        {true,
         "storybook_open_source",
         {{"storyId", "button--secondary"}, {"kind", "component"}},
         "Could not resolve component source for button--secondary"},
        {true,
         "storybook_open_source",
         {{"storyId", "avatar--round"}, {"kind", "Docs"}},
         "Could not resolve docs source for avatar--round"},
        {true, "storybook_refresh", {{"scope", "storyIds"}}, "storyIds is required when scope is storyIds"},
        {true,
         "storybook_refresh",
         {{"scope", "Story_Ids"}, {"storyIds", nlohmann::json::array()}, {"storyId", "a"}},
         "storyIds is required when scope is storyIds"},
        {true,
         "storybook_refresh",
         {{"scope", "Everything"}},
         "Unknown refresh scope: everything. Use all, outdated, or storyIds."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.arguments.dump());
        // Once made, the connection lasts for the rest of the loop, so the cases without a
        // workspace have to come first in the table.
        if (c.connected && !model.workspace()) connectWithCatalog();
        auto error = endpoint.callError(c.tool, c.arguments);
        EXPECT_EQ(error.value("message", ""), c.message);
        EXPECT_EQ(error.value("code", ""), "invalid_request");
    }
}

TEST_F(StorybookToolsTest, RefreshesTheComponentsHoldingTheStoriesOrTheItemsShowingThem) {
    connectWithCatalog();
    struct Case {
        nlohmann::json arguments;
        std::string answer;
        std::set<std::string> reloaded;
    };
    // A story id refreshes its whole component: asking for button--secondary reloads both Button
    // stories and counts 1. For the unknown id given twice the count is 2, though the set of
    // reloaded ids holds it once.
    const Case cases[] = {
        {{{"scope", "StoryIds"}, {"storyId", "button--secondary"}},
         "Refreshed 1 component(s).",
         {"button--primary", "button--secondary"}},
        {{{"scope", "storyids"}, {"storyIds", {"avatar--round", "card--default"}}},
         "Refreshed 2 component(s).",
         {"avatar--round", "card--default"}},
        // Ids of no catalog component reload the items showing them; each id given counts.
        {{{"scope", "story_ids"}, {"storyIds", {"gone--one", "gone--one"}}},
         "Refreshed 2 component(s).",
         {"gone--one"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        // The view records reloads across calls, so the record is emptied to keep one case from
        // being judged on the reloads of another.
        document->view.liveReloads.clear();
        EXPECT_EQ(settledCall("storybook_refresh", c.arguments)["content"][0].value("text", ""), c.answer);
        std::set<std::string> reloaded;
        for (const auto& reload : document->view.liveReloads)
            if (reload.storyIDs) reloaded.insert(reload.storyIDs->begin(), reload.storyIDs->end());
        EXPECT_EQ(reloaded, c.reloaded);
    }
    // Without a scope, what is outdated; the catalog is reloaded first, as no baseline was taken yet.
    auto outdated = settledCall("storybook_refresh");
    EXPECT_EQ(outdated["content"][0].value("text", ""),
              "Refreshed outdated components and the story index if needed.");
}

TEST_F(StorybookToolsTest, StartingWithAnUnconfirmedCommandRunsNothingAndSaysWhoConfirmsItWhere) {
    // The workspace is connected without confirmStartCommand being called, so its command counts
    // as not allowed on this computer.
    model.connectWorkspace(connection);
    auto result = settledCall("workspace_start_storybook");
    ASSERT_TRUE(result.value("isError", false)) << result.dump();
    EXPECT_EQ(result["structuredContent"].value("message", ""),
              "Storybook was not started: Morvex did not run “./serve.sh --quiet” because the person has not "
              "allowed it on this computer. Morvex runs a project’s start command only after the person "
              "confirms it in Morvex on this computer: ask them to choose Start Storybook in the library "
              "sidebar and answer Run when Morvex asks “Run “./serve.sh --quiet” in “" +
                  project.string() + "”?”. Then call workspace_start_storybook again.");
    // The script creates this file as its first act, so its absence shows that the command was
    // never launched, whatever the answer says.
    EXPECT_FALSE(fs::exists(project / "started"));
    EXPECT_FALSE(document->store().workspaceService()->storybookProcess());
    EXPECT_EQ(model.workspace(), connection) << "the address stays: no other canvas holds it";
}

// Through the official client, a start on a real project outlasted the
// client's request limit and the agent never heard back.
TEST_F(StorybookToolsTest, AStartThatTakesLongAnswersThatItIsStartingAndHowToFollowIt) {
    openWithAllowedStart({"./serve.sh", "--quiet"});
    auto answered = beginCall("workspace_start_storybook");
    auto& response = *answered;
    // Waiting for the file first makes the next check mean something: by then the server runs, and
    // the call is still open because nothing has moved the queue's clock.
    ASSERT_TRUE(runUntil([&] { return fs::exists(project / "started"); })) << "the server was never launched";
    EXPECT_FALSE(response) << "answered before the server could be ready: "
                           << (response ? bodyOf(*response).dump() : "");

    // The tool's waiting time is passed at one stroke. runUntil leaves the clock alone, so the
    // answer that follows is due to this step.
    endpoint.queue.advance(McpServerOptions{}.storybookStartWait);
    ASSERT_TRUE(runUntil([&] { return response.has_value(); })) << "no answer within the client's patience";
    auto result = bodyOf(*response)["result"];
    ASSERT_FALSE(result.value("isError", false)) << result.dump();
    EXPECT_EQ(result["content"][0].value("text", ""),
              "Storybook is starting for project at " + connection.storybookURL +
                  " and is not ready yet. Call workspace_status to follow it: its storybookState turns "
                  "\"ready\" once Storybook serves its stories. Call workspace_start_storybook again to wait "
                  "for it.");

    auto status = nlohmann::json::parse(settledCall("workspace_status")["content"][0].value("text", "{}"),
                                        nullptr, false);
    EXPECT_EQ(status["storybookState"], "starting");
    EXPECT_EQ(status["storybookRunning"], true);
    EXPECT_FALSE(status.contains("storybookProblem"));
}

// A failed start said to inspect "the frame diagnostics", whatever failed.
TEST_F(StorybookToolsTest, AFailedStartSaysWhatRecoversFromItAndStatusSaysWhy) {
    makeExecutable(project / "crash.sh", "#!/bin/sh\necho 'Cannot find module storybook'\nexit 3\n");
    auto tab = openWithAllowedStart({"./crash.sh"});
    auto answered = beginCall("workspace_start_storybook");
    auto& response = *answered;
    auto service = tab->store().workspaceService();
    // There is no process until the command is launched, so null counts as not yet; waiting for a
    // process that exists and has stopped makes sure the next look finds it ended.
    ASSERT_TRUE(runUntil([&] {
        const auto* process = service->storybookProcess();
        return process && !process->isRunning();
    })) << "the server never ended";
    // The server is looked for every second; its end is noticed at the next look.
    endpoint.queue.advance(std::chrono::seconds(2));
    ASSERT_TRUE(runUntil([&] { return response.has_value(); }));
    auto error = bodyOf(*response)["result"]["structuredContent"];
    // The message names the command and carries its printed output, and the status reports the
    // same text as its problem, so an agent can learn the cause from either.
    EXPECT_TRUE(error.value("message", "").starts_with("Storybook failed to start (./crash.sh)."))
        << error.dump();
    EXPECT_NE(error.value("message", "").find("Cannot find module storybook"), std::string::npos);
    EXPECT_EQ(error["retryable"], false);
    EXPECT_EQ(error.value("recovery", ""),
              "The message ends with what the command printed: fix what it reports in the project, then call "
              "the tool again.");

    auto status = nlohmann::json::parse(settledCall("workspace_status")["content"][0].value("text", "{}"),
                                        nullptr, false);
    EXPECT_EQ(status["storybookState"], "failed");
    EXPECT_EQ(status["storybookProblem"], error["message"]);
}

TEST_F(StorybookToolsTest, StoppingWhenThisCanvasRunsNoServerSaysSoAndStopsNothing) {
    // The unconnected pass runs first, as the connection made in the second pass stays. Both get
    // the same ordinary answer, not an error, since a server that this canvas did not start is not
    // its to stop.
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "connected" : "no connection");
        if (connected) model.connectWorkspace(connection);
        auto result = settledCall("workspace_stop_storybook");
        ASSERT_FALSE(result.value("isError", false)) << result.dump();
        EXPECT_EQ(result["content"][0].value("text", ""),
                  "No Morvex-managed Storybook process is running in this canvas. For an externally started "
                  "server, ask its owner to stop it before workspace_start_storybook enables Morvex’s local "
                  "overlay.");
    }
}

} // namespace
} // namespace morvex::test
