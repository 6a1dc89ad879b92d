# Display tests of the control kit; included by tests/CMakeLists.txt with the UI.
morvex_add_test(inspector_ui_tests LABEL ui
    SOURCES
        inspector/CanvasTitleIconTest.cpp
        inspector/InspectorControlsTest.cpp
        inspector/InspectorPanelsTest.cpp
        inspector/InspectorSectionTest.cpp
        inspector/KitWindow.cpp
    LIBS morvex_inspector_views morvex_ui_test_support)
