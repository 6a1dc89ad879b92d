# Tests of cloud/account: origin rule, records, bodies, the hand-back sealed by
# the web sign-in page's own code (tests/peers/cloud-server, run under Node),
# and the account against a loopback stand-in of the web origin and service.
morvex_add_test(cloud_account_tests LABEL unit OWN_PROGRAM
    SOURCES
        account/CloudDocumentsTest.cpp
        account/CloudEncodingTest.cpp
        account/CloudHandBackTest.cpp
        account/CloudRecordsTest.cpp
        account/MorvexCloudKeyringTest.cpp
        account/MorvexCloudSignInTest.cpp
        account/MorvexCloudTest.cpp
    LIBS morvex_cloud PkgConfig::SOUP)
target_compile_definitions(cloud_account_tests PRIVATE
    MORVEX_NODE_PROGRAM="${NODE_PROGRAM}")

# The sign-in page's sealer checked against Node's own crypto.
add_test(NAME cloud_server_sealer
    COMMAND ${NODE_PROGRAM} --test ${CMAKE_SOURCE_DIR}/tests/peers/cloud-server/seal.test.mjs)
set_tests_properties(cloud_server_sealer PROPERTIES LABELS unit)

# The account against the Node stand-in of the web origin and cloud service.
morvex_add_test(cloud_account_e2e_tests LABEL e2e OWN_PROGRAM
    SOURCES
        account/MorvexCloudE2ETest.cpp
    LIBS morvex_cloud PkgConfig::SOUP)
target_compile_definitions(cloud_account_e2e_tests PRIVATE
    MORVEX_NODE_PROGRAM="${NODE_PROGRAM}")
