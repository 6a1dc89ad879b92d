#include "document/CanvasModel.h"
#include "mcp/AsciiText.h"
#include "mcp/McpArguments.h"
#include "mcp/tools/CanvasToolSupport.h"
#include "mcp/tools/CanvasTools.h"
#include "mcp/tools/StartConfirmationNotice.h"
#include "mcp/tools/StoryListing.h"
#include "platform/OffMainLoop.h"
#include "store/AppStore.h"
#include "storybook/ManagedStart.h"
#include "storybook/StorySearchIndex.h"
#include "storybook/StorySourceResolver.h"
#include "storybook/WorkspaceError.h"
#include "storybook/WorkspaceService.h"

#include <glib.h>
#include <set>

namespace morvex {

namespace {

constexpr std::string_view kStorybookNoWorkspace = "No workspace is connected";
constexpr std::string_view kIndexFetchOvertaken =
    "The document or its project connection changed during the story index fetch. Call the tool again.";

std::unexpected<McpError> storybookFailure(const Error& error) {
    return std::unexpected(McpError(error));
}

// An array whose members are all text; anything else counts as absent.
std::optional<std::vector<std::string>> textListArgument(const nlohmann::json& arguments,
                                                         std::string_view key) {
    auto value = arguments.find(key);
    if (value == arguments.end() || !value->is_array()) return std::nullopt;
    std::vector<std::string> texts;
    for (const auto& member : *value) {
        if (!member.is_string()) return std::nullopt;
        texts.push_back(member.get<std::string>());
    }
    return texts;
}

// ---- Storybook server

// The command runs nowhere until the person allows it, and only they can:
// the agent learns what they are asked and where.
std::string startNotConfirmedAnswer(const WorkspaceConnection& connection) {
    auto command = commandText(connection.startCommand);
    return "Storybook was not started: Morvex did not run “" + command +
           "” because the person has not allowed it on this computer. Morvex runs a project’s start "
           "command only after the person confirms it in Morvex on this computer: ask them to choose "
           "Start Storybook in the library sidebar and answer Run when Morvex asks “Run “" +
           command + "” in “" + WorkspaceService::startFolder(connection).string() +
           "”?”. Then call workspace_start_storybook again.";
}

// What an agent that cannot wait longer hears while the start goes on: how to follow it.
std::string startingAnswer(const WorkspaceConnection& connection) {
    return "Storybook is starting for " + connection.repositoryName + " at " + connection.storybookURL +
           " and is not ready yet. Call workspace_status to follow it: its storybookState turns \"ready\" "
           "once Storybook serves its stories. Call workspace_start_storybook again to wait for it.";
}

// The one answer of a start: its outcome, or, once the start has taken
// longer than an agent's client waits, that it is still starting.
struct StartAnswer {
    McpToolCompletion done;
    Timer patience;
    // While the person is asked about the start command the agent can only
    // wait for them: it hears so at once.
    AppStore::Subscription asking;

    void give(McpResult<std::string> answer) {
        patience.cancel();
        asking.cancel();
        if (auto told = std::exchange(done, nullptr)) told(std::move(answer));
    }
};

void startStorybookTool(McpToolCall call, McpToolCompletion done, std::chrono::milliseconds wait) {
    auto document = call.document;
    CanvasModel& model = document->model();
    AppStore& store = document->store();
    auto connection = model.workspace();
    if (!connection) return done(mcpFail(std::string(kStorybookNoWorkspace)));

    const auto& service = store.workspaceService();
    // The person's stop in the preview servers holds for the library; an
    // agent asking to start is the request to lift it.
    service->resumeStorybookAddress(connection->storybookURL);
    service->adoptManagedStorybook(*connection, model.designPageRoot());
    // Two canvases never share one managed server: this one moves to a port of its own.
    if (auto owner = WorkspaceService::managedOwner(connection->storybookURL); owner && owner != service) {
        auto address = WorkspaceService::availableLocalAddress(connection->storybookURL);
        if (!address) return done(storybookFailure(address.error()));
        model.changeStorybookAddress(connection->storybookURL, *address);
        connection = model.workspace();
    }
    // A start already waits for the person's answer; asking again changes nothing.
    if (store.awaitsStartConfirmation()) return done(startConfirmationNotice(*connection));
    // The start goes on after an early answer; the store's road sees it through.
    auto answer = std::make_shared<StartAnswer>();
    answer->done = std::move(done);
    answer->asking = store.observe(
        [&store, weak = std::weak_ptr(answer), connection = *connection](AppStore::Published field) {
            if (field != AppStore::Published::startConfirmation || !store.awaitsStartConfirmation()) return;
            if (auto pending = weak.lock()) pending->give(startConfirmationNotice(connection));
        });
    answer->patience =
        store.queue().postAfter(wait, [weak = std::weak_ptr(answer), connection = *connection] {
            if (auto pending = weak.lock()) pending->give(startingAnswer(connection));
        });
    store.startStorybookAndWait([document, connection = *connection, answer](Result<void> ready) {
        if (ready)
            return answer->give("Storybook is ready for " + connection.repositoryName + " at " +
                                connection.storybookURL + " and the Stories sidebar is refreshed.");
        if (WorkspaceError::caseOf(ready.error()) == WorkspaceErrorCase::unconfirmedStartCommand)
            return answer->give(
                storybookFailure(Error{startNotConfirmedAnswer(connection), ready.error().code}));
        answer->give(storybookFailure(ready.error()));
    });
}

void stopStorybookTool(McpToolCall call, McpToolCompletion done) {
    auto document = call.document;
    document->store().workspaceService()->stopStorybookAndWait([document, done](Result<bool> stopped) {
        if (!stopped) return done(storybookFailure(stopped.error()));
        if (stopped.value_or(false))
            return done(std::string("Stopped Morvex-managed Storybook; its endpoint is closed and ready to "
                                    "restart."));
        const auto& connection = document->model().workspace();
        if (connection && WorkspaceService::managedOwner(connection->storybookURL))
            return done(std::string("This endpoint belongs to another Morvex canvas. Call "
                                    "workspace_start_storybook to allocate this canvas a separate local "
                                    "port."));
        done(std::string("No Morvex-managed Storybook process is running in this canvas. For an externally "
                         "started server, ask its owner to stop it before workspace_start_storybook "
                         "enables Morvex’s local overlay."));
    });
}

// The ids to refresh: the "storyIds" list, else the single "storyId".
std::vector<std::string> requestedStoryIDs(const nlohmann::json& arguments) {
    if (auto ids = textListArgument(arguments, "storyIds")) return *ids;
    if (auto id = stringArgument(arguments, "storyId")) return {*id};
    return {};
}

void refreshStories(AppStore& store, const std::vector<std::string>& ids, McpToolCompletion done) {
    if (ids.empty()) return done(mcpFail("storyIds is required when scope is storyIds"));
    std::set<std::string> wanted(ids.begin(), ids.end());
    std::vector<ComponentGroup> groups;
    for (const auto& section : store.catalog().sections)
        for (const auto& group : section.components)
            if (std::ranges::any_of(group.stories,
                                    [&](const StoryRef& story) { return wanted.contains(story.id); }))
                groups.push_back(group);
    // Stories the catalog does not group may still show on the canvas.
    if (groups.empty()) {
        store.canvasView().reloadLiveStoryPreviews(wanted, std::nullopt);
        return done("Refreshed " + std::to_string(ids.size()) + " component(s).");
    }
    // Answered once every baseline is taken, so the agent's next look finds them current.
    auto remaining = std::make_shared<std::size_t>(groups.size());
    auto answer = "Refreshed " + std::to_string(groups.size()) + " component(s).";
    for (const auto& group : groups)
        store.refreshComponent(group, [remaining, answer, done] {
            if (--*remaining == 0) done(answer);
        });
}

void storybookRefreshTool(McpToolCall call, McpToolCompletion done) {
    auto scope = lowercased(stringArgument(call.arguments, "scope").value_or("outdated"));
    auto document = call.document;
    AppStore& store = document->store();
    if (scope == "all")
        // As in the library, the refresh is over once the catalog is loaded,
        // whether or not Storybook came up.
        return store.startStorybookAndWait([document, done](Result<void>) {
            done(std::string("Refreshed the full story index and all live previews."));
        });
    if (scope == "outdated")
        return store.refreshOutdatedAndWait([document, done] {
            done(std::string("Refreshed outdated components and the story index if needed."));
        });
    if (scope == "storyids" || scope == "story_ids")
        return refreshStories(store, requestedStoryIDs(call.arguments), std::move(done));
    done(mcpFail("Unknown refresh scope: " + scope + ". Use all, outdated, or storyIds."));
}

// ---- Story listing and source

using IndexCompletion = std::function<void(McpResult<std::string>)>;
using CatalogAnswer = std::function<void(McpDocument&, McpToolCompletion)>;

// The index the project's Storybook serves now, refused when the document or
// its connection changed while it came.
void fetchServedStoryIndex(const std::shared_ptr<McpDocument>& document,
                           const WorkspaceConnection& connection, IndexCompletion done) {
    auto documentID = document->model().documentID();
    document->store().workspaceService()->storyIndex(
        connection.storybookURL, [document, connection, documentID, done](Result<std::string> index) {
            if (!index) return done(storybookFailure(index.error()));
            const auto& model = document->model();
            if (model.documentID() != documentID || model.workspace() != connection)
                return done(mcpFail(std::string(kIndexFetchOvertaken)));
            done(std::move(*index));
        });
}

// Answers from the store's catalog once it holds what the project's Storybook
// serves: at once while the store is connected to that server (its health
// check keeps the catalog current), else after fetching the index and handing
// it to the store, so the library shows what the agent saw.
void answerFromServedCatalog(const std::shared_ptr<McpDocument>& document,
                             const WorkspaceConnection& connection, McpToolCompletion done,
                             CatalogAnswer answer) {
    if (document->store().previewHealth() == PreviewHealth::connected)
        return answer(*document, std::move(done));
    fetchServedStoryIndex(document, connection, [document, done, answer](McpResult<std::string> index) {
        if (!index) return done(std::unexpected(index.error()));
        document->store().applyCatalog(*index);
        answer(*document, done);
    });
}

std::string indexText(const std::string& bytes) {
    gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    std::string text(valid);
    g_free(valid);
    return text;
}

void listStoriesTool(McpToolCall call, McpToolCompletion done) {
    auto document = call.document;
    auto connection = document->model().workspace();
    if (!connection) return done(mcpFail(std::string(kStorybookNoWorkspace)));
    const auto& arguments = call.arguments;
    if (booleanArgument(arguments, "raw").value_or(false))
        return fetchServedStoryIndex(document, *connection, [document, done](McpResult<std::string> index) {
            if (!index) return done(std::move(index));
            document->store().applyCatalog(*index);
            done(indexText(*index));
        });

    StoryListingRequest request{
        .query = stringArgument(arguments, "query").value_or(""),
        .tags = textListArgument(arguments, "tags").value_or(std::vector<std::string>{}),
        .offset = integerArgument(arguments, "offset").value_or(0),
        .limit = integerArgument(arguments, "limit").value_or(100),
    };
    // Matching a large catalog takes longer than a frame; the worker reads a
    // snapshot of the catalog's folded search text.
    answerFromServedCatalog(
        document, *connection, std::move(done), [request](McpDocument& document, McpToolCompletion done) {
            auto& queue = document.store().queue();
            document.store().withStorySearchIndex(
                [request, done, &queue](std::shared_ptr<const StorySearchIndex> index) {
                    runOffMainLoop(
                        queue, [request, index] { return compactStoryListing(*index, request); },
                        [done](Result<std::string> listing) -> void {
                            if (!listing) return done(storybookFailure(listing.error()));
                            done(std::move(*listing));
                        });
                });
        });
}

McpResult<std::string> openResolvedSource(McpDocument& document, const std::string& storyID,
                                          const std::string& kind) {
    AppStore& store = document.store();
    const auto& stories = store.catalog().storiesByID;
    auto found = stories.find(storyID);
    if (found == stories.end()) return mcpFail("Unknown storyId: " + storyID);
    const StoryRef& story = found->second;
    bool component = kind == "component";
    const auto& indexPath = component ? story.componentPath : story.importPath;
    auto roots = store.storySourceRoots();
    std::string unresolved = "Could not resolve " + kind + " source for " + storyID;
    if (!indexPath || !roots) return mcpFail(unresolved);
    auto file = StorySourceResolver::sourceFile(*roots, *indexPath);
    // The index may name anything; what it named, and why that is refused, helps the agent.
    if (!file && file.error().code == "path.missing") return mcpFail(unresolved);
    if (!file) return mcpFail(unresolved + ": " + file.error().message);
    // The store opens what it resolves the same way, in this computer's default application.
    if (component)
        store.openComponentSource(story);
    else
        store.openStorySource(story);
    return "Opened " + file->string();
}

void openStorySourceTool(McpToolCall call, McpToolCompletion done) {
    auto document = call.document;
    auto connection = document->model().workspace();
    if (!connection) return done(mcpFail(std::string(kStorybookNoWorkspace)));
    auto storyID = requiredString(call.arguments, "storyId");
    if (!storyID) return done(std::unexpected(storyID.error()));
    auto kind = lowercased(stringArgument(call.arguments, "kind").value_or("story"));
    answerFromServedCatalog(document, *connection, std::move(done),
                            [storyID = *storyID, kind](McpDocument& document, McpToolCompletion done) {
                                done(openResolvedSource(document, storyID, kind));
                            });
}

} // namespace

void registerStorybookTools(McpToolRegistry& tools, std::chrono::milliseconds startWait) {
    tools.add("workspace_start_storybook", [startWait](McpToolCall call, McpToolCompletion done) {
        startStorybookTool(std::move(call), std::move(done), startWait);
    });
    tools.add("workspace_stop_storybook", stopStorybookTool);
    tools.add("storybook_refresh", storybookRefreshTool);
    tools.add("storybook_list_stories", listStoriesTool);
    tools.add("storybook_open_source", openStorySourceTool);
}

} // namespace morvex
