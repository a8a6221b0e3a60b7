# The Debian binary package: CPack's DEB generator over the install rules
# above, with the runtime dependencies found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "VGA demos developers <vga-demos@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "three full-screen graphics demos of the VGA era")
# Wrapped by hand: the package's description is shown on 80-column terminals.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "quellmar scrolls a message up a turning, wobbling pillar; dravento flies a"
  "field of stars towards the viewer; orbelune animates an XOR pattern by its"
  "palette alone. They show their picture in a window, on a terminal or"
  "nowhere, and can write it to a PNG file; environment variables described"
  "in vga-demos-settings(7) choose how.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The programs' package leaves out the library's install components
# ("runtime", "dev"), which are packages of their own.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified programs)
include(CPack)
