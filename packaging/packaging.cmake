# Installing, and the Debian package cpack makes of the installed tree: the two programs and
# what a desktop needs to offer them (the menu entry, the icons, the file types, the software
# centre's description), their manual pages, the shell completion and the help page.
#
# The icon sizes and the manual pages are made from the built programs, so they are built on
# the way into an install (target vqx_install_files), not with every build.
include(GNUInstallDirs)

set(VQX_APP_ID com.corvane.VQXEditor)
set(VQX_PACKAGE_MAINTAINER "Corvane Amplification <vqx-editor@corvane.example>"
    CACHE STRING "The Debian package's maintainer, as \"Name <address>\"")
set(vqx_pkg ${CMAKE_CURRENT_LIST_DIR})
set(vqx_out ${CMAKE_BINARY_DIR}/packaging)
set(vqx_doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/vqx-editor)

install(TARGETS vqx-editor vqxtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The rest is for the free desktops (Linux, the BSDs) and their packages.
if(NOT UNIX OR APPLE)
  return()
endif()

# Before any of the files it makes is installed.
install(CODE "
  execute_process(COMMAND \"${CMAKE_COMMAND}\" --build \"${CMAKE_BINARY_DIR}\"
                          --target vqx_install_files --config \${CMAKE_INSTALL_CONFIG_NAME}
                  RESULT_VARIABLE built)
  if(NOT built EQUAL 0)
    message(FATAL_ERROR \"Could not make the icons and manual pages to install\")
  endif()")

install(FILES ${vqx_pkg}/${VQX_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${vqx_pkg}/${VQX_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${vqx_pkg}/${VQX_APP_ID}.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/mime/packages)
install(FILES ${vqx_pkg}/vqx-editor.svg
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
install(FILES ${vqx_pkg}/vqxtool.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME vqxtool)
install(FILES ${vqx_pkg}/copyright DESTINATION ${vqx_doc})
install(FILES ${vqx_pkg}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME vqx-editor)
# Debian's strip leaves out the compiler's notes as well; cpack's plain strip keeps them.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program vqx-editor vqxtool)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\")
    endforeach()
  endif()")

set(vqx_generated)

# The fixed icon sizes, drawn from the SVG by Qt's own renderer.
find_package(Qt6 QUIET COMPONENTS Svg)
if(TARGET Qt6::Svg)
  add_executable(vqx-render-icon EXCLUDE_FROM_ALL ${vqx_pkg}/RenderIcon.cpp)
  target_link_libraries(vqx-render-icon PRIVATE Qt6::Gui Qt6::Svg)
  set_target_properties(vqx-render-icon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${vqx_out})
  foreach(side 16 22 24 32 48 64 128 256)
    set(png ${vqx_out}/icons/${side}x${side}/vqx-editor.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND vqx-render-icon ${vqx_pkg}/vqx-editor.svg ${png} ${side}
      DEPENDS vqx-render-icon ${vqx_pkg}/vqx-editor.svg
      COMMENT "Drawing the ${side}x${side} icon"
      VERBATIM)
    list(APPEND vqx_generated ${png})
    install(FILES ${png}
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${side}x${side}/apps)
  endforeach()
else()
  message(WARNING "Qt6 Svg was not found: installs carry the SVG icon without its fixed sizes")
endif()

# The manual pages, from each program's own --help.
foreach(page vqxtool vqx-editor)
  set(man ${vqx_out}/man/${page}.1.gz)
  if(page STREQUAL vqxtool)
    set(summary "patch tool for the Corvane VQX-1 valve MIDI preamp")
    set(args --commands --see-also "vqx-editor(1)")
  else()
    set(summary "patch editor and librarian for the Corvane VQX-1 valve MIDI preamp")
    set(args --see-also "vqxtool(1)")
  endif()
  add_custom_command(
    OUTPUT ${man}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${vqx_out}/man
    COMMAND ${vqx_pkg}/make-manpage.sh $<TARGET_FILE:${page}> ${page} ${summary} ${man} ${args}
    DEPENDS ${page} ${vqx_pkg}/make-manpage.sh
    COMMENT "Writing the manual page ${page}(1)"
    VERBATIM)
  list(APPEND vqx_generated ${man})
  install(FILES ${man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

set(help ${vqx_out}/help.html)
add_custom_command(
  OUTPUT ${help}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/ui/windows/help/help.html
          -DOUTPUT=${help} -P ${vqx_pkg}/standalone-help.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/ui/windows/help/help.html ${vqx_pkg}/standalone-help.cmake
  VERBATIM)
list(APPEND vqx_generated ${help})
install(FILES ${help} DESTINATION ${vqx_doc})

# The package's own history, which Debian wants beside the copyright.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(VQX_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
configure_file(${vqx_pkg}/changelog.Debian.in ${vqx_out}/changelog.Debian @ONLY)
set(changelog ${vqx_out}/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${changelog}
  COMMAND sh -c "gzip -9nc \"$1\" >\"$2\"" sh ${vqx_out}/changelog.Debian ${changelog}
  DEPENDS ${vqx_out}/changelog.Debian
  VERBATIM)
list(APPEND vqx_generated ${changelog})
install(FILES ${changelog} DESTINATION ${vqx_doc})

add_custom_target(vqx_install_files DEPENDS ${vqx_generated})

# The Debian package. dpkg-shlibdeps finds the libraries the programs link; what they load at
# run time is named here: Qt's SVG image plugin draws the skin's arrows, and the skin's
# lettering is DejaVu Sans.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vqx-editor)
set(CPACK_PACKAGE_VENDOR "Corvane Amplification")
set(CPACK_PACKAGE_CONTACT "${VQX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "patch editor and librarian for the Corvane VQX-1 valve MIDI preamp")
set(CPACK_PACKAGE_DESCRIPTION
    "VQX-Editor keeps the 100 patches and the 128-entry MIDI mapping table of
the Corvane VQX-1 valve MIDI preamp on the computer. It edits them on a front
panel like the preamp's own, follows each change on the preamp in real time,
stores them in library (.vqx), single-patch (.vqe) and SysEx (.syx) files,
prints them as a spreadsheet (.xls), and moves the whole memory to and from
the preamp as a system-exclusive dump over ALSA or JACK MIDI.

The package also carries vqxtool, which converts, shows, sends and receives
the same files from the command line.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
