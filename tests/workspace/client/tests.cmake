# Tests of workspace/client, against a loopback stand-in of a workspace server.
morvex_add_test(workspace_client_tests LABEL unit
    SOURCES
        client/SystemSecretStoreTest.cpp
        client/WorkspaceHubAssetsTest.cpp
        client/WorkspaceHubKeyringTest.cpp
        client/WorkspaceHubRequestTest.cpp
        client/WorkspaceHubTest.cpp
        client/WorkspaceLinksTest.cpp
        client/WorkspaceRecordsTest.cpp
        client/WorkspaceStandIn.cpp
        client/WorkspaceWebCanvasTest.cpp
        client/WorkspaceWebLinksTest.cpp
        client/WorkspaceWebSharesTest.cpp
    LIBS morvex_workspace PkgConfig::SOUP PkgConfig::IMAGE_HEADERS)

# The secret store against the real secret service of the display session
# that scripts/run-tests.sh starts for e2e tests (an unlocked keyring).
add_test(NAME workspace_client_secret_service
    COMMAND workspace_client_tests --gtest_filter=SystemSecretStoreTest.*)
set_tests_properties(workspace_client_secret_service PROPERTIES LABELS e2e TIMEOUT 120)

# Publishing with the real capture: frames rendered in web views of a shown
# window, then uploaded to a stand-in server.
if(MORVEX_BUILD_UI)
    morvex_add_test(workspace_web_capture_ui_tests LABEL ui
        SOURCES
            client/WebShareCaptureUiTest.cpp
            client/WorkspaceStandIn.cpp
            ../preview/CaptureWindow.cpp
        LIBS morvex_workspace morvex_canvas morvex_ui_test_support PkgConfig::SOUP)
endif()
