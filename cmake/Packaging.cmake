# What a system installation holds besides the program, desktop entry and icon (the software
# centre's metadata, the manual page, the licence and the changelog), and the Debian package
# that carries it all: `cpack` in the build folder, as scripts/package.sh runs it.
#
# The version is project()'s; the release date and notes are those of the changelog's top
# entry, which must be of that version.

set(QWERTONE_APP_ID org.qwertone.qwertone)
set(QWERTONE_SCREENSHOTS_URL "https://qwertone.org/screenshots"
    CACHE STRING "Where the software centre finds the screenshots that the metadata names")

# The changelog's top entry: "qwertone VERSION (YYYY-MM-DD)", a blank line, then items that
# start with "  * " and go on in lines that start with four blanks.
# A semicolon would split CMake's lists, so it stands in as another character until the end.
string(ASCII 1 semicolon)
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG changelog)
string(REPLACE ";" "${semicolon}" changelog "${changelog}")
string(REPLACE "\n" ";" changelog_lines "${changelog}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS CHANGELOG)
list(GET changelog_lines 0 changelog_top)
if(NOT changelog_top MATCHES "^qwertone ([^ ]+) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
  message(FATAL_ERROR "CHANGELOG must start with \"qwertone VERSION (YYYY-MM-DD)\", not \"${changelog_top}\"")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "CHANGELOG's top entry is version ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}")
endif()
set(QWERTONE_RELEASE_DATE ${CMAKE_MATCH_2})

set(release_items "")
set(item "")
list(SUBLIST changelog_lines 1 -1 changelog_rest)
foreach(line IN LISTS changelog_rest)
  if(line MATCHES "^qwertone ")
    break()
  elseif(line MATCHES "^  \\* (.*)$")
    list(APPEND release_items "${item}")
    set(item "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^    +(.*)$")
    string(APPEND item " ${CMAKE_MATCH_1}")
  endif()
endforeach()
list(APPEND release_items "${item}")
set(QWERTONE_RELEASE_NOTES "")
foreach(item IN LISTS release_items)
  if(NOT item STREQUAL "")
    string(REPLACE "&" "&amp;" item "${item}")
    string(REPLACE "<" "&lt;" item "${item}")
    string(REPLACE ">" "&gt;" item "${item}")
    string(APPEND QWERTONE_RELEASE_NOTES "\n          <li>${item}</li>")
  endif()
endforeach()
string(REPLACE "${semicolon}" ";" QWERTONE_RELEASE_NOTES "${QWERTONE_RELEASE_NOTES}")
if(QWERTONE_RELEASE_NOTES STREQUAL "")
  message(FATAL_ERROR "CHANGELOG's top entry lists no changes")
endif()

set(generated ${CMAKE_BINARY_DIR}/data)
set(QWERTONE_METAINFO ${generated}/${QWERTONE_APP_ID}.metainfo.xml)
configure_file(data/qwertone.metainfo.xml.in ${QWERTONE_METAINFO} @ONLY)
configure_file(data/man/qwertone.1.in ${generated}/qwertone.1 @ONLY)
configure_file(CHANGELOG ${generated}/changelog COPYONLY)

# Debian keeps manual pages and changelogs compressed; -n leaves out the time, so that the
# same sources give the same package.
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(OUTPUT ${generated}/qwertone.1.gz ${generated}/changelog.gz
                   COMMAND ${GZIP_PROGRAM} -9nkf qwertone.1 changelog
                   DEPENDS ${generated}/qwertone.1 ${generated}/changelog
                   WORKING_DIRECTORY ${generated}
                   COMMENT "Compressing the manual page and the changelog")
add_custom_target(qwertone_docs ALL DEPENDS ${generated}/qwertone.1.gz ${generated}/changelog.gz)

install(FILES ${QWERTONE_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${generated}/qwertone.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${generated}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qwertone)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Qwertone developers")
set(CPACK_PACKAGE_CONTACT "The Qwertone developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "record MIDI songs by playing the computer keyboard as a piano")
# CPack indents the lines for the control file.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Qwertone turns the computer keyboard into a piano and records what you play\n"
       "as a MIDI song. Build a drum track in a step editor, record one track after\n"
       "another live over the playback of the song, edit whole measures on a piano\n"
       "roll, and save the songs as Standard MIDI Files or export them as WAV or FLAC\n"
       "audio. It sounds through a built-in synthesizer with a General MIDI\n"
       "soundfont, or through the system's MIDI outputs on ALSA and JACK.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links, as dpkg-shlibdeps finds them, and a General MIDI soundfont
# for the built-in synthesizer.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "timgm6mb-soundfont | fluid-soundfont-gm")
set(CPACK_STRIP_FILES ON)
include(CPack)
