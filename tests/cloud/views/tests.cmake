# Tests of cloud/views, under a display, against a loopback stand-in of the cloud service.
if(MORVEX_BUILD_UI AND TARGET morvex_cloud_views)
    # Popovers close when another test's window takes the focus.
    morvex_add_test(cloud_views_ui_tests LABEL ui RUN_SERIAL
        SOURCES
            views/CloudViewsTest.cpp
        LIBS morvex_cloud_views morvex_ui_test_support PkgConfig::SOUP)
endif()
