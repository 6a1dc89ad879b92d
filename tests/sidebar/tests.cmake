# Display tests of the library sidebar; included by tests/CMakeLists.txt with the UI.
morvex_add_test(sidebar_ui_tests LABEL ui
    SOURCES
        sidebar/CanvasLayersViewTest.cpp
        sidebar/DesignPreviewSetupTest.cpp
        sidebar/LibraryListTest.cpp
        sidebar/SidebarFixture.cpp
        sidebar/SidebarPresentationTest.cpp
    LIBS morvex_storybook_test_support morvex_sidebar_views morvex_ui_test_support)

morvex_add_test(sidebar_clipboard_ui_tests LABEL ui CLIPBOARD
    SOURCES
        sidebar/SidebarFixture.cpp
        sidebar/SidebarStatusTest.cpp
    LIBS morvex_storybook_test_support morvex_sidebar_views morvex_ui_test_support)

# Real pointer clicks: alone on the display, so no other test's window takes them.
morvex_add_test(sidebar_pointer_ui_tests LABEL ui RUN_SERIAL
    SOURCES
        sidebar/CanvasPagesTest.cpp
        sidebar/LibraryKeyboardTest.cpp
        sidebar/SidebarFixture.cpp
    LIBS morvex_storybook_test_support morvex_sidebar_views morvex_ui_test_support PkgConfig::X11)
