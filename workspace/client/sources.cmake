# Sources of workspace/client, relative to workspace/.
list(APPEND WORKSPACE_SOURCES
    client/WorkspaceHub.cpp
    client/WorkspaceHubAssets.cpp
    client/WorkspaceHubRequests.cpp
    client/WorkspaceHubTokens.cpp
    client/WorkspaceHubWebShares.cpp
    client/WorkspaceLinks.cpp
    client/WorkspaceRecords.cpp
    client/WorkspaceWebCanvas.cpp
    client/WorkspaceWebLinks.cpp
    client/WorkspaceWebPreview.cpp
    client/WorkspaceWebShares.cpp
)
