# Installs the build into a fresh prefix and checks that the program, its desktop entry
# and its icon land where desktop environments look for them.
# Called with -DBUILD_DIR=... -DPREFIX=... -DBINDIR=... -DDATADIR=...
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (is the program built?):\n${out}${err}")
endif()

set(desktop "${PREFIX}/${DATADIR}/applications/qwertone.desktop")
set(icon "${PREFIX}/${DATADIR}/icons/hicolor/scalable/apps/qwertone.svg")
foreach(f "${PREFIX}/${BINDIR}/qwertone" "${desktop}" "${icon}")
  if(NOT EXISTS "${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# The entry starts the installed program and names the installed icon.
file(STRINGS "${desktop}" lines)
foreach(wanted "Type=Application" "Exec=qwertone %f" "Icon=qwertone")
  if(NOT wanted IN_LIST lines)
    message(FATAL_ERROR "${desktop} lacks the line ${wanted}")
  endif()
endforeach()
file(READ "${icon}" svg)
if(NOT svg MATCHES "<svg[ \n]")
  message(FATAL_ERROR "${icon} is no SVG image")
endif()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${desktop}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate: ${out}${err}")
  endif()
endif()
file(REMOVE_RECURSE "${PREFIX}")
