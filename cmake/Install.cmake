# What `cmake --install` puts where (GNUInstallDirs below CMAKE_INSTALL_PREFIX):
# the programs in bin, the desktop entry, the application icon in the hicolor
# theme, the AppStream entry, the shell completion, the manual pages (and
# `tagloom`, links to the window's), and the copyright and changelog in the doc folder.

# The doc folder is named after the package, in lower case as Debian has it
# (GNUInstallDirs' DOCDIR would take the project's name).
set(TAGLOOM_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tagloom)
# The AppStream id, reverse-DNS of the maintainer's domain.
set(TAGLOOM_APPSTREAM_ID org.example.tagloom)

# Manual pages come from the programs' own --help and --version, so they say
# what the program does. Without help2man a build goes on without them.
find_program(TAGLOOM_HELP2MAN help2man)
find_program(TAGLOOM_GZIP gzip)
if(NOT TAGLOOM_HELP2MAN OR NOT TAGLOOM_GZIP)
  message(WARNING "help2man or gzip is missing: no manual pages are built or installed")
endif()

# tagloom_man_page(target description): <target>.1.gz from help2man, with the
# sections of packaging/<target>.h2m when that file is there.
function(tagloom_man_page target description)
  if(NOT TAGLOOM_HELP2MAN OR NOT TAGLOOM_GZIP)
    return()
  endif()
  set(folder ${CMAKE_BINARY_DIR}/man)
  set(page ${folder}/${target}.1)
  set(include ${PROJECT_SOURCE_DIR}/packaging/${target}.h2m)
  set(includeArg)
  set(includeDep)
  if(EXISTS ${include})
    set(includeArg --include=${include})
    set(includeDep ${include})
  endif()
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${TAGLOOM_HELP2MAN} --no-info --section=1 --name=${description} ${includeArg}
            --output=${page} $<TARGET_FILE:${target}>
    # -n: no name or time in the header, so the same page gives the same bytes
    COMMAND ${TAGLOOM_GZIP} -9nf ${page}
    DEPENDS ${target} ${includeDep}
    COMMENT "Manual page of ${target}"
    VERBATIM)
  add_custom_target(${target}_man ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

install(TARGETS tagloom-cli tagloom-jconv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
tagloom_man_page(tagloom-cli "build HTML link tags from a list of web addresses")
tagloom_man_page(tagloom-jconv "detect and convert Japanese text codes")

# Shell completion of tagloom-cli, where bash-completion and zsh look for it.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/completion/tagloom-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tagloom-cli)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/completion/_tagloom-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

# The desktop entry is configured even without the window, so the tests can
# hold the About window's shortcuts against it.
configure_file(${PROJECT_SOURCE_DIR}/packaging/tagloom.desktop.in
               ${CMAKE_BINARY_DIR}/packaging/${TAGLOOM_ICON_NAME}.desktop @ONLY)

if(TAGLOOM_BUILD_GUI)
  install(TARGETS Tagloom RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  tagloom_man_page(Tagloom "the Tagloom window: HTML link tags from web addresses")
  # `tagloom` starts the window too, as the lower-case name people type; its
  # manual page is the window's. Relative links, so they hold in any prefix.
  file(CREATE_LINK Tagloom ${CMAKE_BINARY_DIR}/packaging/tagloom SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/tagloom DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(TAGLOOM_HELP2MAN AND TAGLOOM_GZIP)
    file(CREATE_LINK Tagloom.1.gz ${CMAKE_BINARY_DIR}/packaging/tagloom.1.gz SYMBOLIC)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/tagloom.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()

  # The AppStream entry software centres list Tagloom by; its release is the
  # changelog's first entry.
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelogTrailer REGEX "^ -- " LIMIT_COUNT 1)
  string(REGEX MATCH "([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9])" releaseDate "${changelogTrailer}")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months "${CMAKE_MATCH_2}" month)
  math(EXPR month "${month} + 1" OUTPUT_FORMAT DECIMAL)
  string(LENGTH "${CMAKE_MATCH_1}" dayLength)
  set(day ${CMAKE_MATCH_1})
  if(dayLength EQUAL 1)
    set(day 0${day})
  endif()
  if(month LESS 10)
    set(month 0${month})
  endif()
  set(TAGLOOM_RELEASE_DATE ${CMAKE_MATCH_3}-${month}-${day})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/tagloom.metainfo.xml.in
                 ${CMAKE_BINARY_DIR}/packaging/${TAGLOOM_APPSTREAM_ID}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${TAGLOOM_APPSTREAM_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${TAGLOOM_ICON_NAME}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  # The icon at the sizes menus and docks ask for, and as the SVG itself.
  set(iconSvg ${PROJECT_SOURCE_DIR}/resources/icons/${TAGLOOM_ICON_NAME}.svg)
  set(iconSizes 16 22 24 32 48 64 128 256)
  set(iconTheme ${CMAKE_BINARY_DIR}/icons/hicolor)
  set(iconFiles)
  foreach(size IN LISTS iconSizes)
    list(APPEND iconFiles ${iconTheme}/${size}x${size}/apps/${TAGLOOM_ICON_NAME}.png)
  endforeach()
  add_custom_command(
    OUTPUT ${iconFiles}
    COMMAND tagloom-icons ${iconSvg} ${iconTheme} ${iconSizes}
    DEPENDS tagloom-icons ${iconSvg}
    COMMENT "Rendering the application icon"
    VERBATIM)
  add_custom_target(tagloom_icons ALL DEPENDS ${iconFiles})
  install(DIRECTORY ${iconTheme}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES ${iconSvg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

  # The window's Japanese texts (ui/CMakeLists.txt builds them).
  install(FILES ${CMAKE_BINARY_DIR}/bin/translations/tagloom_ja.qm
          DESTINATION ${CMAKE_INSTALL_DATADIR}/tagloom/translations)
endif()

# Debian keeps a package's changelog compressed, and so does this install.
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
if(TAGLOOM_GZIP)
  add_custom_command(
    OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/changelog
            ${CMAKE_BINARY_DIR}/packaging/changelog
    COMMAND ${TAGLOOM_GZIP} -9nf ${CMAKE_BINARY_DIR}/packaging/changelog
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
    VERBATIM)
  add_custom_target(tagloom_changelog ALL DEPENDS ${changelog})
  install(FILES ${changelog} DESTINATION ${TAGLOOM_DOCDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${TAGLOOM_DOCDIR})
