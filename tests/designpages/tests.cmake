# Design pages: names, fork files, the harness and the materializer, on
# temporary folders. Included from tests/CMakeLists.txt; paths are relative
# to tests/.
morvex_add_test(designpages_tests LABEL unit
    SOURCES
        designpages/DesignPageNamesTest.cpp
        designpages/DesignPageForkFilesTest.cpp
        designpages/DesignPageHarnessTest.cpp
        designpages/DesignPageMaterializerTest.cpp
    LIBS morvex_designpages)

# Deleting a design page through the real store and materializer.
morvex_add_test(designpages_store_tests LABEL unit
    SOURCES designpages/DesignPageDeletionTest.cpp
    LIBS morvex_store morvex_designpages)

# The preview overlay and the source check over temporary projects, with the
# compilers of the Storybook peers (tests/peers/install.sh) where a check
# needs real ones.
morvex_add_test(designpages_overlay_tests LABEL unit
    SOURCES
        designpages/DesignPageSourceValidatorTest.cpp
        designpages/StorybookPreviewOverlayTest.cpp
        storybook/ProjectTestSupport.cpp
    LIBS morvex_designpages)

if(TARGET morvex_ui_test_support)
    # The Storybook peers (tests/peers/install.sh) started through the preview
    # overlay, their stories rendered in a web view.
    morvex_add_test(designpages_overlay_e2e_tests LABEL e2e
        SOURCES designpages/PreviewOverlayE2ETest.cpp storybook/ProjectTestSupport.cpp
        LIBS morvex_designpages morvex_ui_test_support)
endif()
