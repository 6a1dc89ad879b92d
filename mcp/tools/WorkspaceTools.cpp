#include "document/CanvasNodeAccessors.h"
#include "mcp/McpArguments.h"
#include "mcp/tools/CanvasToolSupport.h"
#include "mcp/tools/CanvasTools.h"
#include "mcp/tools/DesignPageSetup.h"
#include "mcp/tools/StartConfirmationNotice.h"
#include "platform/JsonWriter.h"
#include "store/AppStore.h"
#include "storybook/ManagedStart.h"
#include "storybook/StoryIndexFetcher.h"
#include "storybook/WorkspaceService.h"

#include <algorithm>

namespace morvex {

namespace {

constexpr std::string_view kNoConnectedWorkspace = "No workspace is connected";
constexpr std::string_view kDisconnectedSentence =
    "Disconnected this canvas from its repository and Storybook. Canvas "
    "contents are preserved; external servers are untouched.";
constexpr std::string_view kOutdatedDesignPageRecovery =
    "Call workspace_prepare_design_pages; follow its configuration instructions if preview registration "
    "fails.";
constexpr std::string_view kConnectPreviewWarning =
    "Design pages need Morvex's local preview overlay. Do not edit the project's Storybook config or Git "
    "exclusions. For Morvex-managed Storybook, call workspace_stop_storybook then workspace_start_storybook "
    "and workspace_prepare_design_pages. If Storybook was started externally, ask its owner to stop it "
    "first, "
    "then call workspace_start_storybook. Source edits normally use HMR. Retry canvas_update_design_page "
    "with "
    "the saved itemId.";

// An array of texts; anything else, or an array holding anything else, counts as absent.
std::vector<std::string> startCommandArgument(const nlohmann::json& arguments, std::string_view key) {
    auto value = arguments.find(key);
    if (value == arguments.end() || !value->is_array()) return {};
    if (!std::ranges::all_of(*value, [](const nlohmann::json& word) { return word.is_string(); })) return {};
    return value->get<std::vector<std::string>>();
}

// Agents read peers' JSON, which writes "/" as "\/"; bytes that cannot be
// written as JSON give an empty object rather than a failure.
std::string workspaceJsonText(const nlohmann::json& value) {
    return writeJson(value, {.escapeSlashes = true}).value_or("{}");
}

nlohmann::json ascendingTexts(std::vector<std::string> texts) {
    std::ranges::sort(texts);
    return texts;
}

// What the store last found out of date, read in one pass.
nlohmann::json workspaceFreshnessPayload(const AppStore& store) {
    std::vector<std::string> stalePages;
    for (const auto& id : store.staleDesignPageIDs())
        stalePages.push_back(id.toString());
    const auto& components = store.staleComponentIDs();
    const auto& orphans = store.orphanedStoryIDs();
    return {
        {"outdatedCount", store.outdatedCount()},
        {"catalogIsStale", store.catalogIsStale()},
        {"staleComponentIds", ascendingTexts({components.begin(), components.end()})},
        {"orphanedStoryIds", ascendingTexts({orphans.begin(), orphans.end()})},
        {"staleDesignPageIds", ascendingTexts(std::move(stalePages))},
        {"designPageRecovery", kOutdatedDesignPageRecovery},
    };
}

// Where the tab's Storybook is, as the library shows it: what an agent
// follows a start by, with what stopped it when it failed.
void addStorybookState(const AppStore& store, nlohmann::json& answer) {
    auto health = store.previewHealth();
    const auto& connection = store.model().workspace();
    if (health == PreviewHealth::connected) {
        answer["storybookState"] = "ready";
    } else if (store.awaitsStartConfirmation() && connection) {
        answer["storybookState"] = "waitingForPermission";
        answer["storybookNotice"] = startConfirmationNotice(*connection);
    } else if (store.catalogLoadPhase() != AppStore::CatalogLoadPhase::idle) {
        answer["storybookState"] = "starting";
    } else if (health == PreviewHealth::failed || health == PreviewHealth::wrongServer ||
               health == PreviewHealth::projectMissing) {
        answer["storybookState"] = "failed";
        const auto& details = store.connectionDetails();
        answer["storybookProblem"] = details.empty() ? store.catalogMessage() : details;
    } else {
        answer["storybookState"] = "stopped";
    }
}

nlohmann::json storybookCandidatesAnswer(const std::vector<AppStore::StorybookCandidate>& candidates) {
    auto list = nlohmann::json::array();
    for (const auto& candidate : candidates)
        list.push_back({{"storybookPath", candidate.storybookPath},
                        {"storybookUrl", candidate.storybookURL},
                        {"startCommand", candidate.startCommand}});
    return {{"connected", false}, {"candidates", std::move(list)}};
}

std::string_view connectNextStep(bool reachable, bool registered, bool hasStartCommand) {
    if (reachable)
        return registered ? "Ready for component design pages."
                          : "Call workspace_prepare_design_pages to verify the preview overlay.";
    if (hasStartCommand)
        return "Repository linked; call workspace_start_storybook before adding component frames.";
    return "Repository linked, but no preview is running and no start command was found. Supply startCommand "
           "or an existing storybookUrl.";
}

// A command from a document, a package file or an agent may be anyone's
// code: the agent must know it will not run until the person says so here.
std::string unconfirmedStartCommandNotice(const WorkspaceConnection& connection) {
    auto command = commandText(connection.startCommand);
    return "Morvex recorded the start command “" + command +
           "” but has not run it. It runs only once the person confirms it on this computer: when the "
           "Storybook is started, Morvex asks them “Run “" +
           command + "” in “" + WorkspaceService::startFolder(connection).string() +
           "”?”. Ask them to choose Run there; until then no Storybook is started for this canvas.";
}

struct ProbedWorkspaceConnection {
    WorkspaceConnection connection;
    std::optional<std::string> relocatedFrom;
    bool reachable = false;
    bool registered = false;
};

nlohmann::json workspaceConnectedAnswer(const CanvasModel& model, const ProbedWorkspaceConnection& probed) {
    const auto& connection = probed.connection;
    auto answer = designPageSetupPayload(storybookRootURL(connection), model.designPageRoot());
    bool hasStartCommand = !connection.startCommand.empty();
    answer["connected"] = true;
    answer["storybookReachable"] = probed.reachable;
    answer["startCommandConfigured"] = hasStartCommand;
    answer["next"] = connectNextStep(probed.reachable, probed.registered, hasStartCommand);
    answer["server"] = "morvex-desktop (local app)";
    answer["storybookUrl"] = connection.storybookURL;
    answer["designPagesReady"] = probed.reachable && probed.registered;
    if (probed.relocatedFrom) answer["relocatedFrom"] = *probed.relocatedFrom;
    if (probed.reachable && !probed.registered) answer["previewWarning"] = kConnectPreviewWarning;
    answer["repositoryRoot"] = connection.repositoryRoot;
    answer["storybookRoot"] = storybookRootURL(connection).string();
    answer["documentId"] = model.documentID().toString();
    answer["repositoryModified"] = false;
    answer["designStorage"] = "local";
    bool confirmed = AppStore::isStartCommandConfirmed(connection);
    answer["startCommandConfirmed"] = confirmed;
    if (hasStartCommand && !confirmed)
        answer["startCommandNotice"] = unconfirmedStartCommandNotice(connection);
    return answer;
}

// One look at the new address: does a Storybook answer there, and does it
// serve this document's design pages already?
void probeWorkspaceConnection(const std::shared_ptr<McpDocument>& document,
                              AppStore::ProjectConnectionOutcome outcome, McpToolCompletion done) {
    CanvasModel& model = document->model();
    auto connection = *outcome.connection;
    auto address = connection.storybookURL;
    document->store().workspaceService()->storyIndex(
        address, [document, documentID = model.documentID(), designRoot = model.designPageRoot(),
                  probed = ProbedWorkspaceConnection{std::move(connection), std::move(outcome.relocatedFrom)},
                  done = std::move(done)](Result<std::string> index) mutable {
            probed.reachable = index.has_value();
            probed.registered =
                index && StoryIndexFetcher::servesDesignPages(*index, probed.connection, designRoot);
            CanvasModel& model = document->model();
            // The tab may have been given another document, or another
            // connection, while the index was on its way.
            if (model.documentID() != documentID || model.workspace() != probed.connection)
                return done(mcpFail(
                    "The canvas changed while checking the connection; retry on the intended document."));
            done(jsonAnswer(workspaceConnectedAnswer(model, probed)));
        });
}

void workspaceConnectTool(McpToolCall call, McpToolCompletion done) {
    auto root = requiredPathArgument(call.arguments, "rootPath");
    if (!root) return done(std::unexpected(root.error()));
    auto storybookPath = pathArgument(call.arguments, "storybookPath");
    if (!storybookPath) return done(std::unexpected(storybookPath.error()));
    AppStore::ProjectConnectionRequest request{
        .root = *root,
        .storybookPath = std::move(*storybookPath),
        .storybookURL = stringArgument(call.arguments, "storybookUrl").value_or(""),
        .startCommand = startCommandArgument(call.arguments, "startCommand"),
    };
    auto document = call.document;
    document->store().connectProject(
        std::move(request),
        [document, done = std::move(done)](Result<AppStore::ProjectConnectionOutcome> outcome) mutable {
            if (!outcome) return done(std::unexpected(McpError(outcome.error())));
            if (!outcome->connection) return done(jsonAnswer(storybookCandidatesAnswer(outcome->candidates)));
            probeWorkspaceConnection(document, std::move(*outcome), std::move(done));
        });
}

void workspaceDisconnectTool(McpToolCall call, McpToolCompletion done) {
    call.document->store().disconnectProject([done = std::move(done)](Result<void> disconnected) {
        if (!disconnected) return done(std::unexpected(McpError(disconnected.error())));
        done(std::string(kDisconnectedSentence));
    });
}

void workspaceStatusTool(McpToolCall call, McpToolCompletion done) {
    const auto& connection = call.document->model().workspace();
    if (!connection) return done(mcpFail(std::string(kNoConnectedWorkspace)));
    auto document = call.document;
    document->store().workspaceService()->status(
        *connection, [document, done = std::move(done)](Result<WorkspaceStatus> status) {
            if (!status) return done(std::unexpected(McpError(status.error())));
            auto answer = toJson(*status);
            addStorybookState(document->store(), answer);
            answer["outdated"] = workspaceFreshnessPayload(document->store());
            done(workspaceJsonText(answer));
        });
}

McpResult<std::string> workspaceOutdatedTool(McpDocument& document, const nlohmann::json&) {
    return workspaceJsonText(workspaceFreshnessPayload(document.store()));
}

void workspaceDiffTool(McpToolCall call, McpToolCompletion done) {
    const auto& connection = call.document->model().workspace();
    if (!connection) return done(mcpFail(std::string(kNoConnectedWorkspace)));
    call.document->store().workspaceService()->diff(
        *connection, [done = std::move(done)](Result<std::string> diff) {
            if (!diff) return done(std::unexpected(McpError(diff.error())));
            done(std::move(*diff));
        });
}

} // namespace

void registerWorkspaceTools(McpToolRegistry& tools) {
    tools.add("workspace_connect", workspaceConnectTool);
    tools.add("workspace_disconnect", workspaceDisconnectTool);
    tools.add("workspace_status", workspaceStatusTool);
    tools.add("workspace_outdated", synchronousTool(workspaceOutdatedTool));
    tools.add("workspace_diff", workspaceDiffTool);
}

} // namespace morvex
