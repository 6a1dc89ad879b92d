# Four precompiled headers, each built once and reused by every target of its
# kind: the standard library and JSON for all code, GTK and WebKit on top for
# display code, GoogleTest on top of either for tests. Parsing the display
# headers costs seconds per file, and a header of its own per target would be
# built once per test program.
set(MORVEX_PCH_CORE_HEADERS
    <algorithm> <chrono> <cstdint> <expected> <filesystem> <functional> <map> <memory>
    <optional> <set> <string> <string_view> <utility> <vector> <nlohmann/json.hpp>)
set(MORVEX_PCH_DISPLAY_HEADERS <gtkmm.h> <webkit/webkit.h>)
set(MORVEX_PCH_TEST_HEADERS <gtest/gtest.h>)

function(morvex_add_pch kind)
    cmake_parse_arguments(P "" "" "HEADERS;LIBS" ${ARGN})
    add_library(morvex_pch_${kind} OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch/PrecompiledHeaderAnchor.cpp)
    target_precompile_headers(morvex_pch_${kind} PRIVATE ${P_HEADERS})
    target_link_libraries(morvex_pch_${kind} PRIVATE ${P_LIBS})
endfunction()

function(morvex_define_precompiled_headers)
    find_package(GTest REQUIRED)
    morvex_add_pch(core HEADERS ${MORVEX_PCH_CORE_HEADERS} LIBS nlohmann_json::nlohmann_json)
    morvex_add_pch(test HEADERS ${MORVEX_PCH_CORE_HEADERS} ${MORVEX_PCH_TEST_HEADERS}
                   LIBS nlohmann_json::nlohmann_json GTest::gtest)
    if(MORVEX_BUILD_UI)
        morvex_add_pch(display HEADERS ${MORVEX_PCH_CORE_HEADERS} ${MORVEX_PCH_DISPLAY_HEADERS}
                       LIBS nlohmann_json::nlohmann_json PkgConfig::GTKMM PkgConfig::WEBKIT)
        morvex_add_pch(display_test
                       HEADERS ${MORVEX_PCH_CORE_HEADERS} ${MORVEX_PCH_DISPLAY_HEADERS} ${MORVEX_PCH_TEST_HEADERS}
                       LIBS nlohmann_json::nlohmann_json PkgConfig::GTKMM PkgConfig::WEBKIT GTest::gtest)
    endif()
endfunction()

# Collects into `out` every target that `target` links, directly or through
# the libraries it links.
function(morvex_link_closure target out)
    set(seen "")
    set(pending ${target})
    while(pending)
        list(POP_FRONT pending current)
        if(NOT TARGET ${current} OR current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(type ${current} TYPE)
        set(links "")
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${current} LINK_LIBRARIES)
            if(direct)
                list(APPEND links ${direct})
            endif()
        endif()
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND links ${interface})
        endif()
        foreach(link IN LISTS links)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            list(APPEND pending ${link})
        endforeach()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Gives every C++ target of `directory` and below the precompiled header of
# its kind, unless it opts out with DISABLE_PRECOMPILE_HEADERS.
function(morvex_use_precompiled_headers directory)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(disabled ${target} DISABLE_PRECOMPILE_HEADERS)
        if(target MATCHES "^morvex_pch_" OR disabled
           OR NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            continue()
        endif()
        morvex_link_closure(${target} closure)
        set(kind core)
        if("PkgConfig::GTKMM" IN_LIST closure)
            set(kind display)
        endif()
        if("GTest::gtest" IN_LIST closure OR "GTest::gtest_main" IN_LIST closure)
            string(APPEND kind _test)
            string(REPLACE "core_test" "test" kind ${kind})
        endif()
        target_precompile_headers(${target} REUSE_FROM morvex_pch_${kind})
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        morvex_use_precompiled_headers(${subdirectory})
    endforeach()
endfunction()
