# Sources of workspace/controller, relative to workspace/.
list(APPEND WORKSPACE_SOURCES
    controller/WorkspaceDocumentController.cpp
    controller/WorkspaceDocumentControllerLive.cpp
    controller/WorkspaceDocumentControllerPresence.cpp
    controller/WorkspaceDocumentControllerSave.cpp
    controller/WorkspaceDocumentControllerSync.cpp
    controller/WorkspaceDocumentControllerUndo.cpp
)
