# Sources of workspace/replica, relative to workspace/.

# The collaboration runtime is bundled from resources/workspace-runtime (Yjs
# pinned by its lock file) and embedded with its prelude, so the binary always
# carries the runtime it was tested with.
find_program(WORKSPACE_RUNTIME_NODE node REQUIRED)
set(WORKSPACE_RUNTIME_DIR ${CMAKE_SOURCE_DIR}/resources/workspace-runtime)
set(WORKSPACE_RUNTIME_BUNDLE ${CMAKE_CURRENT_BINARY_DIR}/replica/crdt.js)
set(WORKSPACE_RUNTIME_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/replica/WorkspaceRuntimeSource.cpp)
add_custom_command(
    OUTPUT ${WORKSPACE_RUNTIME_BUNDLE}
    COMMAND ${WORKSPACE_RUNTIME_DIR}/build.sh ${WORKSPACE_RUNTIME_BUNDLE}
    DEPENDS ${WORKSPACE_RUNTIME_DIR}/build.sh ${WORKSPACE_RUNTIME_DIR}/build.mjs
            ${WORKSPACE_RUNTIME_DIR}/package-lock.json ${WORKSPACE_RUNTIME_DIR}/src/crdt.js
            ${WORKSPACE_RUNTIME_DIR}/src/runtime.js
    COMMENT "Bundling the collaboration runtime"
    VERBATIM)
add_custom_command(
    OUTPUT ${WORKSPACE_RUNTIME_SOURCE}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${WORKSPACE_RUNTIME_SOURCE} -DHEADER=workspace/replica/WorkspaceRuntimeSource.h
            -DNAMESPACE=morvex::workspaceRuntime
            "-DENTRIES=crdt=${WORKSPACE_RUNTIME_BUNDLE}|prelude=${WORKSPACE_RUNTIME_DIR}/src/prelude.js"
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedTextFiles.cmake
    DEPENDS ${WORKSPACE_RUNTIME_BUNDLE} ${WORKSPACE_RUNTIME_DIR}/src/prelude.js
            ${CMAKE_SOURCE_DIR}/cmake/EmbedTextFiles.cmake
    COMMENT "Embedding the collaboration runtime"
    VERBATIM)

list(APPEND WORKSPACE_SOURCES
    ${WORKSPACE_RUNTIME_SOURCE}
    replica/WorkspaceCRDT.cpp
    replica/WorkspaceReplica.cpp
    replica/WorkspaceReplicaCore.cpp
    replica/WorkspaceUpdateBuffer.cpp
)
