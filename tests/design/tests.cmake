# The design editor's page runtime in a real web view. Included from the
# display section of tests/CMakeLists.txt; paths are relative to tests/.

# A web view running the runtime with the bridge's own texts, for every
# runtime test target below. They run one at a time: their assertions wait
# for the page's own frames, and two web processes on a two-core machine
# keep each other's frames from coming in time.
add_library(morvex_design_test_support STATIC design/EditorPage.cpp)
target_link_libraries(morvex_design_test_support PUBLIC morvex_ui_test_support morvex_design_core)

# The page model, snapshots, the page protocol and history.
morvex_add_test(design_model_ui_tests LABEL ui RUN_SERIAL
    SOURCES design/DesignEditorModelTest.cpp design/DesignEditorProtocolTest.cpp design/DesignEditorHistoryTest.cpp
    LIBS morvex_design_test_support)

# Editor commands, shortcuts, the input shield and the context menu.
morvex_add_test(design_commands_ui_tests LABEL ui RUN_SERIAL
    SOURCES design/CommandActionsTest.cpp design/KeyboardShortcutsTest.cpp
    LIBS morvex_design_test_support)

# designEdits overrides over live output, and text editing in the page.
morvex_add_test(design_edits_ui_tests LABEL ui RUN_SERIAL
    SOURCES design/DesignEditsTest.cpp design/TextEditingTest.cpp
    LIBS morvex_design_test_support)

# Pointer gestures, snapping, layer drags out of the page, the overlay,
# reorder and spacing handles (synthetic input, no real pointer).
morvex_add_test(design_gestures_ui_tests LABEL ui RUN_SERIAL
    SOURCES design/GesturePage.cpp design/GestureTransformTest.cpp design/GestureSelectionTest.cpp
            design/GestureDragOutTest.cpp
            design/OverlayReorderTest.cpp design/OverlaySpacingTest.cpp
    LIBS morvex_design_test_support)

# Layers leaving a page and placed in another: export, import and the look they keep.
morvex_add_test(design_transfer_ui_tests LABEL ui RUN_SERIAL
    SOURCES design/LayerTransferTest.cpp
    LIBS morvex_design_test_support)

# Real keys typed into a text edit: alone on the display.
morvex_add_test(design_text_keys_ui_tests LABEL ui RUN_SERIAL
    SOURCES design/TextEditingKeysTest.cpp
    LIBS morvex_ui_test_support morvex_design_test_support PkgConfig::X11 ${CMAKE_DL_LIBS})

# The bridge with the real runtime in a real web view: installation, the
# command queue, page messages and page calls.
morvex_add_test(design_bridge_ui_tests LABEL ui RUN_SERIAL
    SOURCES design/PreviewDesignEditorBridgeUiTest.cpp
    LIBS morvex_ui_test_support)

# The bridge with the desktop's one clipboard and its file chooser: alone on the display.
morvex_add_test(design_bridge_desktop_ui_tests LABEL ui RUN_SERIAL
    SOURCES design/GtkDesignEditorDesktopUiTest.cpp
    LIBS morvex_app_ui_test_support morvex_app_lib morvex_ui_test_support)

# Agent requests: bounded reads of the page's layers, checked edits and batches.
morvex_add_test(design_agent_ui_tests LABEL ui RUN_SERIAL
    SOURCES design/AgentRequestsTest.cpp
    LIBS morvex_design_test_support)
