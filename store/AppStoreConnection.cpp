/*
 * Repairs and changes the link between a document and its Storybook, and words its state for
 * people and agents. recoverConnection picks the remedy from the preview health: a panel, a copied
 * prompt or another readiness check. Panels and service calls answer through callbacks that hold
 * the store weakly, so an answer after the tab has closed is dropped. A successful reconnect or
 * address change updates the model first and then calls ensureStorybookReady, which leads to the
 * stories being loaded.
 */
#include "agent/AgentConnectionPrompt.h"
#include "document/CanvasNodeAccessors.h"
#include "document/DocumentPortability.h"
#include "platform/HttpClient.h"
#include "store/AgentPrompts.h"
#include "store/AppStore.h"
#include "store/CatalogSource.h"
#include "storybook/WorkspaceError.h"
#include "storybook/WorkspaceService.h"

#include <algorithm>

namespace morvex {
namespace {

// What the person typed, without the blanks and slashes around it.
std::string trimmedAddress(std::string_view text) {
    constexpr std::string_view kBlank = " \t\n\r\v\f";
    auto first = text.find_first_not_of(kBlank);
    // Blank input has to leave here, since substr with npos as its start would throw.
    if (first == std::string_view::npos) return {};
    text = text.substr(first, text.find_last_not_of(kBlank) - first + 1);
    while (!text.empty() && text.front() == '/')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    return std::string(text);
}

// Joins with single spaces and adds no quotes, so the result is for reading: {"npm", "run",
// "storybook"} gives "npm run storybook".
std::string joinedWords(const std::vector<std::string>& words) {
    std::string joined;
    for (const auto& word : words)
        joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

} // namespace

// The switch has no default, so a compiler can warn when a new health value lacks a label; the
// empty return covers values outside the enum.
std::string_view AppStore::previewHealthLabel(PreviewHealth health) {
    switch (health) {
    case PreviewHealth::disconnected:
        return "Connect your project";
    case PreviewHealth::checking:
        return "Checking Storybook…";
    case PreviewHealth::starting:
        return "Starting Storybook…";
    case PreviewHealth::connected:
        return "Storybook connected";
    case PreviewHealth::offline:
        return "Storybook is offline";
    case PreviewHealth::failed:
        return "Storybook couldn’t start";
    case PreviewHealth::projectMissing:
        return "Project needs reconnecting";
    case PreviewHealth::wrongServer:
        return "This address isn’t Storybook";
    }
    return {};
}

// The one entry point for the action that connectionAction names, so a change to a case here needs
// the matching label there.
void AppStore::recoverConnection() {
    // A server the person stopped by hand must be allowed to start again,
    // whatever the recovery turns out to be.
    if (auto address = knownStorybookURL()) m_workspaceService->resumeStorybookAddress(*address);
    switch (m_previewHealth) {
    case PreviewHealth::wrongServer:
        return presentStorybookAddressPanel();
    case PreviewHealth::projectMissing:
        return presentReconnectPanel();
    case PreviewHealth::disconnected:
        if (m_copyText) m_copyText(agentConnectionCopyText());
        return;
    case PreviewHealth::checking:
    case PreviewHealth::starting:
    case PreviewHealth::connected:
    case PreviewHealth::offline:
    case PreviewHealth::failed:
        return ensureStorybookReady();
    }
}

// Needs a workspace already in the document, since reconnecting starts from the existing
// connection. A first connection goes through presentConnectPanel.
void AppStore::presentReconnectPanel() {
    if (!m_model.workspace() || !m_chooseProjectFolder) return;
    m_chooseProjectFolder([weak = weak_from_this()](std::filesystem::path folder) {
        if (auto self = weak.lock()) self->reconnectWorkspace(folder);
    });
}

void AppStore::presentConnectPanel() {
    if (!m_chooseProjectFolder) return;
    m_chooseProjectFolder([weak = weak_from_this()](std::filesystem::path folder) {
        auto self = weak.lock();
        if (!self) return;
        // The same road an agent's workspace_connect takes: the Storybook is
        // found below the chosen folder.
        self->connectProject({.root = folder}, [weak, folder](Result<ProjectConnectionOutcome> outcome) {
            // Locked again because the connection answers later than the folder panel, and the
            // store may have gone in between.
            auto self = weak.lock();
            if (!self || !self->m_presentError) return;
            if (!outcome) return self->m_presentError(outcome.error());
            // Success needs nothing more here. What remains is a search that ended without a
            // choice: no Storybook found, or several.
            if (outcome->connection) return;
            std::string found;
            // Candidate paths are relative to the chosen folder, so they are joined to it and
            // tidied: "/work/app" with "./packages/ui" is listed as "/work/app/packages/ui".
            for (const auto& candidate : outcome->candidates)
                found += "\n" + (folder / candidate.storybookPath).lexically_normal().string();
            self->m_presentError(
                outcome->candidates.empty()
                    ? Error{"No Storybook was found in " + folder.string() +
                                ". Choose the folder of a project that has a Storybook configuration.",
                            "noStorybook"}
                    : Error{"This folder holds several Storybook projects. Choose the one to connect:" +
                                found,
                            "severalStorybooks"});
        });
    });
}

void AppStore::reconnectWorkspace(const std::filesystem::path& folder) {
    auto existing = m_model.workspace();
    if (!existing) return;
    // The old connection is copied into the callback because didReconnect compares addresses with
    // it after the model may have changed.
    m_workspaceService->reconnect(
        *existing, folder.string(),
        [weak = weak_from_this(), old = *existing](Result<WorkspaceConnection> connection) {
            if (auto self = weak.lock()) self->didReconnect(old, std::move(connection));
        });
}

void AppStore::didReconnect(const WorkspaceConnection& old, Result<WorkspaceConnection> connection) {
    // A failed attempt leaves the document's connection alone. The health set here makes
    // recoverConnection offer the folder panel again.
    if (!connection) {
        setConnectionDetails(connection.error().message);
        setCatalogMessage(friendlyCatalogError(connection.error()));
        setCatalogRecoveryAction(CatalogRecoveryAction::reconnect);
        setPreviewHealth(PreviewHealth::projectMissing);
        return;
    }
    // Has to come before the addresses are rewritten, because design pages are made portable
    // against the workspace the model holds at that moment.
    m_model.connectWorkspace(*connection);
    if (connection->storybookURL != old.storybookURL)
        rewriteStoryBaseURLs(old.storybookURL, connection->storybookURL);
    // A page that cannot be written now is written at the next save or change.
    rematerializeDesignPages();
    ensureStorybookReady();
}

// Moves stories and then design pages from one base address to the other. Only exact matches
// change, so an item pointing at a third address keeps it.
void AppStore::rewriteStoryBaseURLs(const std::string& from, const std::string& to) {
    if (from == to) return;
    // Each item is written and announced on its own, and looked up again
    // each time, since an announcement may change the page.
    auto rewrite = [&](auto matches, auto move) {
        // A copy: each write below replaces the items being walked.
        for (const auto& item : m_model.items()) {
            if (!matches(item)) continue;
            // A fresh copy of the list takes the single change, so whatever an earlier
            // announcement altered is kept when the list is set back.
            auto items = m_model.items();
            auto found = std::ranges::find(items, item.id, &CanvasNode::id);
            // The item was there when the walk began but may have been removed since.
            if (found == items.end()) continue;
            move(*found);
            m_model.setItems(std::move(items));
            m_model.commitCanvasEdit();
        }
    };
    rewrite(
        [&](const CanvasNode& item) {
            const auto* story = storyContent(item);
            return story && story->baseURL == from;
        },
        [&](CanvasNode& item) { std::get<StoryArtboardContent>(item.content).baseURL = to; });
    rewrite(
        [&](const CanvasNode& item) {
            const auto* page = designPageContent(item);
            return page && page->baseURL == from;
        },
        [&](CanvasNode& item) {
            // The page is changed as a copy and handed to portablePage, whose result replaces the
            // item's content.
            auto page = std::get<LiveDesignPageContent>(item.content);
            page.baseURL = to;
            item.content = DocumentPortability::portablePage(std::move(page), m_model.workspace());
        });
}

void AppStore::presentStorybookAddressPanel() {
    auto old = knownStorybookURL();
    if (!old || !m_askForStorybookAddress) return;
    m_askForStorybookAddress(*old, [weak = weak_from_this()](std::string text) {
        if (auto self = weak.lock()) self->changeStorybookAddress(text);
    });
}

// Nothing in the document changes until the new address has answered with a story index. Malformed
// input is refused before a request is made.
void AppStore::changeStorybookAddress(const std::string& text) {
    auto old = knownStorybookURL();
    if (!old) return;
    auto address = trimmedAddress(text);
    if (!isHttpURL(address)) {
        if (m_presentError) m_presentError(WorkspaceError::invalidStorybookURL());
        return;
    }
    // The index serves only as proof that the address answers; its text is not used here, and the
    // later readiness check loads the stories. The old address and document id are captured to
    // notice a change while waiting.
    m_workspaceService->storyIndex(address, [weak = weak_from_this(), address, old = *old,
                                             documentID = m_model.documentID()](Result<std::string> index) {
        auto self = weak.lock();
        if (!self) return;
        if (!index) {
            if (self->m_presentError) self->m_presentError(index.error());
            return;
        }
        // The tab may show another document by now, or have moved by another road.
        if (self->m_model.documentID() != documentID || self->knownStorybookURL() != old) return;
        {
            // The braces end the batch before ensureStorybookReady is called.
            ChangeBatch batch(self->m_model);
            self->m_model.changeStorybookAddress(old, address);
        }
        self->ensureStorybookReady();
    });
}

// Builds a plain-text report that can be written in any state: each missing part has a fallback
// such as "Not connected". The catalog message and the details may be empty, which leaves blank
// lines.
std::string AppStore::connectionReport() const {
    const auto& workspace = m_model.workspace();
    return "Help restore Morvex’s live previews at " + std::string(AgentPrompts::mcpEndpoint()) +
           ".\nStatus: " + std::string(previewHealthLabel(m_previewHealth)) +
           "\nProject: " + (workspace ? workspace->repositoryRoot : std::string("Not connected")) +
           "\nStorybook package: " + (workspace ? workspace->storybookRelativePath : std::string("Unknown")) +
           "\nExpected address: " + knownStorybookURL().value_or("Not set") +
           "\nStart command: " + (workspace ? joinedWords(workspace->startCommand) : "Not configured") +
           "\n" + m_catalogMessage + "\n" + m_connectionDetails +
           "\nRead the Morvex endpoint locally for connection instructions. Check the server and port before "
           "changing the connection. Do not terminate externally started servers.";
}

// Asks an agent to make a first connection, whereas connectionReport asks for help with one that
// stopped working.
std::string AppStore::agentConnectionCopyText() const {
    return agentConnectInstructions() + " Target file: " + m_model.documentID().toString() + ".";
}

void AppStore::copyConnectionDetails() {
    if (m_copyText) m_copyText(connectionReport());
}

// Title and details are fixed when the alert opens, but the copy callback builds its report when
// used, so the copied text can be newer than what is shown.
void AppStore::presentConnectionDetails() {
    if (!m_presentConnectionDetails) return;
    m_presentConnectionDetails(ConnectionDetailsAlert{
        .title = std::string(previewHealthLabel(m_previewHealth)),
        .informative = "Storybook: " + knownStorybookURL().value_or("Not configured"),
        // A tab whose start never failed still has the server's own words to show.
        .details = m_connectionDetails.empty() ? m_workspaceService->recentLogOutput() : m_connectionDetails,
        .copyForAgent =
            [weak = weak_from_this()] {
                if (auto self = weak.lock()) self->copyConnectionDetails();
            },
    });
}

} // namespace morvex
