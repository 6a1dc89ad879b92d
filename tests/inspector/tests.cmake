# Display tests of the control kit; included by tests/CMakeLists.txt with the UI.
morvex_add_test(inspector_ui_tests LABEL ui
    SOURCES
        inspector/CanvasTitleIconTest.cpp
        inspector/InspectorControlsTest.cpp
        inspector/InspectorFontPickerTest.cpp
        inspector/InspectorPanelsTest.cpp
        inspector/InspectorSectionTest.cpp
    LIBS morvex_inspector_views morvex_ui_test_support)

# The kit's fields, colour, gradient and menu controls under real pointer and
# key events: alone on the display, so no other test's window takes them.
morvex_add_test(inspector_pointer_ui_tests LABEL ui RUN_SERIAL
    SOURCES
        inspector/InspectorKitPointerTest.cpp
    LIBS morvex_inspector_views morvex_ui_test_support PkgConfig::X11)

# The design properties panel in the running window over a frame's real page
# editor, typed into with real keys; the window takes the focus, so alone.
morvex_add_test(design_properties_ui_tests LABEL ui RUN_SERIAL
    SOURCES
        inspector/DesignPropertiesPanelUiTest.cpp
    LIBS morvex_app_ui_test_support morvex_app_lib morvex_ui_test_support PkgConfig::X11 ${CMAKE_DL_LIBS})

# The design inspector's source section through a real store and model:
# saving, the project styles switch, file checks and the export's endings.
morvex_add_test(design_source_ui_tests LABEL ui
    SOURCES
        inspector/DesignSourceSectionTest.cpp
    LIBS morvex_design_inspector_views morvex_ui_test_support)

# A frame with a stored and a downloaded image exported to a file, which a
# second web view renders offline like the frame.
morvex_add_test(design_portable_export_e2e_tests LABEL e2e
    SOURCES
        inspector/PortableHTMLExportE2ETest.cpp
    LIBS morvex_design_inspector_views morvex_ui_test_support PkgConfig::SOUP)

# The design properties panel alone, fed selections and keeping what it sends.
morvex_add_test(design_panel_ui_tests LABEL ui RUN_SERIAL
    SOURCES inspector/DesignPropertiesPanelTest.cpp
    LIBS morvex_design_inspector_views morvex_ui_test_support)

# The fill and shadow sections choosing their forms from a reported style map.
morvex_add_test(design_paint_sections_ui_tests LABEL ui
    SOURCES inspector/DesignPaintSectionsTest.cpp
    LIBS morvex_design_inspector_views morvex_ui_test_support)

# The colour row's screen sampler against a stand-in desktop portal on a
# session bus of the test's own.
morvex_add_test(screen_color_sampler_ui_tests LABEL ui
    SOURCES inspector/ScreenColorSamplerTest.cpp
    LIBS morvex_inspector_views morvex_ui_test_support)
