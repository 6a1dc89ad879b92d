# Tests of workspace/controller: the tab's controller against a stand-in
# workspace server (answers merged with the real collaboration runtime), the
# real replica, and live connections played through fake sockets.
morvex_add_test(workspace_controller_tests LABEL unit
    SOURCES
        client/WorkspaceStandIn.cpp
        controller/WorkspaceDocumentControllerTest.cpp
        controller/WorkspaceFirstSaveTest.cpp
        controller/WorkspaceLiveSessionTest.cpp
        controller/WorkspaceOpeningProgressTest.cpp
        controller/WorkspaceSyncLoopTest.cpp
    LIBS morvex_workspace PkgConfig::SOUP)
