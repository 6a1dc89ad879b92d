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
