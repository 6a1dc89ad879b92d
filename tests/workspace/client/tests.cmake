# Tests of workspace/client, against a loopback stand-in of a workspace server.
morvex_add_test(workspace_client_tests LABEL unit
    SOURCES
        client/SystemSecretStoreTest.cpp
        client/WorkspaceHubAssetsTest.cpp
        client/WorkspaceHubRequestTest.cpp
        client/WorkspaceHubTest.cpp
        client/WorkspaceLinksTest.cpp
        client/WorkspaceRecordsTest.cpp
        client/WorkspaceStandIn.cpp
        ../support/LoopbackHttpServer.cpp
    LIBS morvex_workspace PkgConfig::SOUP)

# The secret store against a real secret service, where one can be started.
find_program(DBUS_RUN_SESSION dbus-run-session)
find_program(GNOME_KEYRING_DAEMON gnome-keyring-daemon)
if(DBUS_RUN_SESSION AND GNOME_KEYRING_DAEMON)
    add_test(NAME workspace_client_secret_service
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/client/with-secret-service.sh
                $<TARGET_FILE:workspace_client_tests> --gtest_filter=SystemSecretStoreTest.*)
    set_tests_properties(workspace_client_secret_service PROPERTIES LABELS e2e)
endif()
