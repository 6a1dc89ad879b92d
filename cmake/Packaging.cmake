# `make package`: a Debian package of the application built here. Its
# dependencies are read off the binary by dpkg-shlibdeps, so the package asks
# for exactly the libraries this build links; the desktop's MIME, menu and icon
# caches are refreshed by their own packages' triggers on install and removal.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvex)
set(CPACK_PACKAGE_VENDOR "Morvex")
set(CPACK_PACKAGE_CONTACT "Morvex developers <dev@morvex.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Design canvas for component libraries")
set(CPACK_PACKAGE_DESCRIPTION
    "Lays out a component library's Storybook stories live on an unbounded, zoomable canvas, with HTML frames, design pages, comments, a local endpoint for coding agents and team workspaces.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The page editor's bundled fonts are read from these packages' files through
# fontconfig, which no library dependency would name.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-inter, fonts-roboto-slab, fonts-jetbrains-mono")
# The keyring keeps workspace and cloud sessions.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "nodejs, git")
include(CPack)
