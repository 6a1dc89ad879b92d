# Sources of workspace/live, relative to workspace/.
list(APPEND WORKSPACE_SOURCES
    live/WorkspaceLiveMessages.cpp
    live/WorkspaceLiveTransport.cpp
    live/WorkspacePresence.cpp
    live/WorkspaceWebSocket.cpp
)
