# The Debian package: `cpack --config BUILD/CPackConfig.cmake` after a build packs what the
# install rules put in place under /usr. Its library dependencies are computed from the
# binaries (dpkg-shlibdeps); the fonts are data no binary names, so they are listed.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "TARVEL")
set(CPACK_PACKAGE_CONTACT "TARVEL developers <tarvel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "print module of a PLC workbench, with tarvel-print and tarvel-protect")
set(CPACK_PACKAGE_DESCRIPTION "Prints the Structured Text source of program organisation \
units (POUs) with numbered, wrapped lines, cut into folios, to PDF, PNG or SVG, or to a printer. \
Sources may be plain or protected with a password: tarvel-protect protects and unprotects them.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The private libraries are the package's own: dpkg-shlibdeps finds them in the build.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
# The faces that draw what DejaVu lacks: Japanese, Chinese and Korean, symbols and emoji
# (without them such characters print as boxes, with a warning).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipaexfont-gothic, fonts-wqy-microhei, fonts-symbola")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-client")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_OUTPUT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
include(CPack)
