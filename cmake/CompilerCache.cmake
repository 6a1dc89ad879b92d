# Every build of this project (main and sanitizer) compiles through ccache,
# and builds of the same commit share results whatever folder they were
# cloned into: paths under the source root are hashed relative to it and the
# working folder is left out of the hash (debug information would put it in
# otherwise).
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(MORVEX_COMPILER_LAUNCHER
        ${CMAKE_COMMAND} -E env
        CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
        CCACHE_NOHASHDIR=true
        ${CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${MORVEX_COMPILER_LAUNCHER})
    set(CMAKE_C_COMPILER_LAUNCHER ${MORVEX_COMPILER_LAUNCHER})
endif()
