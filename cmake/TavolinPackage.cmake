# The Debian package (bash scripts/package runs `cpack -G DEB`): the installation under /usr,
# named tavolin_VERSION_ARCH.deb. Its Depends come from the libraries the programs link
# (dpkg-shlibdeps), plus unifont, which tvl gb2312-font and qzf0-font read at run time, and a
# font with Chinese characters, without which every label of the Chinese window is boxes.
set(CPACK_PACKAGE_NAME tavolin)
set(CPACK_PACKAGE_VENDOR "Tavolin")
set(CPACK_PACKAGE_CONTACT "Tavolin maintainers <tavolin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Text files as books for the QZ palmtop handheld, built and downloaded")
set(CPACK_PACKAGE_DESCRIPTION
    "Tavolin turns plain-text files into the QZ handheld's TVL book files and downloads them,\n\
with the font files they need, over a serial line or USB: the window tavolin, the\n\
command-line tool tvl, the handheld simulator handheld-sim and the USB libraries.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's own libraries satisfy each other's needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "unifont, fonts-wqy-zenhei | fonts-noto-cjk")
set(CPACK_STRIP_FILES ON)
include(CPack)
