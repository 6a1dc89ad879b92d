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
    LIBS morvex_storybook_test_support morvex_designpages)

if(TARGET morvex_ui_test_support)
    # The Storybook peers (tests/peers/install.sh) started through the preview
    # overlay, their stories rendered in a web view.
    morvex_add_test(designpages_overlay_e2e_tests LABEL e2e
        SOURCES designpages/PreviewOverlayE2ETest.cpp
        LIBS morvex_storybook_test_support morvex_designpages morvex_ui_test_support)

    # The authored style capture in a real web view, on a small story page.
    morvex_add_test(designpages_style_capture_ui_tests LABEL ui
        SOURCES designpages/AuthoredStyleCaptureUiTest.cpp
        LIBS morvex_designpages morvex_ui_test_support)

    # Design pages of the Tailwind peer verified out of sight.
    morvex_add_test(designpages_render_e2e_tests LABEL e2e
        SOURCES designpages/DesignPageRenderVerifierE2ETest.cpp
        LIBS morvex_storybook_test_support morvex_designpages morvex_ui_test_support PkgConfig::SOUP)

    # A Tailwind story of the peer captured as a design with its authored CSS.
    morvex_add_test(designpages_style_capture_e2e_tests LABEL e2e
        SOURCES designpages/AuthoredStyleCaptureE2ETest.cpp
        LIBS morvex_storybook_test_support morvex_designpages morvex_ui_test_support)
endif()

# The authored style capture's roads with the capture runtime's own scripts
# and Node.js, over a stand-in page.
morvex_add_test(designpages_style_capture_tests LABEL unit
    SOURCES designpages/AuthoredStyleCaptureTest.cpp
    LIBS morvex_storybook_test_support morvex_designpages)

# The render verifier's rules over a stand-in page and a manual clock.
morvex_add_test(designpages_render_verifier_tests LABEL unit
    SOURCES designpages/DesignPageRenderVerifierTest.cpp
    LIBS morvex_preview_core)
