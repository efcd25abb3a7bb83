# The Debian package (`make package`, which runs cpack in an install build):
# what cmake --install puts below the prefix, binaries stripped, dependencies
# from dpkg-shlibdeps.

set(TAGLOOM_PACKAGE_MAINTAINER "Tagloom developers <tagloom@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

# The package's changelog names the version it describes; a new version
# without its entry would give a package whose changelog says otherwise.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelogTop LIMIT_COUNT 1)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/changelog)
if(NOT changelogTop MATCHES "^tagloom \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not begin with the entry of ${PROJECT_VERSION}: "
                      "${changelogTop}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tagloom)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tagloom developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "HTML link tags from a list of web addresses")
# The extended description, in lines of at most 80 characters as the
# control file wants them (CPack does not wrap).
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Tagloom fetches every page of a list of web addresses (http and https) and\n"
  "fills a template with its title, description, status and character set,\n"
  "giving one HTML link tag a line. Japanese pages in ISO-2022-JP, EUC-JP,\n"
  "Shift_JIS and UTF-8 come out readable.\n"
  "\n"
  "The package holds the Tagloom window, tagloom-cli, which runs the same build\n"
  "without a window, and tagloom-jconv, a converter between the Japanese text\n"
  "codes.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TAGLOOM_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What dpkg-shlibdeps cannot see, loaded at run time: the fonts the windows
# were laid out for, by their metric-compatible stand-ins, and Qt's SVG
# plugins, which draw every picture of the windows. The libraries'
# dependencies are added to these.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, fonts-ipafont-gothic, libqt6svg6")
# Qt's own Japanese texts (the buttons of a Japanese window), and faces for
# the scripts the text boxes' fonts do not draw.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-noto-core, fonts-noto-cjk")
set(CPACK_STRIP_FILES ON)
# The package installs where the build was configured to, so the programs'
# idea of their installed folder (TAGLOOM_INSTALLED_BUILD) is the package's.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_SET_DESTDIR OFF)
include(CPack)
