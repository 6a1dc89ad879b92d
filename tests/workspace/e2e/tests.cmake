# End-to-end tests of workspaces against the stand-in server.

# The stand-in's own contract, run by Node against the server it starts
# (packages installed by tests/peers/install.sh).
add_test(NAME workspace_server_contract
    COMMAND ${NODE_PROGRAM} --test ${CMAKE_SOURCE_DIR}/tests/peers/workspace-server/test/)
set_tests_properties(workspace_server_contract PROPERTIES LABELS e2e)

# Two people's hubs and canvas controllers against the stand-in, over real
# HTTP and live sockets.
morvex_add_test(workspace_e2e_tests LABEL e2e
    SOURCES e2e/WorkspaceE2ETest.cpp
    LIBS morvex_workspace)

# Publishing a canvas as a web link, viewing and withdrawing it, against the
# stand-in.
morvex_add_test(workspace_web_share_e2e_tests LABEL e2e
    SOURCES e2e/WorkspaceWebShareE2ETest.cpp
    LIBS morvex_workspace PkgConfig::SOUP)

# Two people's canvas windows on one workspace canvas: pointers driven with
# the display's real pointer, selections and following.
if(MORVEX_BUILD_UI)
    morvex_add_test(workspace_presence_e2e_tests LABEL e2e RUN_SERIAL
        SOURCES e2e/WorkspacePresenceE2ETest.cpp
        LIBS morvex_canvas_ui_test_support morvex_app_lib morvex_workspace morvex_ui_test_support PkgConfig::X11 ${CMAKE_DL_LIBS})
endif()
