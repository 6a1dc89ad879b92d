# Sources of workspace/views, relative to workspace/.
list(APPEND WORKSPACE_VIEW_SOURCES
    views/WorkspaceConnectionStatus.cpp
    views/WorkspaceFilesSheet.cpp
    views/WorkspaceViewRules.cpp
    views/WorkspaceViewSupport.cpp
    views/WorkspaceWebLinksSheet.cpp
    views/WorkspacesSettingsView.cpp
)
