# The test programs: one of its own for a large set of tests, one shared per
# label and kind for the small sets (see morvex_add_test in CMakeLists.txt).

# A program of tests with `label` (unit, ui or e2e) and `kind` (RUN_SERIAL,
# CLIPBOARD or empty), each test case registered with ctest on its own.
function(morvex_add_test_program name label kind sources libs)
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE morvex_test_main ${libs})
    # The sanitizer run runs the unit tests only (make test-asan): a program of
    # tests against outside peers would be compiled a second time for nothing.
    # It stays a target of its own, built when asked for.
    if(MORVEX_SANITIZE AND label STREQUAL "e2e")
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
        return()
    endif()
    set(properties LABELS ${label})
    set(environment "")
    if(kind AND label STREQUAL "ui")
        list(APPEND environment "MORVEX_TEST_PRIVATE_DISPLAY=1")
    elseif(kind STREQUAL "RUN_SERIAL")
        list(APPEND properties RUN_SERIAL TRUE)
    elseif(kind STREQUAL "CLIPBOARD")
        list(APPEND properties RESOURCE_LOCK clipboard)
    endif()
    if(MORVEX_SANITIZE)
        list(APPEND environment "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")
    endif()
    if(environment)
        list(APPEND properties ENVIRONMENT "${environment}")
    endif()
    gtest_discover_tests(${name} PROPERTIES ${properties} DISCOVERY_TIMEOUT 60)
endfunction()

# Adds a small set of tests to the shared program of its label and kind; the
# shared programs are made once every folder of tests/ has added its sets.
function(morvex_share_test_program name label kind sources libs)
    string(TOLOWER "${label}_${kind}" group)
    string(REGEX REPLACE "_$" "" group "${group}")
    set(group "${group}_tests")
    set(absolute "")
    foreach(source IN LISTS sources)
        get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        list(APPEND absolute "${path}")
    endforeach()
    set_property(GLOBAL APPEND PROPERTY MORVEX_SHARED_TEST_PROGRAMS ${group})
    set_property(GLOBAL PROPERTY MORVEX_SHARED_${group}_LABEL ${label})
    set_property(GLOBAL PROPERTY MORVEX_SHARED_${group}_KIND "${kind}")
    set_property(GLOBAL APPEND PROPERTY MORVEX_SHARED_${group}_SOURCES ${absolute})
    set_property(GLOBAL APPEND PROPERTY MORVEX_SHARED_${group}_LIBS ${libs})
    set_property(GLOBAL APPEND PROPERTY MORVEX_SHARED_${group}_SETS ${name})
endfunction()

function(morvex_make_shared_test_programs)
    get_property(groups GLOBAL PROPERTY MORVEX_SHARED_TEST_PROGRAMS)
    list(REMOVE_DUPLICATES groups)
    foreach(group IN LISTS groups)
        get_property(label GLOBAL PROPERTY MORVEX_SHARED_${group}_LABEL)
        get_property(kind GLOBAL PROPERTY MORVEX_SHARED_${group}_KIND)
        get_property(sources GLOBAL PROPERTY MORVEX_SHARED_${group}_SOURCES)
        get_property(libs GLOBAL PROPERTY MORVEX_SHARED_${group}_LIBS)
        get_property(sets GLOBAL PROPERTY MORVEX_SHARED_${group}_SETS)
        # Fixtures and stand-ins that several sets compile once.
        list(REMOVE_DUPLICATES sources)
        list(REMOVE_DUPLICATES libs)
        morvex_add_test_program(${group} "${label}" "${kind}" "${sources}" "${libs}")
        foreach(set IN LISTS sets)
            add_custom_target(${set})
            add_dependencies(${set} ${group})
        endforeach()
    endforeach()
endfunction()
# After the last set of this folder and its subfolders, wherever it was added.
cmake_language(DEFER CALL morvex_make_shared_test_programs)
