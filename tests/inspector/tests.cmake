# Display tests of the control kit; included by tests/CMakeLists.txt with the UI.
morvex_add_test(inspector_ui_tests LABEL ui
    SOURCES
        inspector/CanvasTitleIconTest.cpp
        inspector/InspectorControlsTest.cpp
        inspector/InspectorFontPickerTest.cpp
        inspector/InspectorPanelsTest.cpp
        inspector/InspectorSectionTest.cpp
        inspector/KitWindow.cpp
    LIBS morvex_inspector_views morvex_ui_test_support)

# The kit's fields, colour, gradient and menu controls under real pointer and
# key events: alone on the display, so no other test's window takes them.
morvex_add_test(inspector_pointer_ui_tests LABEL ui RUN_SERIAL
    SOURCES
        canvas/XTestPointer.cpp
        inspector/InspectorKitPointerTest.cpp
        inspector/KitWindow.cpp
    LIBS morvex_inspector_views morvex_ui_test_support PkgConfig::X11)
