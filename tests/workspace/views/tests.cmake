# Tests of workspace/views: the display-free rules, and each view under Xvfb
# over a hub that talks to a loopback stand-in server. Serial: a popover
# closes as soon as another test's window takes the display's focus.
if(MORVEX_BUILD_UI AND TARGET morvex_workspace_views)
    # A program of its own: its fixture's helpers have the names of the share views' and the application's.
    morvex_add_test(workspace_views_ui_tests LABEL ui RUN_SERIAL OWN_PROGRAM
        SOURCES
            views/WorkspaceConnectionStatusTest.cpp
            views/WorkspaceFilesSheetTest.cpp
            views/WorkspaceViewRulesTest.cpp
            views/WorkspaceViewsFixture.cpp
            views/WorkspaceWebLinksSheetTest.cpp
            views/WorkspacesSettingsViewTest.cpp
        LIBS morvex_workspace_views morvex_ui_test_support PkgConfig::SOUP)
endif()
