# Installing the collector and packaging it for Debian.
#   cmake --build <build> --target novel-collector
#   cmake --install <build> [--prefix DIR]   the program, its desktop entry
#                                            and its icon under the prefix
#   cd <build> && cpack -G DEB               a .deb of the same files under /usr
# Installing builds nothing: the package holds the program as built, and
# needs neither the tests nor the benchmarks built. Installed in /usr/bin, a
# directory its users cannot write, the program exports into the user's
# download directory (src/app/export_directory.h).
include(GNUInstallDirs)
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS novel-collector RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOVEL_GUI)
  install(FILES ${PROJECT_SOURCE_DIR}/dist/novel-collector.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/dist/novel-collector.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME novel-collector)
set(CPACK_PACKAGE_VERSION 1.0)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Collects every chapter of a web novel into one TXT file")
set(CPACK_PACKAGE_DESCRIPTION
    "A window (and a command-line mode) that matches the chapter links of a novel site's \
catalogue page, downloads every chapter with many threads, cleans each page down to the \
chapter's text and saves the ticked chapters as one text file (GBK, GB18030 or UTF-8) or \
an EPUB book.")
set(CPACK_PACKAGE_CONTACT "Novel collector developers <novel-collector@example.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# dpkg-shlibdeps names the packages of the libraries the program links, at
# the versions it needs; without it, the Debian 12 runtime packages it is
# built against.
find_program(NOVEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOVEL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(novel_package_depends
      "libqt6core6 (>= 6.4)" "libcurl4 (>= 7.88)" "libpcre2-8-0 (>= 10.42)" "libgumbo1 (>= 0.10)"
      "libsqlite3-0 (>= 3.40)" "libzip4 (>= 1.7)" "libicu72")
  if(NOVEL_GUI)
    list(APPEND novel_package_depends "libqt6gui6 (>= 6.4)" "libqt6widgets6 (>= 6.4)")
  endif()
  list(JOIN novel_package_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
endif()
include(CPack)
