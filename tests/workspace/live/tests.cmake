# Tests of workspace/live: the presence records, the wire messages, the
# transport's timing on a manual clock over a test socket, and the real
# socket against a WebSocket endpoint on loopback.
morvex_add_test(workspace_live_tests LABEL unit
    SOURCES
        live/WorkspaceLiveMessagesTest.cpp
        live/WorkspaceLiveTransportTest.cpp
        live/WorkspacePresenceTest.cpp
        live/FragmentingLiveServer.cpp
        live/WorkspaceWebSocketTest.cpp
    LIBS morvex_workspace PkgConfig::SOUP)
