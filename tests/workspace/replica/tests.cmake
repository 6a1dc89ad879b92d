# Tests of workspace/replica: the update buffer, and the collaboration runtime
# run for real in script contexts, against itself and against a Node.js peer.
morvex_add_test(workspace_replica_tests LABEL unit OWN_PROGRAM
    SOURCES
        replica/WorkspaceCRDTTest.cpp
        replica/WorkspaceReplicaCoreTest.cpp
        replica/WorkspaceReplicaTest.cpp
        replica/WorkspaceUpdateBufferTest.cpp
    LIBS morvex_workspace)
target_compile_definitions(workspace_replica_tests PRIVATE
    MORVEX_NODE_PROGRAM="${NODE_PROGRAM}")

# The runtime module itself under Node, with the Yjs copy pinned beside it
# (installed by the bundling step of morvex_workspace).
add_test(NAME workspace_runtime_script
    COMMAND ${NODE_PROGRAM} --test ${CMAKE_CURRENT_SOURCE_DIR}/replica/runtime/runtime.test.mjs)
set_tests_properties(workspace_runtime_script PROPERTIES LABELS unit)
