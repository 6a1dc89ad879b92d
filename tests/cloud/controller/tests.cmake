# Tests of cloud/controller, against a loopback stand-in of the cloud service.
morvex_add_test(cloud_controller_tests LABEL unit
    SOURCES
        controller/CloudDocumentControllerTest.cpp
    LIBS morvex_cloud PkgConfig::SOUP)
